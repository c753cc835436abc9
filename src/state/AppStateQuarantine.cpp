// AppState: folder access around file work and the single-record Quarantine actions.

#include "state/AppState.h"

#include "state/HousekeepingController.h"
#include "state/SupportFiles.h"
#include "automation/LaunchArgumentReaders.h"
#include "core/quarantine/FolderChoosers.h"
#include "core/quarantine/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "core/scan/MediaScanner.h"
#include "core/scan/ScanIndex.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/AutomationPolicy.h"
#include "platform/Preferences.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace vellomar::app {

using core::QuarantineBulkProgress;
using core::QuarantineRecord;
using platform::Status;

namespace {

// Items being quarantined by one call, shared by its attempts: each attempt carries on with
// what is left, so a retry after the access panel never asks for a file already moved.
struct QuarantineBatch {
    // A refused item leaves this list as well as a moved one, so a retry looks at neither again;
    // an item whose move failed stays at the front, and the next attempt starts there.
    QList<core::MediaItem> remaining;
    QList<QuarantineRecord> made;
    // Scan item ids, not record ids: they are what removeQuarantinedItems needs to take the moved
    // files out of the library and the groups.
    QSet<QUuid> movedItemIDs;
    // The message of the last move refused because a file changed since the scan.
    QString refusal;
};

QString fileName(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole string; for "/a/b.jpg" it
    // gives 2 and mid(3) returns "b.jpg".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Why a move must not happen now, or empty when it may: the keeper gone or edited since the
// scan would make the copy the last one; the copy edited would lose its new content.
QString staleFileMessage(const core::MediaItem &item, const std::optional<core::MediaItem> &keeper)
{
    // The keeper is checked first, because losing it matters even when the copy itself is
    // untouched. With no keeper given, only the item is checked.
    if (keeper && !core::isStillAsScanned(*keeper))
        return QStringLiteral("The kept copy “%1” changed or is gone since the scan, so “%2” was not moved to "
                              "the Quarantine. Scan again to check them.")
            .arg(fileName(keeper->path), fileName(item.path));
    if (!core::isStillAsScanned(item))
        return QStringLiteral("“%1” changed or is gone since the scan, so it was not moved to the Quarantine. "
                              "Scan again to check it.")
            .arg(fileName(item.path));
    return {};
}

} // namespace

// --- folder access --------------------------------------------------------------------------

QList<core::FolderAccess::Session> AppState::openSessions(const QStringList &paths)
{
    // One session over all the paths: the grants are read once, and a folder shared by many
    // paths is opened once.
    QStringList distinct = paths;
    distinct.removeDuplicates();
    // When no session is granted the result is an empty list, not a list holding a null, so
    // endSessions can call end() on every entry without a check.
    if (auto session = core::FolderAccess::beginAccess(distinct))
        return {std::move(session)};
    return {};
}

void AppState::endSessions(const QList<core::FolderAccess::Session> &sessions)
{
    for (const auto &session : sessions)
        session->end();
}

bool AppState::shouldAskForAccess(const platform::Error &error, const QStringList &paths)
{
    // Automated runs never see a panel: a permission failure goes straight to the caller.
    return !platform::isAutomatedRun() && !paths.isEmpty()
        && core::FolderAccess::isPermissionError(error);
}

// Brings the held folder sessions in line with the current records and the chosen Quarantine
// folder. It reads m_quarantine, so call it after the new list is published. With sessions for A
// and B and records needing B and C, it ends A, leaves B open and opens C; a second call with
// nothing changed ends nothing.
void AppState::syncQuarantineFolderAccess()
{
    QSet<QString> needed;
    for (const QuarantineRecord &record : std::as_const(m_quarantine))
        if (record.storedFolderPath && !record.storedFolderPath->isEmpty())
            needed.insert(*record.storedFolderPath);
    if (m_quarantineFolderPath && !m_quarantineFolderPath->isEmpty())
        needed.insert(*m_quarantineFolderPath);

    for (auto it = m_quarantineFolderSessions.begin(); it != m_quarantineFolderSessions.end();) {
        if (needed.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->end();
        // erase() already returns the next entry, so only the branch that keeps a session advances
        // the iterator.
        it = m_quarantineFolderSessions.erase(it);
    }
    // Only a session that was obtained is stored, so a folder that could not be opened is tried
    // again at the next sync.
    for (const QString &folder : std::as_const(needed))
        if (!m_quarantineFolderSessions.contains(folder))
            if (auto session = core::FolderAccess::beginAccess({folder}))
                m_quarantineFolderSessions.insert(folder, std::move(session));
}

// Paths a scan must pass over so that it does not offer the Quarantine's own files as media. The
// result mixes whole store folders with single files.
QStringList AppState::quarantineScanExclusions(const QStringList &scanRoots) const
{
    QStringList storeFolders = core::QuarantineStore::knownRoots();
    // The store in use may live elsewhere than the known roots (a store made for one folder).
    storeFolders.append(m_store->homePath());
    storeFolders.removeDuplicates();
    const QString home = platform::userHomeDirectory();
    QStringList excluded;
    for (const QString &folder : std::as_const(storeFolders)) {
        // A store folder that contains the home folder or a scan root is not excluded as a whole,
        // as that would hide the user's own files from the scan. For a store at /data and a root
        // /data/photos the folder stays in; for a store at /data/store and a root /data it is
        // excluded.
        const bool holdsUserFiles = platform::isSameOrInside(home, folder)
            || std::any_of(scanRoots.cbegin(), scanRoots.cend(),
                           [&folder](const QString &root) { return platform::isSameOrInside(root, folder); });
        if (!holdsUserFiles)
            excluded.append(folder);
    }
    excluded.append(m_store->manifestPath());
    excluded.append(QFileInfo(m_store->manifestPath()).dir().filePath(QString::fromLatin1(core::QuarantineIntent::kFileName)));
    // Each quarantined file is also listed by its own path, which covers records whose store
    // folder was left in above or lies outside the listed folders.
    for (const QuarantineRecord &record : std::as_const(m_quarantine))
        excluded.append(record.quarantinePath);
    return excluded;
}

void AppState::refreshMissingQuarantine()
{
    // Rebuilt from nothing on each call, so a file that has come back drops out of the missing
    // set. This does one disk check per record on the calling thread.
    QSet<QUuid> missing;
    for (const QuarantineRecord &record : std::as_const(m_quarantine))
        if (!platform::entryExists(record.quarantinePath))
            missing.insert(record.id);
    publishMissingQuarantineIDs(missing);
}

// --- quarantine actions ---------------------------------------------------------------------

QFuture<void> AppState::quarantineMediaItems(const QList<core::MediaItem> &items, const QString &reason,
                                             const std::optional<core::MediaItem> &keeper,
                                             const QStringList &accessPaths, const core::CancelFlag *cancel)
{
    // A file moved now would be recorded in a manifest the reset is about to empty and hidden
    // from the list it publishes at the end.
    if (m_isClearingData)
        return finishedFuture();
    auto batch = std::make_shared<QuarantineBatch>();
    batch->remaining = items;
    core::QuarantineStore *store = m_store.get();
    const std::optional<QString> keeperPath = keeper ? std::optional(keeper->path) : std::nullopt;
    // The attempt may run more than once, so it keeps its progress in the shared batch and
    // captures the rest by value. The cancel flag is the exception: it is a raw pointer, so the
    // caller must keep it alive until the returned future ends. Null means the run cannot be
    // cancelled.
    std::function<QFuture<Status>()> attempt = [store, batch, reason, keeper, keeperPath, cancel] {
        return store->submit([batch, reason, keeper, keeperPath, cancel](core::QuarantineStore &worker) -> Status {
            // One item per store call: each move is followed by its own manifest write, so a
            // failure at item k leaves items 1…k−1 recorded rather than stranded.
            while (!batch->remaining.isEmpty()) {
                // Cancelling takes effect between items, never in the middle of a move. It is not
                // an error: what has moved so far is still published, and the status is ok unless
                // an item was refused.
                if (cancel && cancel->value())
                    break;
                const core::MediaItem item = batch->remaining.first();
                // Checked on the store's worker right before the move, so nothing the user
                // did since the scan slips in between.
                if (const QString stale = staleFileMessage(item, keeper); !stale.isEmpty()) {
                    batch->refusal = stale;
                    batch->remaining.removeFirst();
                    continue;
                }
                auto records = worker.quarantineItems({item}, reason, keeperPath, core::QuarantineSource::duplicates);
                // Returning here leaves the failed item in the list. With A, B and C where B is
                // denied, made holds A and remaining holds B and C, so a retry starts at B.
                if (!records.ok())
                    return records.error();
                batch->made.append(records.value());
                batch->movedItemIDs.insert(item.id);
                batch->remaining.removeFirst();
            }
            // A refusal does not stop the items after it; it is reported once the loop ends. Only
            // the last message is kept, so several refusals give one error.
            if (!batch->refusal.isEmpty())
                return platform::Error{ESTALE, batch->refusal};
            return {};
        });
    };

    Deferred<void> done;
    // The batch needs no lock: the worker changes it during an attempt, and this continuation
    // reads it on the state's thread after the last attempt has ended.
    withFolderAccess<Status>(accessPaths, attempt).then(this, [this, batch, done](Status status) {
        // Whatever moved is published, also when a later item failed, so the list, the
        // manifest and the disk agree.
        if (!batch->made.isEmpty()) {
            // Publishing comes first because the folder sync works from m_quarantine.
            publishQuarantine(m_quarantine + batch->made);
            syncQuarantineFolderAccess();
            removeQuarantinedItems(batch->movedItemIDs);
        }
        // Failure travels through the last error alone; the void future finishes either way, so a
        // caller cannot tell success from it.
        if (!status.ok())
            setLastError(status.error().message);
        done.finish();
    });
    return done.future();
}

QFuture<void> AppState::quarantineItem(const core::MediaItem &item, const QString &reason,
                                       const std::optional<core::MediaItem> &keeper)
{
    QStringList paths{item.path};
    // The keeper's path needs access too, since the check before each move looks at the keeper on
    // disk.
    if (keeper)
        paths.append(keeper->path);
    return quarantineMediaItems({item}, reason, keeper, paths, nullptr);
}

QFuture<void> AppState::quarantineDuplicates(const core::DuplicateGroup &group)
{
    const QList<core::MediaItem> extras = group.extras();
    const QString keeperPath = group.keeper().path;
    QStringList paths;
    for (const auto &item : extras)
        paths.append(item.path);
    paths.append(keeperPath);
    const QString reason = group.confidence == core::DuplicateConfidence::exact
        ? QStringLiteral("Exact duplicate")
        : QStringLiteral("Confirmed near duplicate");
    // The future carries no result, so success is judged by the list growing: from 10 records to
    // 12 the day is recorded, while with every extra refused it stays at 10 and nothing is.
    const int before = m_quarantine.size();
    Deferred<void> done;
    quarantineMediaItems(extras, reason, group.keeper(), paths, nullptr).then(this, [this, before, done] {
        if (m_quarantine.size() > before)
            SupportFiles::recordReviewPromptSuccessDay(QDate::currentDate());
        done.finish();
    });
    return done.future();
}

void AppState::setKeeper(const QUuid &groupID, const QUuid &keeperID, bool exact)
{
    // An unchanged group set emits nothing, so views are not refreshed for an unknown group or
    // keeper.
    if (!(exact ? m_exactGroups : m_reviewGroups).setKeeper(groupID, keeperID))
        return;
    Q_EMIT(exact ? exactGroupsChanged() : reviewGroupsChanged());
    Q_EMIT changed();
}

void AppState::removeQuarantinedItems(const QSet<QUuid> &itemIDs)
{
    // All three removals run before the first signal, so a listener never sees the library without
    // the items while a group still lists them.
    const bool libraryEdited = m_library.remove(itemIDs);
    const bool exactEdited = m_exactGroups.removeItems(itemIDs);
    const bool reviewEdited = m_reviewGroups.removeItems(itemIDs);
    if (libraryEdited)
        Q_EMIT libraryChanged();
    if (exactEdited)
        Q_EMIT exactGroupsChanged();
    if (reviewEdited)
        Q_EMIT reviewGroupsChanged();
    if (libraryEdited || exactEdited || reviewEdited)
        Q_EMIT changed();
}

void AppState::removeRecordsFromQuarantine(const QSet<QUuid> &ids)
{
    QList<QuarantineRecord> records;
    for (const QuarantineRecord &record : std::as_const(m_quarantine))
        if (!ids.contains(record.id))
            records.append(record);
    publishQuarantine(records);
}

void AppState::dropRecordsThatLeftTheQuarantine(const QSet<QUuid> &ids)
{
    // The record list is published before the sync, which then ends sessions for folders that no
    // remaining record needs.
    removeRecordsFromQuarantine(ids);
    publishMissingQuarantineIDs(m_missingQuarantineIDs - ids);
    syncQuarantineFolderAccess();
}

QString AppState::permissionAwareMessage(const platform::Error &error, const QString &fileName) const
{
    if (core::FolderAccess::isPermissionError(error))
        return QStringLiteral("Couldn’t restore “") + fileName
            + QStringLiteral("” because Vellomar doesn’t have permission to that folder. Click Restore again and "
                             "choose Allow Access on the folder picker.");
    return error.message;
}

QFuture<void> AppState::restore(const QuarantineRecord &record)
{
    core::QuarantineStore *store = m_store.get();
    Deferred<void> done;
    // Access covers both ends of the move, the original place and the stored file. The record is
    // captured by value because the caller's reference may be gone when the work runs.
    withFolderAccess<Status>({record.originalPath, record.quarantinePath},
                             [store, record] { return store->restoreAsync(record); })
        .then(this, [this, record, done](Status status) {
            if (status.ok()) {
                dropRecordsThatLeftTheQuarantine({record.id});
            } else {
                setLastError(permissionAwareMessage(status.error(), record.fileName));
            }
            done.finish();
        });
    return done.future();
}

QFuture<void> AppState::swapWithKeeper(const QuarantineRecord &record)
{
    // Refused during a reset for the same reason as a new quarantine: the swap would publish a
    // record into a list being emptied.
    if (m_isClearingData)
        return finishedFuture();
    QStringList paths{record.originalPath, record.quarantinePath};
    if (record.keeperPath)
        paths.append(*record.keeperPath);
    if (m_quarantineFolderPath)
        paths.append(*m_quarantineFolderPath);
    core::QuarantineStore *store = m_store.get();
    Deferred<void> done;
    withFolderAccess<platform::Result<QuarantineRecord>>(paths,
                                                         [store, record] { return store->swapWithKeeperAsync(record); })
        .then(this, [this, record, done](platform::Result<QuarantineRecord> swapped) {
            if (swapped.ok()) {
                QList<QuarantineRecord> records;
                // The swapped record replaces the old one, matched by the old id, and goes to the
                // end of the list. On failure the list is left as it was.
                for (const QuarantineRecord &existing : std::as_const(m_quarantine))
                    if (existing.id != record.id)
                        records.append(existing);
                records.append(swapped.value());
                publishQuarantine(records);
            } else {
                setLastError(permissionAwareMessage(swapped.error(), record.fileName));
            }
            done.finish();
        });
    return done.future();
}

QFuture<void> AppState::deletePermanently(const QuarantineRecord &record)
{
    core::QuarantineStore *store = m_store.get();
    Deferred<void> done;
    // Only the stored file's path needs access, as the original location plays no part in a
    // deletion.
    withFolderAccess<Status>({record.quarantinePath}, [store, record] { return store->deletePermanentlyAsync(record); })
        .then(this, [this, record, done](Status status) {
            if (status.ok()) {
                dropRecordsThatLeftTheQuarantine({record.id});
            } else {
                setLastError(status.error().message);
            }
            done.finish();
        });
    return done.future();
}

QFuture<void> AppState::forgetRecords(const QSet<QUuid> &ids)
{
    if (ids.isEmpty())
        return finishedFuture();
    Deferred<void> done;
    // Unlike the other actions, this one is not wrapped in withFolderAccess, so it never leads to
    // an access panel. The records leave the published list only after the store reports success;
    // on failure they all stay.
    m_store->removeRecordsAsync(ids).then(this, [this, ids, done](platform::Result<QList<QuarantineRecord>> result) {
        if (result.ok()) {
            dropRecordsThatLeftTheQuarantine(ids);
        } else {
            setLastError(result.error().message);
        }
        done.finish();
    });
    return done.future();
}

} // namespace vellomar::app
