#pragma once

#include <QObject>

#include <memory>

namespace vellomar::core {
class QFileDialogFolderPanelPresenter;
}

namespace vellomar::settings {
class DirectFeedUpdater;
class UpdateCoordinator;
}

namespace vellomar::app {

class AppState;
class MainWindow;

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

    [[nodiscard]] bool hasAcceptedLegal() const;
    [[nodiscard]] AppState &state() const { return *m_state; }
    [[nodiscard]] MainWindow &window() const { return *m_window; }
    [[nodiscard]] settings::UpdateCoordinator &updates() const { return *m_updates; }

private:
    void finishLaunching();
    void sizeWindowForScreenshots();

    bool m_initialHasAcceptedLegal;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<settings::DirectFeedUpdater> m_updater;
    std::unique_ptr<settings::UpdateCoordinator> m_updates;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<core::QFileDialogFolderPanelPresenter> m_folderPanels;
};

} // namespace vellomar::app
