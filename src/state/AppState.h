#pragma once

#include "state/AppPreferences.h"
#include "state/AppSection.h"
#include "state/ErrorQueue.h"
#include "state/QuarantineService.h"
#include "state/ScanningService.h"
#include "core/MediaItem.h"
#include "core/QuarantineRecord.h"
#include "core/ScanProgress.h"
#include "core/ScanSettings.h"
#include "core/quarantine/QuarantineBulk.h"
#include "platform/Error.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vellomar::compress {
class CompressionController;
} // namespace vellomar::compress

namespace vellomar::core {
class QuarantineStore;
class ScanIndex;
} // namespace vellomar::core

namespace vellomar::stability {
class StabilityMonitorController;
}

namespace vellomar::filerules {
class FileRulesController;
struct FileDuplicateContext;
struct FileRulePlanItem;
} // namespace vellomar::filerules

namespace vellomar::app {

class AppState;
class DataReset;
class FileRulesService;
class HousekeepingController;

// The engines the state works with, made by the application (or a test) and owned by the
// state from then on.
struct AppEngines {
    std::unique_ptr<core::QuarantineStore> store;
    std::unique_ptr<compress::CompressionController> compression;
    std::unique_ptr<filerules::FileRulesController> fileRules;
};

// What the launch decides about the state.
struct AppStateOptions {
    AppPreferences::Options preferences;
    // How long the final progress of a bulk run stays shown.
    uint64_t bulkSettleNanoseconds = 600000000;
    // The section shown once the start-up load is done; none keeps the one chosen by then.
    std::optional<AppSection> startSection;
    // Runs after the store's repair and before the manifest is read, so the list shows what it
    // made: the fixture seeds of automated runs.
    std::function<QFuture<void>(AppState &)> beforeLoad;
};

// The state the window shows: which section is selected and the messages waiting for the
// user, over the services that do the work, which it composes and exposes:
//   preferences()        the scan choices and recent folders (AppPreferences)
//   scanning()           scans, their results and the index (ScanningService)
//   quarantineService()  the Quarantine and every action on it (QuarantineService)
//   fileRulesService()   the rules passes (FileRulesService)
// plus the Compress engine, the data reset and the housekeeping loop. Its own functions and
// properties forward to them, and each service's …Changed signal is re-emitted here under
// the same name, so screens may observe either.
//
// Threading: main thread only; the services run their file work on their own workers.
//
// Failure: operations never return an error to a screen. A failure's message is queued in
// `lastError`, which the main window shows. The asynchronous operations return a future that
// finishes on the main thread once everything is published; screens may ignore it, tests wait
// on it. Cancellation is never an error.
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

    // Takes the engines over, reads the settings now and starts the start-up load once the
    // event loop runs (`initialStateLoaded()` follows).
    AppState(AppEngines engines, AppStateOptions options, QObject *parent = nullptr);
    // Cancels a running scan and bulk run and waits for the workers.
    ~AppState() override;
    Q_DISABLE_COPY_MOVE(AppState)

    // --- the services -----------------------------------------------------------------------
    [[nodiscard]] AppPreferences &preferences() const { return *m_preferences; }
    [[nodiscard]] ScanningService &scanning() const { return *m_scanning; }
    [[nodiscard]] QuarantineService &quarantineService() const { return *m_quarantine; }
    [[nodiscard]] FileRulesService &fileRulesService() const { return *m_fileRules; }

    // --- own properties ---------------------------------------------------------------------
    [[nodiscard]] AppSection selectedSection() const { return m_selectedSection; }
    void setSelectedSection(AppSection section);
    // The oldest message the user has not dismissed. Setting a message queues it behind those
    // waiting; setting none (the user dismissed the alert) shows the next one.
    [[nodiscard]] const std::optional<QString> &lastError() const { return m_errors->shown(); }
    void setLastError(const std::optional<QString> &message) { m_errors->set(message); }

    // --- forwarded properties ---------------------------------------------------------------
    [[nodiscard]] const QList<core::MediaItem> &library() const { return m_scanning->library(); }
    [[nodiscard]] const QList<core::DuplicateGroup> &exactGroups() const { return m_scanning->exactGroups(); }
    [[nodiscard]] const QList<core::DuplicateGroup> &reviewGroups() const { return m_scanning->reviewGroups(); }
    [[nodiscard]] const QList<core::QuarantineRecord> &quarantine() const { return m_quarantine->quarantine(); }
    [[nodiscard]] const QStringList &scannedFolders() const { return m_scanning->scannedFolders(); }
    [[nodiscard]] const QStringList &recentScanFolders() const { return m_preferences->recentScanFolders(); }
    void setRecentScanFolders(const QStringList &folders) { m_preferences->setRecentScanFolders(folders); }
    [[nodiscard]] const core::ScanProgress &scanProgress() const { return m_scanning->scanProgress(); }
    [[nodiscard]] bool isScanning() const { return m_scanning->isScanning(); }
    [[nodiscard]] int indexEntryCount() const { return m_scanning->indexEntryCount(); }
    [[nodiscard]] const core::QuarantineBulkProgress &quarantineBulk() const { return m_quarantine->quarantineBulk(); }
    [[nodiscard]] const std::optional<QString> &quarantineFolderPath() const { return m_quarantine->quarantineFolderPath(); }
    [[nodiscard]] const QSet<QUuid> &missingQuarantineIDs() const { return m_quarantine->missingQuarantineIDs(); }
    [[nodiscard]] bool autoCleanExact() const { return m_preferences->autoCleanExact(); }
    void setAutoCleanExact(bool value) { m_preferences->setAutoCleanExact(value); }
    [[nodiscard]] core::ScanSpeed scanSpeed() const { return m_preferences->scanSpeed(); }
    void setScanSpeed(core::ScanSpeed speed) { m_preferences->setScanSpeed(speed); }
    [[nodiscard]] const core::ScanScope &scanScope() const { return m_preferences->scanScope(); }
    void setScanScope(const core::ScanScope &scope) { m_preferences->setScanScope(scope); }

    // --- scanning (ScanningService) -----------------------------------------------------------
    void chooseFoldersAndScan() { m_scanning->chooseFoldersAndScan(); }
    void openRecentFolder(const QString &path) { m_scanning->openRecentFolder(path); }
    QFuture<void> startScan(const QStringList &folders) { return m_scanning->startScan(folders); }
    void cancelScan() { m_scanning->cancelScan(); }
    void showScanResults(QList<core::MediaItem> library, QList<core::DuplicateGroup> exactGroups,
                         QList<core::DuplicateGroup> reviewGroups)
    {
        m_scanning->showScanResults(std::move(library), std::move(exactGroups), std::move(reviewGroups));
    }
    [[nodiscard]] int64_t exactReclaimableBytes() const { return m_scanning->exactReclaimableBytes(); }
    [[nodiscard]] int64_t reviewReclaimableBytes() const { return m_scanning->reviewReclaimableBytes(); }
    void setKeeper(const QUuid &groupID, const QUuid &keeperID, bool exact) { m_scanning->setKeeper(groupID, keeperID, exact); }
    void removeQuarantinedItems(const QSet<QUuid> &itemIDs) { m_scanning->removeQuarantinedItems(itemIDs); }
    void dropScanCatalogs(bool includingGroups) { m_scanning->dropScanCatalogs(includingGroups); }
    QFuture<int> pruneScanIndex() { return m_scanning->pruneScanIndex(); }
    QFuture<void> reloadScanIndex() { return m_scanning->reloadScanIndex(); }
    QFuture<void> clearScanIndex() { return m_scanning->clearScanIndex(); }
    [[nodiscard]] const std::shared_ptr<core::ScanIndex> &scanIndex() const { return m_scanning->scanIndex(); }

    // --- quarantine (QuarantineService) -------------------------------------------------------
    QFuture<void> quarantineItem(const core::MediaItem &item, const QString &reason,
                                 const std::optional<core::MediaItem> &keeper)
    {
        return m_quarantine->quarantineItem(item, reason, keeper);
    }
    QFuture<void> quarantineDuplicates(const core::DuplicateGroup &group) { return m_quarantine->quarantineDuplicates(group); }
    QFuture<void> restore(const core::QuarantineRecord &record) { return m_quarantine->restore(record); }
    QFuture<void> swapWithKeeper(const core::QuarantineRecord &record) { return m_quarantine->swapWithKeeper(record); }
    QFuture<void> deletePermanently(const core::QuarantineRecord &record) { return m_quarantine->deletePermanently(record); }
    QFuture<void> forgetRecords(const QSet<QUuid> &ids) { return m_quarantine->forgetRecords(ids); }
    void syncQuarantineFolderAccess() { m_quarantine->syncQuarantineFolderAccess(); }
    [[nodiscard]] QStringList quarantineScanExclusions(const QStringList &scanRoots) const
    {
        return m_quarantine->quarantineScanExclusions(scanRoots);
    }
    void refreshMissingQuarantine() { m_quarantine->refreshMissingQuarantine(); }
    template <typename R>
    QFuture<R> withFolderAccess(const QStringList &paths, std::function<QFuture<R>()> operation)
    {
        return m_quarantine->withFolderAccess<R>(paths, std::move(operation));
    }
    QFuture<void> runQuarantineBulk(core::QuarantineBulkProgress::Kind kind, const QSet<QUuid> &ids,
                                    BulkOperation operation)
    {
        return m_quarantine->runQuarantineBulk(kind, ids, std::move(operation));
    }
    [[nodiscard]] QFuture<platform::Status> restoreForBulk(const core::QuarantineRecord &record) { return m_quarantine->restoreForBulk(record); }
    [[nodiscard]] QFuture<platform::Status> deleteForBulk(const core::QuarantineRecord &record) { return m_quarantine->deleteForBulk(record); }
    void cancelQuarantineBulk() { m_quarantine->cancelQuarantineBulk(); }
    QFuture<void> moveQuarantinedFiles(const QSet<QUuid> &ids, const QString &destinationFolder)
    {
        return m_quarantine->moveQuarantinedFiles(ids, destinationFolder);
    }
    QFuture<void> emptyQuarantine(const QSet<QUuid> &confirmedIDs) { return m_quarantine->emptyQuarantine(confirmedIDs); }
    QFuture<void> emptyQuarantine() { return m_quarantine->emptyQuarantine(); }
    [[nodiscard]] QString quarantineFolderDisplayPath() const { return m_quarantine->quarantineFolderDisplayPath(); }
    QFuture<void> setQuarantineFolder(const std::optional<QString> &folderPath) { return m_quarantine->setQuarantineFolder(folderPath); }
    [[nodiscard]] core::QuarantineStore &quarantineStore() const { return m_quarantine->store(); }

    // --- data reset (DataReset) ---------------------------------------------------------------
    QFuture<void> clearAllData();
    void setStabilityMonitor(stability::StabilityMonitorController *monitor);
    [[nodiscard]] stability::StabilityMonitorController *stabilityMonitor() const;

    // --- compression ----------------------------------------------------------------------------
    // The one Compress engine of the process.
    [[nodiscard]] compress::CompressionController &compression() const { return *m_compression; }
    [[nodiscard]] QFuture<platform::Status> quarantineCompressedOriginal(const QString &path, core::MediaKind kind,
                                                                         int64_t byteSize, const QString &reason,
                                                                         const platform::FileIdentity &seen)
    {
        return m_quarantine->quarantineCompressedOriginal(path, kind, byteSize, reason, seen);
    }
    // The engine's error closure: shows the message as lastError.
    void showCompressionError(const QString &message) { m_errors->report(message); }

    // --- file rules (FileRulesService) --------------------------------------------------------
    // The one rules controller of the process, never replaced; the File screen observes it.
    [[nodiscard]] filerules::FileRulesController &fileRules() const;
    QFuture<void> runFileRulesPass(bool dryRun, bool automatic);
    QFuture<void> runTrashPass();
    [[nodiscard]] filerules::FileDuplicateContext makeDuplicateContext() const;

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
    // Fires after any published property changed, and after the Compress engine's and the
    // rules controller's changes. For tests and tools; a screen follows the signals of what
    // it shows.
    void changed();
    // The start-up load is done (manifest, index count, section jump, housekeeping).
    void initialStateLoaded();

private:
    void forwardSignals();
    void loadInitialState();
    void recoverQuarantine();
    void loadManifestAtStart();
    void finishInitialLoad();

    AppSection m_selectedSection = AppSection::library;
    std::optional<AppSection> m_startSection;
    std::function<QFuture<void>(AppState &)> m_beforeLoad;
    // Declared in the order they depend on one another; they go in the reverse order, each
    // service stopping its own workers, the store last.
    std::unique_ptr<ErrorQueue> m_errors;
    std::unique_ptr<AppPreferences> m_preferences;
    std::unique_ptr<QuarantineService> m_quarantine;
    std::unique_ptr<ScanningService> m_scanning;
    std::unique_ptr<FileRulesService> m_fileRules;
    // Its placement worker may still be placing a file through the store when it goes.
    std::unique_ptr<compress::CompressionController> m_compression;
    std::unique_ptr<DataReset> m_dataReset;
    std::unique_ptr<HousekeepingController> m_housekeeping;
};

} // namespace vellomar::app
