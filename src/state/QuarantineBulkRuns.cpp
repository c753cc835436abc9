// QuarantineService: bulk runs over chosen records and the quarantine folder.

#include "state/QuarantineService.h"

#include "core/files/FolderChoosers.h"
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/FileOps.h"
#include "state/ErrorQueue.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace vellomar::app {

using core::QuarantineBulkProgress;
using core::QuarantineRecord;
using platform::Status;

namespace {

QString bulkVerb(QuarantineBulkProgress::Kind kind)
{
    switch (kind) {
    case QuarantineBulkProgress::Kind::restoring: return QStringLiteral("restore");
    case QuarantineBulkProgress::Kind::deleting: return QStringLiteral("delete");
    case QuarantineBulkProgress::Kind::moving: return QStringLiteral("move");
    case QuarantineBulkProgress::Kind::idle: break;
    }
    return QStringLiteral("process");
}

// The bulk runner's cancel test. The run outlives its owner when the service goes away in the
// middle of a record; from then on every test answers "cancelled", so the runner touches
// neither the service nor another record.
std::function<bool()> cancelTest(QObject *owner, const core::CancelFlag *flag)
{
    return [owner = QPointer<QObject>(owner), flag] { return !owner || flag->value(); };
}

// Whether `path` is one of `folders` or lies below one, compared both as written and with
// links resolved.
bool isInsideAny(const QString &path, const QStringList &folders)
{
    const QString resolved = platform::resolvedPath(path);
    return std::any_of(folders.cbegin(), folders.cend(), [&](const QString &folder) {
        return platform::isSameOrInside(path, folder) || platform::isSameOrInside(resolved, platform::resolvedPath(folder));
    });
}

} // namespace

// --- bulk operations ------------------------------------------------------------------------

bool QuarantineService::mayStartBulk(const QList<QuarantineRecord> &chosen) const
{
    return !chosen.isEmpty() && !m_bulkActive && m_quarantineBulk.kind == QuarantineBulkProgress::Kind::idle
        && !m_isResetting;
}

QList<QuarantineRecord> QuarantineService::bulkRecordsAfter(const QuarantineRecord &record) const
{
    if (const auto at = m_bulkPositions.constFind(record.id); at != m_bulkPositions.cend())
        return m_bulkRecords.mid(*at + 1, core::QuarantineIntent::kChangesNotedAhead);
    return {};
}

QFuture<platform::Status> QuarantineService::restoreForBulk(const QuarantineRecord &record)
{
    // The records the run restores next are written down with this one (see restoreInBatch).
    const QList<QuarantineRecord> next = bulkRecordsAfter(record);
    // Written on the store's worker before the step's future finishes, read here after it.
    const auto putBackAt = std::make_shared<QString>();
    return withFolderAccessOnWorker({record.originalPath, record.quarantinePath},
                                    [record, next, putBackAt](core::QuarantineStore &worker) -> Status {
                                        auto putBack = worker.restoreInBatch(record, next);
                                        if (!putBack)
                                            return putBack.error();
                                        *putBackAt = putBack.value();
                                        return {};
                                    })
        .then(this, [this, record, putBackAt](Status status) {
            if (status.ok())
                Q_EMIT restoredFromQuarantine(record, *putBackAt);
            return status;
        });
}

QFuture<platform::Status> QuarantineService::deleteForBulk(const QuarantineRecord &record)
{
    // As a restore: the manifest is written once per batch (see deleteInBatch).
    return withFolderAccessOnWorker({record.quarantinePath}, [record, next = bulkRecordsAfter(record)](
                                                                 core::QuarantineStore &worker) {
        return worker.deleteInBatch(record, next);
    });
}

QFuture<Status> QuarantineService::withFolderAccessOnWorker(const QStringList &paths,
                                                            std::function<Status(core::QuarantineStore &)> operation)
{
    // Opening access reads the grants and resolves every path: file work that, once for each
    // of thousands of records of a bulk run, held the window's thread up. It is done on the
    // store's worker, beside the operation; only the "Allow Access" question and its one
    // retry come back here.
    core::QuarantineStore *store = m_store.get();
    const std::function<QFuture<Status>()> attempt = [store, paths, operation] {
        return store->submit([paths, operation](core::QuarantineStore &worker) {
            const QList<core::FolderAccess::Session> sessions = openSessions(paths);
            Status status = operation(worker);
            endSessions(sessions);
            return status;
        });
    };
    Deferred<Status> done;
    attempt().then(this, [this, paths, attempt, done](Status status) {
        if (status.ok() || !shouldAskForAccess(status.error(), paths)
            || !core::FolderAccess::requestRestoreAccess(paths.first())) {
            done.finish(std::move(status));
            return;
        }
        attempt().then(this, [done](Status second) { done.finish(std::move(second)); });
    });
    return done.future();
}

void QuarantineService::cancelQuarantineBulk()
{
    m_bulkCancel.set(true);
}

QFuture<void> QuarantineService::runQuarantineBulk(QuarantineBulkProgress::Kind kind, const QSet<QUuid> &ids,
                                                   BulkOperation operation)
{
    const QList<QuarantineRecord> chosen = recordsWithIDs(ids);
    if (!mayStartBulk(chosen))
        return finishedFuture();
    m_bulkActive = true;
    m_bulkCancel.set(false);
    m_bulkRecords = chosen;
    m_bulkPositions.clear();
    for (qsizetype i = 0; i < chosen.size(); ++i)
        m_bulkPositions.insert(chosen.at(i).id, i);

    // The list shrinks while the run goes on, a few times a second: rebuilding a large list
    // after every record would cost more than the records. The pause between updates is at
    // least ten times what the last one took, so they never take more than a tenth of the run.
    struct Shrinking {
        QSet<QUuid> finishedIDs;
        QElapsedTimer sinceUpdate;
        qint64 lastUpdateMilliseconds = 0;
    };
    auto shrinking = std::make_shared<Shrinking>();
    shrinking->sinceUpdate.start();
    // A move keeps its record in the Quarantine; a restore or a deletion takes it out.
    const bool takesOut = kind != QuarantineBulkProgress::Kind::moving;
    auto perRecord = [this, operation, shrinking, takesOut](const QuarantineRecord &record) -> QFuture<Status> {
        Deferred<Status> result;
        operation(record).then(this, [this, id = record.id, result, shrinking, takesOut](Status status) {
            if (status.ok()) {
                shrinking->finishedIDs.insert(id);
                if (takesOut)
                    Q_EMIT recordLeft(id);
            }
            if (shrinking->sinceUpdate.elapsed() >= std::max<qint64>(100, 10 * shrinking->lastUpdateMilliseconds)) {
                QElapsedTimer updating;
                updating.start();
                removeRecordsFromQuarantine(std::exchange(shrinking->finishedIDs, {}));
                shrinking->lastUpdateMilliseconds = updating.elapsed();
                shrinking->sinceUpdate.restart();
            }
            result.finish(status);
        });
        return result.future();
    };
    Deferred<void> done;
    core::runQuarantineBulk(
        kind, chosen, cancelTest(this, &m_bulkCancel),
        [self = QPointer<QuarantineService>(this)](const QuarantineBulkProgress &progress) {
            if (self)
                self->publishQuarantineBulk(progress);
        },
        perRecord)
        .then(this, [this, done, shrinking](core::QuarantineBulkOutcome outcome) {
            removeRecordsFromQuarantine(std::exchange(shrinking->finishedIDs, {}));
            m_bulkRecords.clear();
            m_bulkPositions.clear();
            // Restores and deletions of the run may still wait for their manifest write.
            m_store->settleBatchAsync().then(this, [this, done, outcome](Status settled) {
                if (!settled.ok())
                    m_errors.report(QStringLiteral("The Quarantine’s list could not be saved after the %1: ")
                                        .arg(outcome.finalProgress.kind == QuarantineBulkProgress::Kind::deleting
                                                 ? QStringLiteral("deletion")
                                                 : QStringLiteral("restore"))
                                 + settled.error().message);
                finishBulk(outcome, {}).then(this, [done] { done.finish(); });
            });
        });
    m_bulkRun = done.future();
    return m_bulkRun;
}

QFuture<void> QuarantineService::moveQuarantinedFiles(const QSet<QUuid> &ids, const QString &destinationFolder)
{
    const QList<QuarantineRecord> chosen = recordsWithIDs(ids);
    if (!mayStartBulk(chosen))
        return finishedFuture();
    // The running scan fixed its exclusions when it began: files moved into one of its
    // folders now would look like the user's own files to it and to its auto-clean.
    if (m_foldersBeingScanned && isInsideAny(destinationFolder, m_foldersBeingScanned())) {
        m_errors.report(QStringLiteral("Vellomar can’t move files from the Quarantine into “")
                     + QFileInfo(destinationFolder).fileName()
                     + QStringLiteral("” while it is being scanned. Try again when the scan has finished."));
        return finishedFuture();
    }
    m_bulkActive = true;
    core::FolderAccess::remember({destinationFolder});
    m_bulkCancel.set(false);

    core::QuarantineStore *store = m_store.get();
    auto perRecord = [this, store, destinationFolder](const QuarantineRecord &record) -> QFuture<Status> {
        Deferred<Status> result;
        withFolderAccess<platform::Result<QuarantineRecord>>(
            {destinationFolder, record.quarantinePath},
            [store, record, destinationFolder] { return store->relocateAsync(record, destinationFolder); })
            .then(this, [this, result](platform::Result<QuarantineRecord> moved) {
                if (!moved.ok()) {
                    result.finish(Status(moved.error()));
                    return;
                }
                QList<QuarantineRecord> records = m_quarantine;
                for (QuarantineRecord &existing : records) {
                    if (existing.id == moved.value().id) {
                        existing = moved.value();
                        break;
                    }
                }
                publishQuarantine(records);
                result.finish(Status());
            });
        return result.future();
    };
    Deferred<void> done;
    core::runQuarantineBulk(
        QuarantineBulkProgress::Kind::moving, chosen, cancelTest(this, &m_bulkCancel),
        [self = QPointer<QuarantineService>(this)](const QuarantineBulkProgress &progress) {
            if (self)
                self->publishQuarantineBulk(progress);
        },
        perRecord)
        .then(this, [this, done](core::QuarantineBulkOutcome outcome) {
            finishBulk(outcome, [this] {
                syncQuarantineFolderAccess();
                refreshMissingQuarantine();
            }).then(this, [done] { done.finish(); });
        });
    m_bulkRun = done.future();
    return m_bulkRun;
}

QFuture<void> QuarantineService::finishBulk(const core::QuarantineBulkOutcome &outcome, std::function<void()> beforeSummary)
{
    Deferred<void> done;
    publishQuarantineBulk(outcome.finalProgress);
    auto settle = [this, outcome, beforeSummary, done] {
        publishQuarantineBulk(QuarantineBulkProgress{});
        m_bulkActive = false;
        if (beforeSummary)
            beforeSummary();
        // Only a failure is worth an alert; a run that fully succeeded, or was cancelled
        // without failures, says nothing.
        if (outcome.finalProgress.failed > 0)
            m_errors.report(outcome.summaryMessage(bulkVerb(outcome.finalProgress.kind)));
        done.finish();
    };
    if (m_bulkSettleNanoseconds == 0) {
        settle();
    } else {
        const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::nanoseconds(m_bulkSettleNanoseconds));
        QTimer::singleShot(delay, this, settle);
    }
    return done.future();
}

QFuture<void> QuarantineService::emptyQuarantine()
{
    QSet<QUuid> listed;
    for (const QuarantineRecord &record : std::as_const(m_quarantine))
        listed.insert(record.id);
    return emptyQuarantine(listed);
}

QFuture<void> QuarantineService::emptyQuarantine(const QSet<QUuid> &confirmedIDs)
{
    // Access is opened per folder: the grants covering a file are those covering its folder,
    // and a large Quarantine has many files in few folders.
    QSet<QString> folders;
    for (const QuarantineRecord &record : std::as_const(m_quarantine))
        if (confirmedIDs.contains(record.id))
            folders.insert(record.quarantinePath.left(record.quarantinePath.lastIndexOf(QLatin1Char('/'))));
    const QStringList paths(folders.cbegin(), folders.cend());
    core::QuarantineStore *store = m_store.get();
    Deferred<void> done;
    withFolderAccess<Status>(paths, [store, confirmedIDs] { return store->deleteRecordsAsync(confirmedIDs); })
        .then(this, [this, done, confirmedIDs](Status status) {
            if (status.ok()) {
                dropRecordsThatLeftTheQuarantine(confirmedIDs);
                done.finish();
                return;
            }
            m_errors.report(status.error().message);
            // The store keeps the records of the files it could not remove and drops the
            // others; show exactly what the manifest now says.
            loadManifest().then(this, [done](Status) { done.finish(); });
        });
    return done.future();
}

// --- quarantine folder ----------------------------------------------------------------------

QString QuarantineService::quarantineFolderDisplayPath() const
{
    if (m_quarantineFolderPath && !m_quarantineFolderPath->isEmpty())
        return core::tildeAbbreviatedPath(*m_quarantineFolderPath);
    return QStringLiteral("Vellomar’s own folder");
}

QFuture<void> QuarantineService::setQuarantineFolder(const std::optional<QString> &folderPath)
{
    if (folderPath)
        core::FolderAccess::remember({*folderPath});
    // The folder below is what the store uses now; the user must learn it will not last. The
    // choice is written on the preferences' worker and read back at once.
    core::QuarantineStore::setConfiguredFolderPathSoon(folderPath, this, [this](const platform::Error &error) {
        m_errors.report(QStringLiteral("Your choice of Quarantine folder could not be saved: %1").arg(error.message));
    });
    publishQuarantineFolderPath(core::QuarantineStore::configuredFolderPath());
    // Until the chosen folder exists, new files go to the application's own folder.
    const QString filesRoot = core::QuarantineStore::configuredFolderURL().value_or(m_store->homePath());
    Deferred<void> done;
    m_store->setFilesRootPathAsync(filesRoot).then(this, [this, done] {
        syncQuarantineFolderAccess();
        done.finish();
    });
    return done.future();
}

} // namespace vellomar::app
