#pragma once

#include "core/MediaItem.h"
#include "core/QuarantineRecord.h"
#include "core/ScanProgress.h"
#include "core/files/FolderAccess.h"
#include "core/quarantine/QuarantineBulk.h"
#include "platform/Error.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "state/Deferred.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <optional>

namespace vellomar::core {
class QuarantineStore;
} // namespace vellomar::core

namespace vellomar::app {

class ErrorQueue;

// An extra copy of an exact group, and the copy of that group kept in its place.
struct ExactCopy {
    core::MediaItem copy;
    core::MediaItem keeper;
};

// The Quarantine as the screens see it: the records, where new ones go, which stored files are
// gone, and every action on them (single records, bulk runs, the folder move), each run with
// access opened to the folders it touches and retried once after the "Allow Access" panel.
//
// Threading: main thread. File work runs on the store's worker, the missing-file check on a
// worker of its own; results are published here.
//
// Ownership: owns the store and the access sessions kept open on the folders that hold
// quarantined files.
//
// Failure: a failed action puts its message into the error queue; nothing is returned to a
// screen. The futures finish on the main thread once everything is published.
class QuarantineService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<vellomar::core::QuarantineRecord> quarantine READ quarantine NOTIFY quarantineChanged)
    Q_PROPERTY(vellomar::core::QuarantineBulkProgress quarantineBulk READ quarantineBulk NOTIFY quarantineBulkChanged)
    Q_PROPERTY(std::optional<QString> quarantineFolderPath READ quarantineFolderPath NOTIFY quarantineFolderPathChanged)
    Q_PROPERTY(QSet<QUuid> missingQuarantineIDs READ missingQuarantineIDs NOTIFY missingQuarantineIDsChanged)

public:
    using BulkOperation = core::QuarantineBulkOperation;

    // `bulkSettleNanoseconds`: how long the final progress of a bulk run stays shown.
    QuarantineService(std::unique_ptr<core::QuarantineStore> store, ErrorQueue &errors,
                      uint64_t bulkSettleNanoseconds, QObject *parent = nullptr);
    // Cancels a bulk run, waits for the store's worker and ends the access sessions.
    ~QuarantineService() override;
    Q_DISABLE_COPY_MOVE(QuarantineService)

    [[nodiscard]] const QList<core::QuarantineRecord> &quarantine() const { return m_quarantine; }
    [[nodiscard]] const core::QuarantineBulkProgress &quarantineBulk() const { return m_quarantineBulk; }
    [[nodiscard]] const std::optional<QString> &quarantineFolderPath() const { return m_quarantineFolderPath; }
    [[nodiscard]] const QSet<QUuid> &missingQuarantineIDs() const { return m_missingQuarantineIDs; }
    [[nodiscard]] core::QuarantineStore &store() const { return *m_store; }

    // --- the list -------------------------------------------------------------------------
    // Reads the manifest and publishes it, with its folders opened and the missing check run.
    // On failure the list stays and the error is returned, not reported.
    QFuture<platform::Status> loadManifest();
    // Publishes records the store has just made, and keeps their folders open.
    void addRecords(const QList<core::QuarantineRecord> &records);
    // Keeps one access session open on every folder that holds quarantined files.
    void syncQuarantineFolderAccess();
    // What a scan of `scanRoots` leaves out: every quarantine folder, except one that is a
    // scanned folder, holds one or is the home folder (leaving it out would hide every user
    // file), for which the recorded files and the store's own files stay out instead.
    [[nodiscard]] QStringList quarantineScanExclusions(const QStringList &scanRoots) const;
    // Recomputes missingQuarantineIDs from the disk, on its own worker; only the newest check
    // publishes.
    void refreshMissingQuarantine();
    // The folders a running scan reads (none when no scan runs): files are never moved into
    // them, since the scan would take them for the user's own. Set by the scanning service.
    void setFoldersBeingScanned(std::function<QStringList()> folders) { m_foldersBeingScanned = std::move(folders); }

    // --- single actions -------------------------------------------------------------------
    // Quarantines items one record at a time: each move is followed by its manifest write,
    // and a retry after the access panel carries on with the items not yet moved. Stops
    // before the next item when `cancel` is set. Right before each move, the item and the
    // keeper must still be the files the scan saw; a move that fails this is refused with a
    // message and its item stays in its group for a rescan. Emits itemsQuarantined.
    QFuture<void> quarantineMediaItems(const QList<core::MediaItem> &items, const QString &reason,
                                       const std::optional<core::MediaItem> &keeper,
                                       const QStringList &accessPaths, const core::CancelFlag *cancel);
    QFuture<void> quarantineItem(const core::MediaItem &item, const QString &reason,
                                 const std::optional<core::MediaItem> &keeper);
    // Quarantines many exact copies, each with the copy kept in its place (an automatic
    // clean-up of a scan), in batches of `kCopiesPerBatch` with one manifest write per batch:
    // the store notes every move before it happens, so a kill at any step loses nothing. Right
    // before each move the copy and its keeper must still be the files the scan saw; a copy
    // that fails this, or whose move fails, stays where it is (its message goes to the error
    // queue) and the others go on. Stops before the next copy when `cancel` is set. Each
    // batch's records are published when it ends, with itemsQuarantined.
    QFuture<void> quarantineExactCopies(const QList<ExactCopy> &copies, const QString &reason,
                                        const core::CancelFlag *cancel);
    static constexpr qsizetype kCopiesPerBatch = 1000;
    // Moves the extra copies of a group into the Quarantine, keeping its keeper; a move counts
    // as a day of cleaning up for the review invitation.
    QFuture<void> quarantineDuplicates(const core::DuplicateGroup &group);
    QFuture<void> restore(const core::QuarantineRecord &record);
    QFuture<void> swapWithKeeper(const core::QuarantineRecord &record);
    QFuture<void> deletePermanently(const core::QuarantineRecord &record);
    // Drops records from the manifest and the list without touching any file.
    QFuture<void> forgetRecords(const QSet<QUuid> &ids);
    // Moves an original of the Compress engine into the store (source compressed, no kept
    // copy) inside a folder-access grant and publishes its record. `seen` is the original as
    // the engine read it; the store refuses any other version. On failure nothing is recorded.
    // Originals sent while the store is busy are taken in one step with one manifest write,
    // each with its own record and answer (QuarantineStore::quarantineSingleAsync).
    // `facts` are the original's dates as read on the caller's worker; without them they are
    // read here, a stat on this thread.
    [[nodiscard]] QFuture<platform::Status>
    quarantineCompressedOriginal(const QString &path, core::MediaKind kind, int64_t byteSize, const QString &reason,
                                 const platform::FileIdentity &seen,
                                 const std::optional<platform::FileFacts> &facts = std::nullopt);

    // Runs `operation` with access opened to `paths`. On a permission failure (and not in an
    // automated run) the "Allow Access" panel is shown once for the first path; when the user
    // grants a folder the operation runs one more time. `R` is Result<T> or Status.
    template <typename R>
    QFuture<R> withFolderAccess(const QStringList &paths, std::function<QFuture<R>()> operation);
    // The same for one step of a bulk run, with access opened and ended on the store's worker.
    QFuture<platform::Status> withFolderAccessOnWorker(const QStringList &paths,
                                                       std::function<platform::Status(core::QuarantineStore &)> operation);

    // --- bulk runs and the folder ---------------------------------------------------------
    // Applies `operation` to the listed records whose id is in `ids`, one by one, publishing
    // quarantineBulk. Ignored when none is chosen or another bulk run is going.
    QFuture<void> runQuarantineBulk(core::QuarantineBulkProgress::Kind kind, const QSet<QUuid> &ids,
                                    BulkOperation operation);
    // The per-record operations of bulk restore and bulk delete; they publish nothing.
    [[nodiscard]] QFuture<platform::Status> restoreForBulk(const core::QuarantineRecord &record);
    [[nodiscard]] QFuture<platform::Status> deleteForBulk(const core::QuarantineRecord &record);
    void cancelQuarantineBulk();
    QFuture<void> moveQuarantinedFiles(const QSet<QUuid> &ids, const QString &destinationFolder);
    // Deletes for good the records the user confirmed; a record that arrived meanwhile stays.
    QFuture<void> emptyQuarantine(const QSet<QUuid> &confirmedIDs);
    // The same for every record listed now.
    QFuture<void> emptyQuarantine();
    [[nodiscard]] QString quarantineFolderDisplayPath() const;
    // None: new quarantines go to the application's own folder.
    QFuture<void> setQuarantineFolder(const std::optional<QString> &folderPath);

    // --- data reset -----------------------------------------------------------------------
    // Refuses new moves and bulk runs and stops the running one; the future ends when it ended.
    [[nodiscard]] QFuture<void> stopForReset();
    // Erases the store; the future gives the records the manifest still holds after a
    // failure (reported), none after success.
    [[nodiscard]] QFuture<QList<core::QuarantineRecord>> eraseForReset();
    // Publishes what is left and accepts work again.
    void finishReset(const QList<core::QuarantineRecord> &remaining);

Q_SIGNALS:
    void quarantineChanged();
    void quarantineBulkChanged();
    void quarantineFolderPathChanged();
    void missingQuarantineIDsChanged();
    // After any of the above.
    void changed();
    // Scanned items that are in the Quarantine now; their copies leave the scan results.
    void itemsQuarantined(const QSet<QUuid> &itemIDs);
    // A record's file is back where it came from: at `putBackAt`, its original path or, when
    // another file took that place meanwhile, the "-restored-" name beside it.
    void restoredFromQuarantine(const core::QuarantineRecord &record, const QString &putBackAt);
    // A bulk restore or delete took this record out, as the store said; the list publishes it
    // later, with others (quarantineChanged), so screens can let the row go at once.
    void recordLeft(const QUuid &id);

private:
    void quarantineCopyBatch(std::shared_ptr<const QList<ExactCopy>> copies, qsizetype first,
                             const QString &reason, const core::CancelFlag *cancel, Deferred<void> done);
    void publishQuarantine(QList<core::QuarantineRecord> records);
    void publishQuarantineBulk(const core::QuarantineBulkProgress &progress);
    void publishQuarantineFolderPath(const std::optional<QString> &path);
    void publishMissingQuarantineIDs(QSet<QUuid> ids);
    void removeRecordsFromQuarantine(const QSet<QUuid> &ids);
    // After records left the store for good: drops them from the list and the missing set,
    // and closes access to folders that no longer hold quarantined files.
    void dropRecordsThatLeftTheQuarantine(const QSet<QUuid> &ids);
    // Shows the final progress for the settle time, returns to idle, runs `beforeSummary`, and
    // reports the outcome when a record failed.
    QFuture<void> finishBulk(const core::QuarantineBulkOutcome &outcome, std::function<void()> beforeSummary);
    [[nodiscard]] bool mayStartBulk(const QList<core::QuarantineRecord> &chosen) const;
    [[nodiscard]] QList<core::QuarantineRecord> recordsWithIDs(const QSet<QUuid> &ids) const;
    // The records the running bulk run takes after `record`, as many as the store notes ahead.
    [[nodiscard]] QList<core::QuarantineRecord> bulkRecordsAfter(const core::QuarantineRecord &record) const;
    [[nodiscard]] QString permissionAwareMessage(const platform::Error &error, const QString &fileName) const;

    [[nodiscard]] static bool shouldAskForAccess(const platform::Error &error, const QStringList &paths);
    static void endSessions(const QList<core::FolderAccess::Session> &sessions);
    [[nodiscard]] static QList<core::FolderAccess::Session> openSessions(const QStringList &paths);

    ErrorQueue &m_errors;
    QList<core::QuarantineRecord> m_quarantine;
    core::QuarantineBulkProgress m_quarantineBulk;
    std::optional<QString> m_quarantineFolderPath;
    QSet<QUuid> m_missingQuarantineIDs;

    std::unique_ptr<core::QuarantineStore> m_store;
    core::CancelFlag m_bulkCancel;
    uint64_t m_bulkSettleNanoseconds;
    QHash<QString, core::FolderAccess::Session> m_folderSessions;
    std::function<QStringList()> m_foldersBeingScanned;
    // The data reset runs: nothing new is moved or recorded until it ends.
    bool m_isResetting = false;
    // Set from the start of a bulk run until it is back to idle, so a second request made
    // before the first progress report is still refused.
    bool m_bulkActive = false;
    QFuture<void> m_bulkRun;
    // The records of the running bulk run, in order, and where each stands.
    QList<core::QuarantineRecord> m_bulkRecords;
    QHash<QUuid, qsizetype> m_bulkPositions;
    // Looks for stored files that are gone: one stat per record, which on a slow drive with a
    // large Quarantine takes seconds, so never on the window's thread. Width 1: checks queue.
    QThreadPool m_missingCheckWorker;
    quint64 m_missingCheckGeneration = 0;
};

template <typename R>
QFuture<R> QuarantineService::withFolderAccess(const QStringList &paths, std::function<QFuture<R>()> operation)
{
    Deferred<R> done;
    auto sessions = openSessions(paths);
    operation().then(this, [this, paths, operation, sessions, done](R result) {
        endSessions(sessions);
        if (result.ok() || !shouldAskForAccess(result.error(), paths)) {
            done.finish(std::move(result));
            return;
        }
        // One more attempt, only after the user granted a folder; there is no third.
        if (!core::FolderAccess::requestRestoreAccess(paths.first())) {
            done.finish(std::move(result));
            return;
        }
        auto retrySessions = openSessions(paths);
        operation().then(this, [retrySessions, done](R second) {
            endSessions(retrySessions);
            done.finish(std::move(second));
        });
    });
    return done.future();
}

} // namespace vellomar::app
