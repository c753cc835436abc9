// QuarantineService: the single-record actions, and the Compress engine's originals, which
// become ordinary records.

#include "state/QuarantineService.h"

#include "state/ErrorQueue.h"
#include "state/SupportFiles.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/FileOps.h"

#include <QDate>
#include <QFileInfo>

#include <cerrno>
#include <memory>

namespace vellomar::app {

using core::QuarantineRecord;
using platform::Status;

namespace {

// Items being quarantined by one call, shared by its attempts: each attempt carries on with
// what is left, so a retry after the access panel never asks for a file already moved.
struct QuarantineBatch {
    QList<core::MediaItem> remaining;
    QList<QuarantineRecord> made;
    QSet<QUuid> movedItemIDs;
    // The message of the last move refused because a file changed since the scan.
    QString refusal;
};

QString fileName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Why a move must not happen now, or empty when it may: the keeper gone or edited since the
// scan would make the copy the last one; the copy edited would lose its new content.
QString staleFileMessage(const core::MediaItem &item, const std::optional<core::MediaItem> &keeper)
{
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

platform::Error notTakenError(const QString &path)
{
    return platform::Error{ECANCELED,
                           QStringLiteral("The Quarantine did not take “%1”.").arg(QFileInfo(path).fileName())};
}

} // namespace

// --- quarantine actions ---------------------------------------------------------------------

QFuture<void> QuarantineService::quarantineMediaItems(const QList<core::MediaItem> &items, const QString &reason,
                                                      const std::optional<core::MediaItem> &keeper,
                                                      const QStringList &accessPaths, const core::CancelFlag *cancel)
{
    // A file moved now would be recorded in a manifest the reset is about to empty and hidden
    // from the list it publishes at the end.
    if (m_isResetting)
        return finishedFuture();
    auto batch = std::make_shared<QuarantineBatch>();
    batch->remaining = items;
    core::QuarantineStore *store = m_store.get();
    const std::optional<QString> keeperPath = keeper ? std::optional(keeper->path) : std::nullopt;
    std::function<QFuture<Status>()> attempt = [store, batch, reason, keeper, keeperPath, cancel] {
        return store->submit([batch, reason, keeper, keeperPath, cancel](core::QuarantineStore &worker) -> Status {
            // One item per store call: each move is followed by its own manifest write, so a
            // failure at item k leaves items 1…k−1 recorded rather than stranded.
            while (!batch->remaining.isEmpty()) {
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
                if (!records.ok())
                    return records.error();
                batch->made.append(records.value());
                batch->movedItemIDs.insert(item.id);
                batch->remaining.removeFirst();
            }
            if (!batch->refusal.isEmpty())
                return platform::Error{ESTALE, batch->refusal};
            return {};
        });
    };

    Deferred<void> done;
    withFolderAccess<Status>(accessPaths, attempt).then(this, [this, batch, done](Status status) {
        // Whatever moved is published, also when a later item failed, so the list, the
        // manifest and the disk agree.
        if (!batch->made.isEmpty()) {
            addRecords(batch->made);
            Q_EMIT itemsQuarantined(batch->movedItemIDs);
        }
        if (!status.ok())
            m_errors.report(status.error().message);
        done.finish();
    });
    return done.future();
}

QFuture<void> QuarantineService::quarantineItem(const core::MediaItem &item, const QString &reason,
                                                const std::optional<core::MediaItem> &keeper)
{
    QStringList paths{item.path};
    if (keeper)
        paths.append(keeper->path);
    return quarantineMediaItems({item}, reason, keeper, paths, nullptr);
}

QFuture<void> QuarantineService::quarantineDuplicates(const core::DuplicateGroup &group)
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
    const int before = m_quarantine.size();
    Deferred<void> done;
    quarantineMediaItems(extras, reason, group.keeper(), paths, nullptr).then(this, [this, before, done] {
        if (m_quarantine.size() > before)
            SupportFiles::recordReviewPromptSuccessDay(QDate::currentDate());
        done.finish();
    });
    return done.future();
}

namespace {

// One batch of copies shared by its attempts: a retry after the access panel carries on with
// the copies refused for want of access.
struct CopyBatch {
    QList<core::QuarantineStore::CopyToQuarantine> remaining;
    QHash<QUuid, core::MediaItem> keepers; // by the copy's item id
    QList<QuarantineRecord> made;
    QSet<QUuid> itemIDs;
    QStringList failures;
};

} // namespace

QFuture<void> QuarantineService::quarantineExactCopies(const QList<ExactCopy> &copies, const QString &reason,
                                                       const core::CancelFlag *cancel)
{
    Deferred<void> done;
    quarantineCopyBatch(std::make_shared<const QList<ExactCopy>>(copies), 0, reason, cancel, done);
    return done.future();
}

void QuarantineService::quarantineCopyBatch(std::shared_ptr<const QList<ExactCopy>> copies, qsizetype first,
                                            const QString &reason, const core::CancelFlag *cancel, Deferred<void> done)
{
    // See quarantineMediaItems for the reset.
    if (m_isResetting || first >= copies->size() || (cancel && cancel->value())) {
        done.finish();
        return;
    }
    auto batch = std::make_shared<CopyBatch>();
    QStringList paths;
    for (const ExactCopy &copy : copies->mid(first, kCopiesPerBatch)) {
        batch->remaining.append({copy.copy, copy.keeper.path});
        batch->keepers.insert(copy.copy.id, copy.keeper);
        paths.append(copy.copy.path);
        paths.append(copy.keeper.path);
    }
    paths.removeDuplicates();
    core::QuarantineStore *store = m_store.get();
    std::function<QFuture<Status>()> attempt = [store, batch, reason, cancel] {
        return store->submit([batch, reason, cancel](core::QuarantineStore &worker) -> Status {
            // Checked on the store's worker right before each move, so nothing the user did
            // since the scan slips in between.
            const auto refusal = [&batch](const core::QuarantineStore::CopyToQuarantine &copy)
                -> std::optional<platform::Error> {
                if (const QString stale = staleFileMessage(copy.item, batch->keepers.value(copy.item.id)); !stale.isEmpty())
                    return platform::Error{ESTALE, stale};
                return std::nullopt;
            };
            const auto stop = [cancel] { return cancel && cancel->value(); };
            const core::QuarantineStore::CopiesTaken taken =
                worker.quarantineCopies(batch->remaining, reason, core::QuarantineSource::duplicates, refusal, stop);
            batch->made.append(taken.made);
            batch->itemIDs.unite(taken.itemIDs);
            QSet<QUuid> withoutAccess;
            std::optional<platform::Error> access;
            for (const auto &failure : taken.failures) {
                if (!failure.itemID.isNull() && core::FolderAccess::isPermissionError(failure.error)) {
                    withoutAccess.insert(failure.itemID);
                    access = failure.error;
                } else if (!batch->failures.contains(failure.error.message)) {
                    batch->failures.append(failure.error.message);
                }
            }
            batch->remaining.removeIf([&withoutAccess](const core::QuarantineStore::CopyToQuarantine &copy) {
                return !withoutAccess.contains(copy.item.id);
            });
            if (access)
                return *access;
            return {};
        });
    };
    withFolderAccess<Status>(paths, attempt).then(this, [this, copies, first, reason, cancel, batch, done](Status status) {
        // Whatever moved is published, also when others failed, so the list, the manifest and
        // the disk agree.
        if (!batch->made.isEmpty())
            addRecords(batch->made);
        if (!batch->itemIDs.isEmpty())
            Q_EMIT itemsQuarantined(batch->itemIDs);
        for (const QString &failure : std::as_const(batch->failures))
            m_errors.report(failure);
        if (!status.ok())
            m_errors.report(status.error().message);
        quarantineCopyBatch(copies, first + kCopiesPerBatch, reason, cancel, done);
    });
}

QString QuarantineService::permissionAwareMessage(const platform::Error &error, const QString &fileName) const
{
    if (core::FolderAccess::isPermissionError(error))
        return QStringLiteral("Couldn’t restore “") + fileName
            + QStringLiteral("” because Vellomar doesn’t have permission to that folder. Click Restore again and "
                             "choose Allow Access on the folder picker.");
    return error.message;
}

QFuture<void> QuarantineService::restore(const QuarantineRecord &record)
{
    core::QuarantineStore *store = m_store.get();
    Deferred<void> done;
    withFolderAccess<platform::Result<QString>>({record.originalPath, record.quarantinePath},
                                                [store, record] { return store->restoreAsync(record); })
        .then(this, [this, record, done](const platform::Result<QString> &putBack) {
            if (putBack.ok()) {
                Q_EMIT restoredFromQuarantine(record, putBack.value());
                dropRecordsThatLeftTheQuarantine({record.id});
            } else {
                m_errors.report(permissionAwareMessage(putBack.error(), record.fileName));
            }
            done.finish();
        });
    return done.future();
}

QFuture<void> QuarantineService::swapWithKeeper(const QuarantineRecord &record)
{
    if (m_isResetting)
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
                for (const QuarantineRecord &existing : std::as_const(m_quarantine))
                    if (existing.id != record.id)
                        records.append(existing);
                records.append(swapped.value());
                publishQuarantine(records);
            } else {
                m_errors.report(permissionAwareMessage(swapped.error(), record.fileName));
            }
            done.finish();
        });
    return done.future();
}

QFuture<void> QuarantineService::deletePermanently(const QuarantineRecord &record)
{
    core::QuarantineStore *store = m_store.get();
    Deferred<void> done;
    withFolderAccess<Status>({record.quarantinePath}, [store, record] { return store->deletePermanentlyAsync(record); })
        .then(this, [this, record, done](Status status) {
            if (status.ok()) {
                dropRecordsThatLeftTheQuarantine({record.id});
            } else {
                m_errors.report(status.error().message);
            }
            done.finish();
        });
    return done.future();
}

QFuture<void> QuarantineService::forgetRecords(const QSet<QUuid> &ids)
{
    if (ids.isEmpty())
        return finishedFuture();
    Deferred<void> done;
    m_store->removeRecordsAsync(ids).then(this, [this, ids, done](platform::Result<QList<QuarantineRecord>> result) {
        if (result.ok()) {
            dropRecordsThatLeftTheQuarantine(ids);
        } else {
            m_errors.report(result.error().message);
        }
        done.finish();
    });
    return done.future();
}

QFuture<Status> QuarantineService::quarantineCompressedOriginal(const QString &path, core::MediaKind kind, int64_t byteSize,
                                                                const QString &reason, const platform::FileIdentity &seen,
                                                                const std::optional<platform::FileFacts> &knownFacts)
{
    const platform::FileFacts facts = knownFacts ? *knownFacts : platform::readFileFacts(path);
    core::MediaItem item;
    item.path = path;
    item.kind = kind;
    item.byteSize = byteSize;
    item.createdAt = facts.createdAt;
    item.modifiedAt = facts.modifiedAt;
    item.identity = seen;

    auto made = std::make_shared<QList<QuarantineRecord>>();
    core::QuarantineStore *store = m_store.get();
    std::function<QFuture<Status>()> attempt = [store, item, reason, made] {
        // Sent without waiting for the originals before it: the store takes those that queue up
        // while it is busy in one step, each with its own answer.
        return store->quarantineSingleAsync(item, reason, std::nullopt, core::QuarantineSource::compressed)
            .then([made, path = item.path](platform::Result<QList<QuarantineRecord>> records) -> Status {
                if (!records.ok())
                    return records.error();
                // The store passes over a file it already holds: that is no success of the
                // engine's, whose original would then be treated as gone.
                if (records.value().isEmpty())
                    return notTakenError(path);
                *made = records.value();
                return {};
            });
    };
    Deferred<Status> done;
    withFolderAccess<Status>({path}, attempt).then(this, [this, made, done](Status status) {
        if (status.ok())
            addRecords(*made);
        done.finish(std::move(status));
    });
    return done.future();
}

} // namespace vellomar::app
