#include "app/VellomarApp.h"

#include "filerules/FileRulesController.h"

#include "app/AppWorkers.h"
#include "app/LegalGateDecision.h"
#include "app/MainWindow.h"
#include "app/MainWindowShell.h"
#include "automation/AutomatedLaunch.h"
#include "compress/CompressionController.h"
#include "core/files/QFileDialogFolderPanelPresenter.h"
#include "core/quarantine/QuarantineStore.h"
#include "notifications/NotificationPermissionMonitor.h"
#include "platform/AutomationPolicy.h"
#include "platform/LaunchArguments.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "platform/RunningApplications.h"
#include "settings/updates/AppVersion.h"
#include "settings/updates/DirectFeedUpdater.h"
#include "settings/updates/UpdateCoordinator.h"
#include "stability/SleepWakeSource.h"
#include "stability/StabilityMonitorController.h"
#include "stability/screens/TrayStatusItemPresenter.h"
#include "state/AppState.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace vellomar::app {

namespace {

// The engines of the process are made here, with what this run's launch asks of them, and
// owned by the state from then on.
std::unique_ptr<AppState> makeState()
{
    AppEngines engines;
    engines.store = std::make_unique<core::QuarantineStore>();
    engines.compression = std::make_unique<compress::CompressionController>();
    engines.fileRules = std::make_unique<filerules::FileRulesController>(filerules::FileRulePaths::current(),
                                                                          automation::fileRulesOptions());
    return std::make_unique<AppState>(std::move(engines), automation::appStateOptions());
}

} // namespace

// The gate decision comes first: under "--uitesting" it rewrites the acceptance, and the
// state's start-up load must see the run's preferences as they will stay.
VellomarApp::VellomarApp()
    : m_initialHasAcceptedLegal(decideHasAcceptedLegal()),
      m_state(makeState()),
      m_notificationCenter(std::make_unique<platform::DBusNotificationCenter>()),
      m_notificationMonitor(std::make_unique<notifications::NotificationPermissionMonitor>(*m_notificationCenter)),
      m_updater(std::make_unique<settings::DirectFeedUpdater>(settings::DirectFeedUpdater::Options{
          .currentBuild = settings::appVersion().build.toLongLong(), .automatedRun = platform::isAutomatedRun()})),
      m_updates(std::make_unique<settings::UpdateCoordinator>(*m_updater)),
      m_workers(std::make_unique<AppWorkers>()),
      m_window(std::make_unique<MainWindow>(*m_state, m_initialHasAcceptedLegal,
                                            AppServices{m_updates.get(), m_notificationMonitor.get(), m_workers.get()})),
      m_folderPanels(std::make_unique<core::QFileDialogFolderPanelPresenter>(m_window.get())),
      m_runningApplications(platform::makeRunningApplications()),
      m_loginItem(std::make_unique<platform::LoginItem>()),
      m_tray(std::make_unique<stability::TrayStatusItemPresenter>()),
      m_shell(std::make_unique<MainWindowShell>(*m_window)),
      m_sleepWake(std::make_unique<stability::LogindSleepWakeSource>()),
      m_stabilityMonitor(std::make_unique<stability::StabilityMonitorController>(
          stability::StabilityMonitorController::Environment::system(m_runningApplications.get()),
          stability::StabilityMonitorController::Collaborators{m_loginItem.get(), m_tray.get(), m_shell.get(),
                                                               m_sleepWake.get()}))
{
    // Folder choosers ("Scan Folders…", Settings) open their panels over the window.
    core::setFolderPanelPresenter(m_folderPanels.get());
    // The rules note their wish to reopen at login at once, so the monitor never removes the
    // entry they still want; their notifications go to the desktop's server.
    m_state->fileRules().setLoginItem(m_loginItem.get());
    m_state->fileRules().setNotificationCenter(m_notificationCenter.get());
    m_state->setStabilityMonitor(m_stabilityMonitor.get());
}

// The panels go first, then the window, then the state it shows.
VellomarApp::~VellomarApp()
{
    // The monitor before the tray, shell and window it uses.
    m_state->setStabilityMonitor(nullptr);
    m_state->fileRules().setLoginItem(nullptr);
    m_state->fileRules().setNotificationCenter(nullptr);
    m_stabilityMonitor.reset();
    core::setFolderPanelPresenter(nullptr);
    m_folderPanels.reset();
    m_window.reset();
    // The screens that asked for work are gone: their workers drain before the state goes.
    m_workers.reset();
    m_updates.reset();
    m_updater.reset();
    m_notificationMonitor.reset();
    m_notificationCenter.reset();
    m_state.reset();
}

void VellomarApp::show()
{
    m_window->show();
    // Like a platform's did-finish-launching call: after the window exists and the event
    // loop runs.
    QTimer::singleShot(0, this, &VellomarApp::finishLaunching);
}

void VellomarApp::raiseWindow()
{
    m_window->show();
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

bool VellomarApp::hasAcceptedLegal() const
{
    return m_window->hasAcceptedLegal();
}

void VellomarApp::finishLaunching()
{
    if (platform::hasLaunchArgument(QStringLiteral("--uitesting"))) {
        // An automated run starts no background service; it only sizes the window for
        // screenshots.
        if (platform::hasLaunchArgument(QStringLiteral("--uitesting-marketing-screenshots")))
            QTimer::singleShot(0, this, &VellomarApp::sizeWindowForScreenshots);
        return;
    }
    // In this order: notification permission (and its refresh when the application becomes
    // active again), the stability monitor, update checks.
    m_notificationMonitor->refresh();
    m_notificationMonitor->observeAppActivation();
    m_stabilityMonitor->restoreAtLaunch();
    m_updates->start();
}

void VellomarApp::sizeWindowForScreenshots()
{
    MainWindow &window = *m_window;
    if (!window.isVisible())
        return;
    window.resize(1280, 800);
    if (const QScreen *screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace vellomar::app
