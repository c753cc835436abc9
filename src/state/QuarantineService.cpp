// QuarantineService: the list, folder access around file work, the missing-file check and the
// service's part of the data reset.

#include "state/QuarantineService.h"

#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/AppPaths.h"
#include "platform/AutomationPolicy.h"
#include "platform/FileOps.h"
#include "platform/HomeLayout.h"
#include "platform/PublishValue.h"
#include "state/ErrorQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <iterator>
#include <utility>

namespace vellomar::app {

using core::QuarantineBulkProgress;
using core::QuarantineRecord;
using platform::Status;

QuarantineService::QuarantineService(std::unique_ptr<core::QuarantineStore> store, ErrorQueue &errors,
                                     uint64_t bulkSettleNanoseconds, QObject *parent)
    : QObject(parent), m_errors(errors), m_quarantineFolderPath(core::QuarantineStore::configuredFolderPath()),
      m_store(std::move(store)), m_bulkSettleNanoseconds(bulkSettleNanoseconds)
{
    m_missingCheckWorker.setMaxThreadCount(1);
}

QuarantineService::~QuarantineService()
{
    m_bulkCancel.set(true);
    m_store.reset();
    for (const auto &session : std::as_const(m_folderSessions))
        session->end();
}

void QuarantineService::publishQuarantine(QList<QuarantineRecord> records) { VELLOMAR_PUBLISH(m_quarantine, records, quarantineChanged); }
void QuarantineService::publishQuarantineBulk(const QuarantineBulkProgress &progress) { VELLOMAR_PUBLISH(m_quarantineBulk, progress, quarantineBulkChanged); }
void QuarantineService::publishQuarantineFolderPath(const std::optional<QString> &path) { VELLOMAR_PUBLISH(m_quarantineFolderPath, path, quarantineFolderPathChanged); }
void QuarantineService::publishMissingQuarantineIDs(QSet<QUuid> ids) { VELLOMAR_PUBLISH(m_missingQuarantineIDs, ids, missingQuarantineIDsChanged); }

// --- the list -------------------------------------------------------------------------------

QFuture<Status> QuarantineService::loadManifest()
{
    Deferred<Status> done;
    m_store->readManifestAsync().then(this, [this, done](platform::Result<QList<QuarantineRecord>> manifest) {
        if (!manifest.ok())
            return done.finish(Status(manifest.error()));
        publishQuarantine(manifest.value());
        syncQuarantineFolderAccess();
        refreshMissingQuarantine();
        done.finish(Status());
    });
    return done.future();
}

void QuarantineService::addRecords(const QList<QuarantineRecord> &records)
{
    if (records.isEmpty())
        return;
    publishQuarantine(m_quarantine + records);
    syncQuarantineFolderAccess();
}

void QuarantineService::removeRecordsFromQuarantine(const QSet<QUuid> &ids)
{
    const auto leaves = [&ids](const QuarantineRecord &record) { return ids.contains(record.id); };
    const auto firstLeaving = std::find_if(m_quarantine.cbegin(), m_quarantine.cend(), leaves);
    if (firstLeaving == m_quarantine.cend())
        return;
    // A bulk run publishes its removals from a list of up to 100,000 records many times: the
    // list is taken, not copied. When nobody else holds it, the records that stay move up in
    // place; otherwise only they are copied, into one allocation of the right size, and the
    // identifiers are looked up only from the first record that leaves to the last.
    const qsizetype first = firstLeaving - m_quarantine.cbegin();
    QList<QuarantineRecord> records = std::exchange(m_quarantine, {});
    if (records.isDetached()) {
        records.removeIf(leaves);
    } else {
        QList<QuarantineRecord> staying;
        staying.reserve(records.size());
        staying.append(records.cbegin(), records.cbegin() + first);
        qsizetype left = 0;
        qsizetype i = first;
        for (; i < records.size() && left < ids.size(); ++i) {
            if (leaves(records.at(i)))
                ++left;
            else
                staying.append(records.at(i));
        }
        staying.append(records.cbegin() + i, records.cend());
        records = std::move(staying);
    }
    // Published without comparing: some record has left, so the list has changed.
    m_quarantine = std::move(records);
    Q_EMIT quarantineChanged();
    Q_EMIT changed();
}

void QuarantineService::dropRecordsThatLeftTheQuarantine(const QSet<QUuid> &ids)
{
    removeRecordsFromQuarantine(ids);
    publishMissingQuarantineIDs(m_missingQuarantineIDs - ids);
    syncQuarantineFolderAccess();
}

QList<QuarantineRecord> QuarantineService::recordsWithIDs(const QSet<QUuid> &ids) const
{
    QList<QuarantineRecord> chosen;
    for (const QuarantineRecord &record : m_quarantine)
        if (ids.contains(record.id))
            chosen.append(record);
    return chosen;
}

// --- folder access --------------------------------------------------------------------------

QList<core::FolderAccess::Session> QuarantineService::openSessions(const QStringList &paths)
{
    // One session over all the paths: the grants are read once, and a folder shared by many
    // paths is opened once.
    QStringList distinct = paths;
    distinct.removeDuplicates();
    if (auto session = core::FolderAccess::beginAccess(distinct))
        return {std::move(session)};
    return {};
}

void QuarantineService::endSessions(const QList<core::FolderAccess::Session> &sessions)
{
    for (const auto &session : sessions)
        session->end();
}

bool QuarantineService::shouldAskForAccess(const platform::Error &error, const QStringList &paths)
{
    // Automated runs never see a panel: a permission failure goes straight to the caller.
    return !platform::isAutomatedRun() && !paths.isEmpty() && core::FolderAccess::isPermissionError(error);
}

void QuarantineService::syncQuarantineFolderAccess()
{
    QSet<QString> needed;
    for (const QuarantineRecord &record : std::as_const(m_quarantine))
        if (record.storedFolderPath && !record.storedFolderPath->isEmpty())
            needed.insert(*record.storedFolderPath);
    if (m_quarantineFolderPath && !m_quarantineFolderPath->isEmpty())
        needed.insert(*m_quarantineFolderPath);

    for (auto it = m_folderSessions.begin(); it != m_folderSessions.end();) {
        if (needed.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->end();
        it = m_folderSessions.erase(it);
    }
    for (const QString &folder : std::as_const(needed))
        if (!m_folderSessions.contains(folder))
            if (auto session = core::FolderAccess::beginAccess({folder}))
                m_folderSessions.insert(folder, std::move(session));
}

QStringList QuarantineService::quarantineScanExclusions(const QStringList &scanRoots) const
{
    QStringList storeFolders = core::QuarantineStore::knownRoots();
    // The store in use may live elsewhere than the known roots (a store made for one folder).
    storeFolders.append(m_store->homePath());
    storeFolders.removeDuplicates();
    const QString home = platform::HomeLayout::userHome();
    QStringList excluded;
    for (const QString &folder : std::as_const(storeFolders)) {
        const bool holdsUserFiles = platform::isSameOrInside(home, folder)
            || std::any_of(scanRoots.cbegin(), scanRoots.cend(),
                           [&folder](const QString &root) { return platform::isSameOrInside(root, folder); });
        if (!holdsUserFiles)
            excluded.append(folder);
    }
    excluded.append(m_store->manifestPath());
    excluded.append(QFileInfo(m_store->manifestPath()).dir().filePath(QString::fromLatin1(core::QuarantineIntent::kFileName)));
    for (const QuarantineRecord &record : std::as_const(m_quarantine))
        excluded.append(record.quarantinePath);
    return excluded;
}

void QuarantineService::refreshMissingQuarantine()
{
    const quint64 generation = ++m_missingCheckGeneration;
    QtConcurrent::run(&m_missingCheckWorker,
                      [records = m_quarantine] {
                          QSet<QUuid> missing;
                          for (const QuarantineRecord &record : records)
                              if (!platform::entryExists(record.quarantinePath))
                                  missing.insert(record.id);
                          return missing;
                      })
        .then(this, [this, generation](const QSet<QUuid> &missing) {
            // A later check (the records changed meanwhile) has the newer answer.
            if (generation == m_missingCheckGeneration)
                publishMissingQuarantineIDs(missing);
        });
}

// --- data reset -----------------------------------------------------------------------------

QFuture<void> QuarantineService::stopForReset()
{
    m_isResetting = true;
    m_bulkCancel.set(true);
    return m_bulkRun;
}

QFuture<QList<QuarantineRecord>> QuarantineService::eraseForReset()
{
    Deferred<QList<QuarantineRecord>> done;
    m_store->deleteAllAsync().then(this, [this, done](Status deleted) {
        if (deleted.ok())
            return done.finish(QList<QuarantineRecord>{});
        m_errors.report(deleted.error().message);
        // Show the records the manifest still holds, so the screen never hides files that are
        // still in the Quarantine.
        m_store->readManifestAsync().then(this, [done](platform::Result<QList<QuarantineRecord>> manifest) {
            done.finish(manifest.ok() ? manifest.value() : QList<QuarantineRecord>{});
        });
    });
    return done.future();
}

void QuarantineService::finishReset(const QList<QuarantineRecord> &remaining)
{
    publishQuarantine(remaining);
    if (!remaining.isEmpty())
        refreshMissingQuarantine();
    m_isResetting = false;
}

} // namespace vellomar::app
