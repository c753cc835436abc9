#include "state/AppState.h"

#include "compress/CompressionController.h"
#include "core/files/RemovalGate.h"
#include "core/quarantine/QuarantineStore.h"
#include "filerules/FileRulesController.h"
#include "platform/Preferences.h"
#include "platform/WhenFinished.h"
#include "state/CompressionBridge.h"
#include "state/DataReset.h"
#include "state/FileRulesService.h"
#include "state/HousekeepingController.h"
#include "state/ReviewPrompt.h"

#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

namespace vellomar::app {

using platform::Status;

AppState::AppState(AppEngines engines, AppStateOptions options, QObject *parent)
    : QObject(parent), m_startSection(options.startSection), m_beforeLoad(std::move(options.beforeLoad)),
      m_errors(std::make_unique<ErrorQueue>()),
      m_preferences(std::make_unique<AppPreferences>(options.preferences, *m_errors)),
      m_quarantine(std::make_unique<QuarantineService>(std::move(engines.store), *m_errors,
                                                       options.bulkSettleNanoseconds)),
      m_scanning(std::make_unique<ScanningService>(*m_quarantine, *m_preferences, *m_errors)),
      m_fileRules(std::make_unique<FileRulesService>(std::move(engines.fileRules), *m_quarantine, *m_scanning,
                                                     *m_preferences, *m_errors)),
      m_compression(std::move(engines.compression)),
      m_dataReset(std::make_unique<DataReset>(*m_scanning, *m_quarantine, *m_errors)),
      m_housekeeping(std::make_unique<HousekeepingController>())
{
    m_scanning->setCatalogueShown(showsScanCatalogue(m_selectedSection));
    connectCompression(*m_compression, *m_quarantine, *m_errors);
    connect(&ReviewPrompt::notifier(), &ReviewPrompt::saveFailed, m_errors.get(), &ErrorQueue::report);
    forwardSignals();
    // Queued, so the creator can connect to the signals before anything is published.
    QMetaObject::invokeMethod(this, &AppState::loadInitialState, Qt::QueuedConnection);
}

AppState::~AppState()
{
    // What the window asked to store is on the disk before the state is gone (at quit, the
    // process ends after it).
    platform::finishPreferenceWrites();
}

void AppState::forwardSignals()
{
    const auto forward = [this](auto *sender, auto signal, auto ownSignal) {
        connect(sender, signal, this, ownSignal);
        connect(sender, signal, this, &AppState::changed);
    };
    forward(m_errors.get(), &ErrorQueue::shownChanged, &AppState::lastErrorChanged);
    forward(m_preferences.get(), &AppPreferences::autoCleanExactChanged, &AppState::autoCleanExactChanged);
    forward(m_preferences.get(), &AppPreferences::scanSpeedChanged, &AppState::scanSpeedChanged);
    forward(m_preferences.get(), &AppPreferences::scanScopeChanged, &AppState::scanScopeChanged);
    forward(m_preferences.get(), &AppPreferences::recentScanFoldersChanged, &AppState::recentScanFoldersChanged);
    forward(m_scanning.get(), &ScanningService::libraryChanged, &AppState::libraryChanged);
    forward(m_scanning.get(), &ScanningService::exactGroupsChanged, &AppState::exactGroupsChanged);
    forward(m_scanning.get(), &ScanningService::reviewGroupsChanged, &AppState::reviewGroupsChanged);
    forward(m_scanning.get(), &ScanningService::scannedFoldersChanged, &AppState::scannedFoldersChanged);
    forward(m_scanning.get(), &ScanningService::scanProgressChanged, &AppState::scanProgressChanged);
    forward(m_scanning.get(), &ScanningService::isScanningChanged, &AppState::isScanningChanged);
    forward(m_scanning.get(), &ScanningService::indexEntryCountChanged, &AppState::indexEntryCountChanged);
    forward(m_quarantine.get(), &QuarantineService::quarantineChanged, &AppState::quarantineChanged);
    forward(m_quarantine.get(), &QuarantineService::quarantineBulkChanged, &AppState::quarantineBulkChanged);
    forward(m_quarantine.get(), &QuarantineService::quarantineFolderPathChanged, &AppState::quarantineFolderPathChanged);
    forward(m_quarantine.get(), &QuarantineService::missingQuarantineIDsChanged, &AppState::missingQuarantineIDsChanged);
    connect(m_compression.get(), &compress::CompressionController::changed, this, &AppState::changed);
    connect(&m_fileRules->controller(), &filerules::FileRulesController::changed, this, &AppState::changed);

    connect(m_scanning.get(), &ScanningService::sectionChosen, this, &AppState::setSelectedSection);
    // Released groups leave nothing to show on the screens of scan results.
    connect(m_scanning.get(), &ScanningService::catalogsDropped, this, [this] {
        if (showsScanCatalogue(m_selectedSection))
            setSelectedSection(AppSection::library);
    });
}

void AppState::setSelectedSection(AppSection section)
{
    if (m_selectedSection == section)
        return;
    m_selectedSection = section;
    m_scanning->setCatalogueShown(showsScanCatalogue(section));
    Q_EMIT selectedSectionChanged();
    Q_EMIT changed();
}

// --- start-up -------------------------------------------------------------------------------

void AppState::loadInitialState()
{
    // A permanent deletion cut off by a kill is settled first, off the GUI thread, before any
    // engine may delete again. Then a crash between a move and its manifest write is repaired
    // (on the store's worker); then what the launch runs before the load (the fixture seeds
    // of automated runs), so the manifest load below shows what it made.
    const std::shared_ptr<const core::RemovalGate> gate = m_quarantine->store().removalGate();
    // On the shared pool, which nothing here joins: the result comes back through a watcher
    // this state owns, so a state destroyed meanwhile is never called.
    platform::whenFinished(this, QtConcurrent::run([gate] { gate->recoverInterruptedSteps(); }),
                           [this] { recoverQuarantine(); });
}

void AppState::recoverQuarantine()
{
    m_quarantine->store().recoverInterruptedChangesAsync().then(this, [this](Status recovered) {
        if (!recovered.ok())
            setLastError(recovered.error().message);
        if (!m_beforeLoad)
            return loadManifestAtStart();
        m_beforeLoad(*this).then(this, [this] { loadManifestAtStart(); });
    });
}

void AppState::loadManifestAtStart()
{
    m_quarantine->loadManifest().then(this, [this](Status loaded) {
        // The file is left as it is; the rest of start-up goes on.
        if (!loaded.ok())
            setLastError(loaded.error().message);
        m_scanning->reloadScanIndex().then(this, [this] { finishInitialLoad(); });
    });
}

void AppState::finishInitialLoad()
{
    if (m_startSection)
        setSelectedSection(*m_startSection);
    m_housekeeping->start(*m_scanning, *m_quarantine);
    m_fileRules->start();
    Q_EMIT initialStateLoaded();
}

// --- forwards to services kept out of this header -------------------------------------------

QFuture<void> AppState::clearAllData() { return m_dataReset->clearAllData(); }
void AppState::setStabilityMonitor(stability::StabilityMonitorController *monitor) { m_dataReset->setStabilityMonitor(monitor); }
stability::StabilityMonitorController *AppState::stabilityMonitor() const { return m_dataReset->stabilityMonitor(); }
filerules::FileRulesController &AppState::fileRules() const { return m_fileRules->controller(); }
QFuture<void> AppState::runFileRulesPass(bool dryRun, bool automatic) { return m_fileRules->runFileRulesPass(dryRun, automatic); }
QFuture<void> AppState::runTrashPass() { return m_fileRules->runTrashPass(); }
filerules::FileDuplicateContext AppState::makeDuplicateContext() const { return m_fileRules->makeDuplicateContext(); }

} // namespace vellomar::app
