#pragma once

#include "app/AppServices.h"
#include "platform/Error.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QMenu;

namespace vellomar::app {

class AppState;
class ContentView;

// The application's window: the legal gate until the user accepts, then ContentView;
// with the application menu ("Check for Updates…", and "Capture Marketing Screenshot" in
// screenshot runs) and the File menu ("Scan Folders…", "Open Recent"). Opens at
// 1100 × 720. `state` outlives the window. Main thread.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // `services.updates` drives "Check for Updates…", What's New and the update dialogs; the
    // services outlive the window.
    MainWindow(AppState &state, bool hasAcceptedLegal, AppServices services = {}, QWidget *parent = nullptr);

    // The Settings window ("Settings…", Ctrl+,), made on first use and kept.
    void showSettingsWindow();

    [[nodiscard]] bool hasAcceptedLegal() const { return m_hasAcceptedLegal; }
    // Replaces the gate with the application; the gate has recorded the acceptance.
    void acceptLegal();
    // The acceptance could not be stored (told later, by the preferences' worker).
    void legalAcceptanceNotSaved(const platform::Error &error);

    // Null while the gate shows.
    [[nodiscard]] ContentView *contentView() const { return m_contentView; }

private:
    void buildMenus();
    void makeContentView();
    void refreshUpdateCommand();
    void rebuildOpenRecent();
    void refreshScanCommands();
    void clearRecentFolders();

    AppState &m_state;
    bool m_hasAcceptedLegal;
    ContentView *m_contentView = nullptr;
    AppServices m_services;
    settings::UpdateCoordinator *m_updates;
    QPointer<QWidget> m_settingsWindow;
    QAction *m_checkForUpdates = nullptr;
    QAction *m_scanFolders = nullptr;
    QMenu *m_openRecent = nullptr;
};

} // namespace vellomar::app
