#pragma once

#include <QObject>

#include <memory>

namespace vellomar::core {
class QFileDialogFolderPanelPresenter;
}
namespace vellomar::platform {
class LoginItem;
class RunningApplications;
}
namespace vellomar::stability {
class SleepWakeSource;
class StabilityMonitorController;
class TrayStatusItemPresenter;
}

namespace vellomar::notifications {
class NotificationPermissionMonitor;
}
namespace vellomar::platform {
class NotificationCenter;
}

namespace vellomar::settings {
class DirectFeedUpdater;
class UpdateCoordinator;
}

namespace vellomar::app {

class AppState;
class AppWorkers;
class MainWindow;
class MainWindowShell;

// The application object: takes the legal gate decision, makes the one AppState, the
// main window and its menus, and runs the launch steps. Made once per run by
// runApplication after the QApplication (and the automation suite) exist; owns the state
// and the window for the life of the run. Main thread.
class VellomarApp final : public QObject {
    Q_OBJECT
public:
    VellomarApp();
    ~VellomarApp() override;
    Q_DISABLE_COPY_MOVE(VellomarApp)

    // Shows the window and queues the launch steps.
    void show();
    // Brings the window to the front (a second start of the application asked for it).
    void raiseWindow();

    [[nodiscard]] bool hasAcceptedLegal() const;
    [[nodiscard]] AppState &state() const { return *m_state; }
    [[nodiscard]] MainWindow &window() const { return *m_window; }
    [[nodiscard]] settings::UpdateCoordinator &updates() const { return *m_updates; }
    // The background stability monitor, for the screens that show and drive it.
    [[nodiscard]] stability::StabilityMonitorController &stabilityMonitor() const { return *m_stabilityMonitor; }
    // The one login item, which the rules and the monitor share.
    [[nodiscard]] platform::LoginItem &loginItem() const { return *m_loginItem; }

private:
    void finishLaunching();
    void sizeWindowForScreenshots();

    bool m_initialHasAcceptedLegal;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<platform::NotificationCenter> m_notificationCenter;
    std::unique_ptr<notifications::NotificationPermissionMonitor> m_notificationMonitor;
    std::unique_ptr<settings::DirectFeedUpdater> m_updater;
    std::unique_ptr<settings::UpdateCoordinator> m_updates;
    std::unique_ptr<AppWorkers> m_workers;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<core::QFileDialogFolderPanelPresenter> m_folderPanels;
    std::unique_ptr<platform::RunningApplications> m_runningApplications;
    std::unique_ptr<platform::LoginItem> m_loginItem;
    std::unique_ptr<stability::TrayStatusItemPresenter> m_tray;
    std::unique_ptr<MainWindowShell> m_shell;
    std::unique_ptr<stability::SleepWakeSource> m_sleepWake;
    std::unique_ptr<stability::StabilityMonitorController> m_stabilityMonitor;
};

} // namespace vellomar::app
