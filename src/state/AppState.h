#pragma once

#include "state/ScanCatalogs.h"
#include "state/AppSection.h"
#include "state/Deferred.h"
#include "core/MediaItem.h"
#include "core/QuarantineRecord.h"
#include "core/ScanProgress.h"
#include "core/ScanSettings.h"
#include "core/quarantine/FolderAccess.h"
#include "core/quarantine/QuarantineBulk.h"
#include "platform/Error.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vellomar::compress {
class CompressionController;
} // namespace vellomar::compress

namespace vellomar::core {
class MediaScanner;
class QuarantineStore;
class ScanIndex;
struct ScanOutcome;
} // namespace vellomar::core

namespace vellomar::stability {
class StabilityMonitorController;
}

namespace vellomar::filerules {
class FileRulesController;
struct FileDuplicateContext;
struct FileRulePlanItem;
struct FileRuleApplyOutcome;
struct FileRulesTrustSettings;
struct TrashEmptyResult;
} // namespace vellomar::filerules

namespace vellomar::app {

class HousekeepingController;

// The one central state of the application: everything the screens show about scans,
// duplicate groups, the Quarantine and the scan settings, and every action on it.
//
// Threading: main thread only. Every property is read and written there and every operation
// starts there; file work runs on the Quarantine store's worker, scans on the scanner's
// worker, index work on the index's worker, and results are published back here.
// Each published property has a getter, a setter where screens may assign it, and a
// …Changed signal; `changed()` fires after any of them changes.
//
// Ownership: owns the scanner (with its index), the Quarantine store, the two cancel flags,
// the housekeeping loop, the compression engine and the file-rules controller, whose changes it
// forwards as `changed()`.
//
// Failure: operations never return an error to a screen. They publish their outcome and put a
// failure's message into `lastError`, which the main window shows. The asynchronous ones
// return a future that finishes on the main thread once everything is published; screens may
// ignore it, tests wait on it. Cancellation is never an error.
class AppState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(vellomar::app::AppSection selectedSection READ selectedSection WRITE setSelectedSection NOTIFY selectedSectionChanged)
    Q_PROPERTY(QList<vellomar::core::MediaItem> library READ library NOTIFY libraryChanged)
    Q_PROPERTY(QList<vellomar::core::DuplicateGroup> exactGroups READ exactGroups NOTIFY exactGroupsChanged)
    Q_PROPERTY(QList<vellomar::core::DuplicateGroup> reviewGroups READ reviewGroups NOTIFY reviewGroupsChanged)
    Q_PROPERTY(QList<vellomar::core::QuarantineRecord> quarantine READ quarantine NOTIFY quarantineChanged)
    Q_PROPERTY(QStringList scannedFolders READ scannedFolders NOTIFY scannedFoldersChanged)
    Q_PROPERTY(QStringList recentScanFolders READ recentScanFolders WRITE setRecentScanFolders NOTIFY recentScanFoldersChanged)
    Q_PROPERTY(vellomar::core::ScanProgress scanProgress READ scanProgress NOTIFY scanProgressChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(int indexEntryCount READ indexEntryCount NOTIFY indexEntryCountChanged)
    Q_PROPERTY(vellomar::core::QuarantineBulkProgress quarantineBulk READ quarantineBulk NOTIFY quarantineBulkChanged)
    Q_PROPERTY(std::optional<QString> quarantineFolderPath READ quarantineFolderPath NOTIFY quarantineFolderPathChanged)
    Q_PROPERTY(QSet<QUuid> missingQuarantineIDs READ missingQuarantineIDs NOTIFY missingQuarantineIDsChanged)
    Q_PROPERTY(bool autoCleanExact READ autoCleanExact WRITE setAutoCleanExact NOTIFY autoCleanExactChanged)
    Q_PROPERTY(vellomar::core::ScanSpeed scanSpeed READ scanSpeed WRITE setScanSpeed NOTIFY scanSpeedChanged)
    Q_PROPERTY(vellomar::core::ScanScope scanScope READ scanScope WRITE setScanScope NOTIFY scanScopeChanged)

public:
    using BulkOperation = core::QuarantineBulkOperation;

    // `store`: the Quarantine store the state owns from now on. `bulkSettleNanoseconds`: how
    // long the final progress of a bulk run stays shown; none gives 0.6 s, or 0 under
    // "--uitesting-fast". Reads the settings now and starts the start-up load once the event
    // loop runs (`initialStateLoaded()` follows).
    explicit AppState(std::unique_ptr<core::QuarantineStore> store,
                      std::optional<uint64_t> bulkSettleNanoseconds = std::nullopt, QObject *parent = nullptr);
    // Cancels a running scan and bulk run and waits for the workers.
    ~AppState() override;
    Q_DISABLE_COPY_MOVE(AppState)

    // --- published properties -------------------------------------------------------
    [[nodiscard]] AppSection selectedSection() const { return m_selectedSection; }
    void setSelectedSection(AppSection section);

    [[nodiscard]] const QList<core::MediaItem> &library() const { return m_library.items(); }
    [[nodiscard]] const QList<core::DuplicateGroup> &exactGroups() const { return m_exactGroups.groups(); }
    [[nodiscard]] const QList<core::DuplicateGroup> &reviewGroups() const { return m_reviewGroups.groups(); }
    [[nodiscard]] const QList<core::QuarantineRecord> &quarantine() const { return m_quarantine; }
    [[nodiscard]] const QStringList &scannedFolders() const { return m_scannedFolders; }
    [[nodiscard]] const QStringList &recentScanFolders() const { return m_recentScanFolders; }
    void setRecentScanFolders(const QStringList &folders);
    [[nodiscard]] const core::ScanProgress &scanProgress() const { return m_scanProgress; }
    [[nodiscard]] bool isScanning() const { return m_isScanning; }
    [[nodiscard]] const std::optional<QString> &lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString> &message);
    [[nodiscard]] int indexEntryCount() const { return m_indexEntryCount; }
    [[nodiscard]] const core::QuarantineBulkProgress &quarantineBulk() const { return m_quarantineBulk; }
    [[nodiscard]] const std::optional<QString> &quarantineFolderPath() const { return m_quarantineFolderPath; }
    [[nodiscard]] const QSet<QUuid> &missingQuarantineIDs() const { return m_missingQuarantineIDs; }

    // The three scan settings store every change at once in the preferences.
    [[nodiscard]] bool autoCleanExact() const { return m_autoCleanExact; }
    void setAutoCleanExact(bool value);
    [[nodiscard]] core::ScanSpeed scanSpeed() const { return m_scanSpeed; }
    void setScanSpeed(core::ScanSpeed speed);
    [[nodiscard]] const core::ScanScope &scanScope() const { return m_scanScope; }
    void setScanScope(const core::ScanScope &scope);

    // --- scan flow --------------------------------------------------------------------
    // Asks for folders (prompt "Scan") and scans them; a closed chooser does nothing.
    void chooseFoldersAndScan();
    // Scans a folder of the "Open Recent" menu, or reports and forgets one that is gone.
    void openRecentFolder(const QString &path);
    // Starts a scan unless one runs; the returned future finishes when the scan, its
    // auto-clean and the section choice are done (at once when it was ignored).
    QFuture<void> startScan(const QStringList &folders);
    // Asks the running scan, or its auto-clean, to stop; nothing further is moved.
    void cancelScan();
    // Publishes results made without a scan (the benchmarks' generated libraries) as a
    // finished scan publishes them; nothing is auto-cleaned and the section stays.
    void showScanResults(QList<core::MediaItem> library, QList<core::DuplicateGroup> exactGroups,
                         QList<core::DuplicateGroup> reviewGroups);
    [[nodiscard]] int64_t exactReclaimableBytes() const;
    [[nodiscard]] int64_t reviewReclaimableBytes() const;

    // --- quarantine actions -----------------------------------------------------------
    // Moves one scanned item into the Quarantine (source duplicates). `keeper` is the copy
    // that stays, as the scan saw it (from the group the screen shows): the move is refused
    // if it changed since.
    QFuture<void> quarantineItem(const core::MediaItem &item, const QString &reason,
                                 const std::optional<core::MediaItem> &keeper);
    // Moves the extra copies of a group into the Quarantine, keeping its keeper.
    QFuture<void> quarantineDuplicates(const core::DuplicateGroup &group);
    // Makes `keeperID` the keeper of the group in exactGroups (exact) or reviewGroups; an id
    // that is not a member of that group is ignored.
    void setKeeper(const QUuid &groupID, const QUuid &keeperID, bool exact);
    // Drops items from library and both group lists, re-ranking keepers that left.
    void removeQuarantinedItems(const QSet<QUuid> &itemIDs);
    QFuture<void> restore(const core::QuarantineRecord &record);
    QFuture<void> swapWithKeeper(const core::QuarantineRecord &record);
    QFuture<void> deletePermanently(const core::QuarantineRecord &record);
    // Drops records from the manifest and the lists without touching any file.
    QFuture<void> forgetRecords(const QSet<QUuid> &ids);
    // Keeps one access session open on every folder that holds quarantined files.
    void syncQuarantineFolderAccess();
    // What a scan of `scanRoots` leaves out: every quarantine folder, except one that is a
    // scanned folder, holds one or is the home folder (leaving it out would hide every user
    // file), for which the recorded files and the store's own files stay out instead.
    [[nodiscard]] QStringList quarantineScanExclusions(const QStringList &scanRoots) const;
    // Recomputes missingQuarantineIDs from the disk, on m_missingCheckWorker; only the newest
    // check publishes.
    void refreshMissingQuarantine();

    // Runs `operation` with access opened to `paths`. On a permission failure (and not
    // under "--uitesting") the "Allow Access" panel is shown once for the first path; when
    // the user grants a folder the operation runs one more time. `R` is Result<T> or Status.
    template <typename R>
    QFuture<R> withFolderAccess(const QStringList &paths, std::function<QFuture<R>()> operation);

    // --- bulk operations, quarantine folder, data reset ---------------------------------
    // Applies `operation` to the records of `quarantine` whose id is in `ids`, one by one,
    // publishing quarantineBulk. Ignored when none is chosen or another bulk run is going.
    QFuture<void> runQuarantineBulk(core::QuarantineBulkProgress::Kind kind, const QSet<QUuid> &ids,
                                    BulkOperation operation);
    // The per-record operations of bulk restore and bulk delete; they publish nothing.
    [[nodiscard]] QFuture<platform::Status> restoreForBulk(const core::QuarantineRecord &record);
    [[nodiscard]] QFuture<platform::Status> deleteForBulk(const core::QuarantineRecord &record);
    // Asks the running bulk run to stop before its next record.
    void cancelQuarantineBulk();
    // Moves the files of the chosen records to another folder, as a bulk run.
    QFuture<void> moveQuarantinedFiles(const QSet<QUuid> &ids, const QString &destinationFolder);
    // Deletes for good the records the user confirmed (their ids when the question was
    // answered); a record that arrived meanwhile stays, with its file.
    QFuture<void> emptyQuarantine(const QSet<QUuid> &confirmedIDs);
    // The same for every record listed now.
    QFuture<void> emptyQuarantine();
    [[nodiscard]] QString quarantineFolderDisplayPath() const;
    // None: new quarantines go to the application's own folder.
    QFuture<void> setQuarantineFolder(const std::optional<QString> &folderPath);
    // Drops index entries of files that are gone; returns how many.
    QFuture<int> pruneScanIndex();
    // Loads the index file again and publishes its entry count.
    QFuture<void> reloadScanIndex();
    // Empties the index and removes its file (errors ignored), then publishes 0 entries.
    QFuture<void> clearScanIndex();
    // Releases the scan results: the library, and with `includingGroups` the groups too.
    void dropScanCatalogs(bool includingGroups);
    // Cancels running work, lets it end, stops the stability monitor (without quitting),
    // then erases the Quarantine, the index and the stored stability history and disk
    // analysis.
    QFuture<void> clearAllData();
    // The monitor the data reset stops; owned by the application object. None: no monitor.
    void setStabilityMonitor(stability::StabilityMonitorController *monitor);
    [[nodiscard]] stability::StabilityMonitorController *stabilityMonitor() const;

    // --- compression bridge --------------------------------------------------------------
    // The one Compress engine of the process.
    [[nodiscard]] compress::CompressionController &compression() const { return *m_compression; }
    // The engine's way into the Quarantine: moves an original into the store (source
    // compressed, no kept copy) inside a folder-access grant, appends its record and keeps
    // the quarantine folders open. The future finishes with the store's outcome; on failure
    // nothing is recorded or published.
    // `seen` is the original as the engine read it; the store refuses any other version.
    [[nodiscard]] QFuture<platform::Status> quarantineCompressedOriginal(const QString &path, core::MediaKind kind,
                                                                         int64_t byteSize, const QString &reason,
                                                                         const platform::FileIdentity &seen);
    // The engine's error closure: shows the message as lastError.
    void showCompressionError(const QString &message);

    // --- file rules ----------------------------------------------------------------------
    // The one rules controller of the process, never replaced; the File screen observes it.
    [[nodiscard]] filerules::FileRulesController &fileRules() const { return *m_fileRules; }
    // One rules pass: plans the active folders into the preview, then, unless it is a dry run
    // (asked for, or forced by the trust settings) or the plan is empty, applies it, quarantines
    // and sends to Review what the rules ask, logs what changed and sets the notice. An
    // automatic pass does nothing while watching is off or another pass runs. The planning and
    // the moves run on the rules' worker; the future ends when the notice is set.
    QFuture<void> runFileRulesPass(bool dryRun, bool automatic);
    // One Trash auto-empty pass, when the trust settings turn it on, on the rules' worker.
    QFuture<void> runTrashPass();
    // Shows the file with the file it was matched against as a Review group. False, and
    // nothing shown, when that adds no group: no match file, or the file is in Review already.
    bool sendToReview(const filerules::FileRulePlanItem &item);
    // What the duplicate conditions of rules know from the last library scan.
    [[nodiscard]] filerules::FileDuplicateContext makeDuplicateContext() const;

    [[nodiscard]] core::QuarantineStore &quarantineStore() const { return *m_store; }
    [[nodiscard]] const std::shared_ptr<core::ScanIndex> &scanIndex() const { return m_index; }

Q_SIGNALS:
    void selectedSectionChanged();
    void libraryChanged();
    void exactGroupsChanged();
    void reviewGroupsChanged();
    void quarantineChanged();
    void scannedFoldersChanged();
    void recentScanFoldersChanged();
    void scanProgressChanged();
    void isScanningChanged();
    void lastErrorChanged();
    void indexEntryCountChanged();
    void quarantineBulkChanged();
    void quarantineFolderPathChanged();
    void missingQuarantineIDsChanged();
    void autoCleanExactChanged();
    void scanSpeedChanged();
    void scanScopeChanged();
    // Fires after any published property changed.
    void changed();
    // The start-up load is done (manifest, index count, section jump, housekeeping).
    void initialStateLoaded();

private:
    // The fixture seeds of automated runs publish the list they made.
    friend class UITestSeeds;

    void readSettings();
    void installCompression();
    void loadInitialState();
    void loadManifestAtStart();
    void finishInitialLoad();
    void makeFileRulesController();
    // Moves the rule items into the Quarantine one at a time; the future gives the original
    // paths of those that moved (a failure is put into lastError).
    void applyPlannedPass(const QList<filerules::FileRulePlanItem> &plan, quint64 generation, bool dryRun,
                          bool automatic, Deferred<void> done);
    void finishAppliedPass(filerules::FileRuleApplyOutcome outcome, Deferred<void> done);
    void publishTrashPass(const filerules::FileRulesTrustSettings &trust, const filerules::TrashEmptyResult &result);
    QFuture<QSet<QString>> quarantineRuleItems(const QList<filerules::FileRulePlanItem> &items);
    // A file restored from a rule's quarantine is left alone by that rule until it changes.
    void noteRestoredFromQuarantine(const core::QuarantineRecord &record);

    // Setters of the properties screens do not assign.
    void publishLibrary(QList<core::MediaItem> items);
    void publishExactGroups(QList<core::DuplicateGroup> groups);
    void publishReviewGroups(QList<core::DuplicateGroup> groups);
    void publishQuarantine(QList<core::QuarantineRecord> records);
    void publishScannedFolders(QStringList folders);
    void publishScanProgress(const core::ScanProgress &progress);
    void publishScanPhase(core::ScanProgress::Phase phase);
    void publishIsScanning(bool value);
    void publishIndexEntryCount(int count);
    void publishQuarantineBulk(const core::QuarantineBulkProgress &progress);
    void publishQuarantineFolderPath(const std::optional<QString> &path);
    void publishMissingQuarantineIDs(QSet<QUuid> ids);
    void removeRecordsFromQuarantine(const QSet<QUuid> &ids);
    // After records left the store for good: drops them from the list and the missing set,
    // and closes access to folders that no longer hold quarantined files.
    void dropRecordsThatLeftTheQuarantine(const QSet<QUuid> &ids);

    void finishScan(const core::ScanOutcome &outcome, Deferred<void> done);
    QFuture<void> autoCleanExactGroups(QList<core::DuplicateGroup> groups, qsizetype next);
    void chooseSectionAfterScan();
    // Quarantines items one record at a time: each move is followed by its manifest write,
    // and a retry after the access panel carries on with the items not yet moved. Stops
    // before the next item when `cancel` is set. Right before each move, the item and the
    // keeper must still be the files the scan saw; a move that fails this is refused with a
    // message and its item stays in its group for a rescan.
    QFuture<void> quarantineMediaItems(const QList<core::MediaItem> &items, const QString &reason,
                                       const std::optional<core::MediaItem> &keeper,
                                       const QStringList &accessPaths, const core::CancelFlag *cancel);
    // Shows the final progress for the settle time, returns to idle, runs `beforeSummary`, and
    // reports the outcome when a record failed.
    QFuture<void> finishBulk(const core::QuarantineBulkOutcome &outcome, std::function<void()> beforeSummary);
    [[nodiscard]] QList<core::QuarantineRecord> recordsWithIDs(const QSet<QUuid> &ids) const;
    [[nodiscard]] QString permissionAwareMessage(const platform::Error &error, const QString &fileName) const;

    [[nodiscard]] static bool shouldAskForAccess(const platform::Error &error, const QStringList &paths);
    static void endSessions(const QList<core::FolderAccess::Session> &sessions);
    [[nodiscard]] static QList<core::FolderAccess::Session> openSessions(const QStringList &paths);

    AppSection m_selectedSection = AppSection::library;
    LibraryCatalog m_library;
    GroupCatalog m_exactGroups;
    GroupCatalog m_reviewGroups;
    QList<core::QuarantineRecord> m_quarantine;
    QStringList m_scannedFolders;
    QStringList m_recentScanFolders;
    core::ScanProgress m_scanProgress;
    bool m_isScanning = false;
    std::optional<QString> m_lastError;
    int m_indexEntryCount = 0;
    core::QuarantineBulkProgress m_quarantineBulk;
    std::optional<QString> m_quarantineFolderPath;
    QSet<QUuid> m_missingQuarantineIDs;
    bool m_autoCleanExact = true;
    core::ScanSpeed m_scanSpeed = core::ScanSpeed::balanced;
    core::ScanScope m_scanScope;

    std::unique_ptr<core::QuarantineStore> m_store;
    std::shared_ptr<core::ScanIndex> m_index;
    std::unique_ptr<core::MediaScanner> m_scanner;
    core::CancelFlag m_cancelFlag;
    core::CancelFlag m_quarantineBulkCancel;
    uint64_t m_quarantineBulkSettleNanoseconds = 600000000;
    QHash<QString, core::FolderAccess::Session> m_quarantineFolderSessions;
    std::unique_ptr<HousekeepingController> m_housekeeping;
    std::unique_ptr<filerules::FileRulesController> m_fileRules;
    QPointer<stability::StabilityMonitorController> m_stabilityMonitor;
    std::unique_ptr<compress::CompressionController> m_compression;

    // Work that the data reset must see end before it erases anything.
    QFuture<void> m_scanRun;
    // The folders of the scan that runs now (its exclusions were fixed when it began).
    QStringList m_scanRoots;
    QFuture<void> m_bulkRun;
    QFuture<void> m_clearRun;
    bool m_isClearingData = false;
    // Set from the start of a bulk run until it is back to idle, so a second request made
    // before the first progress report is still refused.
    bool m_bulkActive = false;
    // The records of the running bulk run, in order, and where each stands.
    QList<core::QuarantineRecord> m_bulkRecords;
    QHash<QUuid, qsizetype> m_bulkPositions;
    // Tells progress reports of an earlier scan from those of the running one.
    quint64 m_scanGeneration = 0;
    // Looks for stored files that are gone: one stat per record, which on a slow drive with a
    // large Quarantine takes seconds, so never on the window's thread. Width 1: checks queue.
    QThreadPool m_missingCheckWorker;
    quint64 m_missingCheckGeneration = 0;
};

template <typename R>
QFuture<R> AppState::withFolderAccess(const QStringList &paths, std::function<QFuture<R>()> operation)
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
