#include "state/AppState.h"

#include "state/HousekeepingController.h"
#include "state/SupportFiles.h"
#include "state/UITestSeeds.h"
#include "filerules/FileRulesController.h"
#include "automation/LaunchArgumentReaders.h"
#include "compress/CompressionController.h"
#include "core/quarantine/FolderChoosers.h"
#include "core/quarantine/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "core/scan/KeeperRanking.h"
#include "core/scan/MediaScanner.h"
#include "core/scan/ScanIndex.h"
#include "platform/AutomationPolicy.h"
#include "platform/FileOps.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"
#include "platform/PublishValue.h"

#include <QDate>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>

namespace vellomar::app {

using core::QuarantineBulkProgress;
using core::QuarantineRecord;
using platform::Status;

namespace {

const QString kAutoCleanExactKey = QStringLiteral("autoCleanExact");
const QString kScanSpeedKey = QStringLiteral("scanSpeed");
const QString kScanScopeKey = QStringLiteral("scanScope");

} // namespace

// --- construction ---------------------------------------------------------------------------


AppState::AppState(std::unique_ptr<core::QuarantineStore> store, std::optional<uint64_t> bulkSettleNanoseconds,
                   QObject *parent)
    : QObject(parent), m_store(std::move(store))
{
    m_missingCheckWorker.setMaxThreadCount(1);
    m_recentScanFolders = core::recentScanFolderPaths();
    m_index = std::make_shared<core::ScanIndex>();
    m_scanner = std::make_unique<core::MediaScanner>(m_index);
    m_quarantineBulkSettleNanoseconds = bulkSettleNanoseconds
        ? *bulkSettleNanoseconds
        : (platform::hasLaunchArgument(QStringLiteral("--uitesting-fast")) ? 0 : 600000000);
    readSettings();
    installCompression();
    m_housekeeping = std::make_unique<HousekeepingController>();
    makeFileRulesController();
    // Queued, so the creator can connect to the signals before anything is published.
    QMetaObject::invokeMethod(this, &AppState::loadInitialState, Qt::QueuedConnection);
}

AppState::~AppState()
{
    m_cancelFlag.set(true);
    m_quarantineBulkCancel.set(true);
    m_housekeeping.reset();
    // The engine waits for its worker; it may still be placing a file through the store.
    m_compression.reset();
    // A rules move or Trash removal still running goes through the store's gate.
    m_fileRules->runner().stop();
    // The scanner waits for its scan; its progress reports are queued to this object, which
    // still exists until the end of this destructor. The store outlives nothing that uses it.
    m_scanner.reset();
    m_store.reset();
    for (const auto &session : std::as_const(m_quarantineFolderSessions))
        session->end();
}

void AppState::readSettings()
{
    auto defaults = platform::openAppUserDefaults();
    // The one value written at first start, so the stored setting and the switch agree.
    if (!defaults->contains(kAutoCleanExactKey)) {
        defaults->setValue(kAutoCleanExactKey, true);
        defaults->sync();
    }
    m_autoCleanExact = defaults->value(kAutoCleanExactKey).toBool();
    if (platform::hasLaunchArgument(QStringLiteral("--uitesting-no-auto-clean")))
        m_autoCleanExact = false;

    const auto speed = core::scanSpeedFromRawValue(defaults->value(kScanSpeedKey).toString());
    m_scanSpeed = speed ? *speed
                        : (platform::isAutomatedRun() ? core::ScanSpeed::fast
                                                                                       : core::ScanSpeed::balanced);

    m_scanScope = core::ScanScope{};
    if (const auto json = platform::readJsonPreference(*defaults, kScanScopeKey))
        if (const auto scope = core::ScanScope::fromJson(*json))
            m_scanScope = *scope;

    m_quarantineFolderPath = core::QuarantineStore::configuredFolderPath();
}

void AppState::loadInitialState()
{
    // A crash between a move and its manifest write is repaired first (on the store's worker);
    // then the fixture seeds of automated runs, so the manifest load below shows what they made.
    m_store->recoverInterruptedChangesAsync().then(this, [this](Status recovered) {
        if (!recovered.ok())
            setLastError(recovered.error().message);
        UITestSeeds(*this).seedUITestFixtures().then(this, [this] { loadManifestAtStart(); });
    });
}

void AppState::loadManifestAtStart()
{
    m_store->readManifestAsync().then(this, [this](platform::Result<QList<QuarantineRecord>> manifest) {
        if (manifest.ok()) {
            publishQuarantine(manifest.value());
            syncQuarantineFolderAccess();
            refreshMissingQuarantine();
        } else {
            // The file is left as it is; the rest of start-up goes on.
            setLastError(manifest.error().message);
        }
        reloadScanIndex().then(this, [this] { finishInitialLoad(); });
    });
}

void AppState::finishInitialLoad()
{
    if (const auto goTo = automation::uiTestGotoSection())
        if (const auto section = appSectionFromRawValue(*goTo))
            setSelectedSection(*section);
    m_housekeeping->start(this);
    m_fileRules->start();
    Q_EMIT initialStateLoaded();
}

// --- properties -----------------------------------------------------------------------------


void AppState::setSelectedSection(AppSection section) { VELLOMAR_PUBLISH(m_selectedSection, section, selectedSectionChanged); }
void AppState::setRecentScanFolders(const QStringList &folders) { VELLOMAR_PUBLISH(m_recentScanFolders, folders, recentScanFoldersChanged); }
void AppState::setLastError(const std::optional<QString> &message) { VELLOMAR_PUBLISH(m_lastError, message, lastErrorChanged); }
void AppState::publishLibrary(QList<core::MediaItem> items)
{
    if (!m_library.assign(std::move(items)))
        return;
    Q_EMIT libraryChanged();
    Q_EMIT changed();
}

void AppState::publishExactGroups(QList<core::DuplicateGroup> groups)
{
    if (!m_exactGroups.assign(std::move(groups)))
        return;
    Q_EMIT exactGroupsChanged();
    Q_EMIT changed();
}

void AppState::publishReviewGroups(QList<core::DuplicateGroup> groups)
{
    if (!m_reviewGroups.assign(std::move(groups)))
        return;
    Q_EMIT reviewGroupsChanged();
    Q_EMIT changed();
}
void AppState::publishQuarantine(QList<QuarantineRecord> records) { VELLOMAR_PUBLISH(m_quarantine, records, quarantineChanged); }
void AppState::publishScannedFolders(QStringList folders) { VELLOMAR_PUBLISH(m_scannedFolders, folders, scannedFoldersChanged); }
void AppState::publishScanProgress(const core::ScanProgress &progress) { VELLOMAR_PUBLISH(m_scanProgress, progress, scanProgressChanged); }
void AppState::publishIsScanning(bool value) { VELLOMAR_PUBLISH(m_isScanning, value, isScanningChanged); }
void AppState::publishIndexEntryCount(int count) { VELLOMAR_PUBLISH(m_indexEntryCount, count, indexEntryCountChanged); }
void AppState::publishQuarantineBulk(const QuarantineBulkProgress &progress) { VELLOMAR_PUBLISH(m_quarantineBulk, progress, quarantineBulkChanged); }
void AppState::publishQuarantineFolderPath(const std::optional<QString> &path) { VELLOMAR_PUBLISH(m_quarantineFolderPath, path, quarantineFolderPathChanged); }
void AppState::publishMissingQuarantineIDs(QSet<QUuid> ids) { VELLOMAR_PUBLISH(m_missingQuarantineIDs, ids, missingQuarantineIDsChanged); }


void AppState::publishScanPhase(core::ScanProgress::Phase phase)
{
    core::ScanProgress progress = m_scanProgress;
    progress.phase = phase;
    publishScanProgress(progress);
}

void AppState::setAutoCleanExact(bool value)
{
    if (m_autoCleanExact == value)
        return;
    m_autoCleanExact = value;
    auto defaults = platform::openAppUserDefaults();
    defaults->setValue(kAutoCleanExactKey, value);
    defaults->sync();
    Q_EMIT autoCleanExactChanged();
    Q_EMIT changed();
}

void AppState::setScanSpeed(core::ScanSpeed speed)
{
    if (m_scanSpeed == speed)
        return;
    m_scanSpeed = speed;
    auto defaults = platform::openAppUserDefaults();
    defaults->setValue(kScanSpeedKey, core::rawValue(speed));
    defaults->sync();
    Q_EMIT scanSpeedChanged();
    Q_EMIT changed();
}

void AppState::setScanScope(const core::ScanScope &scope)
{
    if (m_scanScope == scope)
        return;
    m_scanScope = scope;
    auto defaults = platform::openAppUserDefaults();
    platform::writeJsonPreference(*defaults, kScanScopeKey, scope.toJson());
    defaults->sync();
    Q_EMIT scanScopeChanged();
    Q_EMIT changed();
}

} // namespace vellomar::app
