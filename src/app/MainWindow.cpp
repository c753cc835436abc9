/*
 * Builds the window and its menus, then fills the centre with either the legal gate or the content
 * view. The menus exist from the start, so the handlers that scan or open a recent folder check
 * m_hasAcceptedLegal themselves. Accepting runs acceptLegal, which builds the content view and
 * swaps it in for the gate. AppState drives the File menu through its signals: a change of recent
 * folders rebuilds Open Recent, and a scan starting or ending changes which entries are enabled.
 * Failures to save or clear go the other way, into AppState's last error, which the content view
 * shows as an alert.
 */
#include "app/MainWindow.h"

#include "app/ContentView.h"
#include "app/ReviewBannerOverlay.h"
#include "automation/LaunchArgumentReaders.h"
#include "automation/ScreenshotCapture.h"
#include "core/files/FolderChoosers.h"
#include "platform/AutomationPolicy.h"
#include "platform/LaunchArguments.h"
#include "settings/LegalAcceptanceView.h"
#include "settings/SettingsView.h"
#include "settings/UpdatePrompts.h"
#include "settings/WhatsNewSheet.h"
#include "settings/updates/DirectFeedUpdater.h"
#include "settings/updates/UpdateCoordinator.h"
#include "state/AppState.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace vellomar::app {

MainWindow::MainWindow(AppState &state, bool hasAcceptedLegal, AppServices services, QWidget *parent)
    : QMainWindow(parent), m_state(state), m_hasAcceptedLegal(hasAcceptedLegal), m_services(services),
      m_updates(services.updates)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Vellomar"));
    buildMenus();
    // The coordinator may be null. Then no prompts are made, and refreshUpdateCommand keeps the
    // menu command disabled.
    if (m_updates) {
        new settings::UpdatePrompts(m_updates->updater(), this);
        connect(m_updates, &settings::UpdateCoordinator::saveFailed, this,
                [this](const QString &message) { m_state.setLastError(message); });
    }
    // With the gate up, m_contentView stays null until acceptLegal makes the view.
    if (m_hasAcceptedLegal) {
        makeContentView();
        setCentralWidget(m_contentView);
    } else {
        setCentralWidget(new settings::LegalAcceptanceView(
            [this] { acceptLegal(); }, [this](const platform::Error &error) { legalAcceptanceNotSaved(error); },
            [] { QCoreApplication::quit(); }, this));
    }
    resize(1100, 720);
}

// The main content with What's New and the review invitation over it (never over the gate).
void MainWindow::makeContentView()
{
    m_contentView = new ContentView(m_state, m_services, this);
    // The menu bar is the window's title area here: its corner is room taken anyway, so the
    // spinner's coming and going moves nothing.
    menuBar()->setCornerWidget(m_contentView->scanningSlot(), Qt::TopRightCorner);
    // A widget given a new parent stays hidden until shown. After acceptLegal the window is
    // already on screen, so without this call the slot would not appear in the menu bar.
    m_contentView->scanningSlot()->show();
    if (m_updates)
        new settings::WhatsNewPresentation(*m_updates, m_contentView);
    new ReviewBannerOverlay(m_contentView);
}

// A window of its own, fixed at 520 × 520, with the same Settings screen as the section.
void MainWindow::showSettingsWindow()
{
    // m_settingsWindow is a QPointer and the view deletes itself on close, so the pointer turns
    // null and the next call builds a new window. While one is open, it is only brought to the
    // front.
    if (!m_settingsWindow) {
        auto *view = new settings::SettingsView(
            m_state, {m_services.notificationMonitor, m_services.updates, {}}, nullptr);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setWindowTitle(QStringLiteral("Settings"));
        view->setObjectName(QStringLiteral("settingsWindow"));
        view->setFixedSize(520, 520);
        // Closed with the main window: it lives no longer than the state it shows.
        connect(this, &QObject::destroyed, view, &QObject::deleteLater);
        m_settingsWindow = view;
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void MainWindow::refreshUpdateCommand()
{
    // The null test on m_updates must come before the call to updater(). In an automated run the
    // command stays disabled whatever the updater says.
    m_checkForUpdates->setEnabled(!platform::isAutomatedRun() && m_updates
                                  && m_updates->updater().canCheckForUpdates());
}

void MainWindow::legalAcceptanceNotSaved(const platform::Error &error)
{
    // Accepted for this session; without the record the gate shows again at the next launch.
    m_state.setLastError(QStringLiteral("Your acceptance of the terms could not be saved, so they will be shown "
                                        "again at the next launch: %1")
                             .arg(error.message));
}

void MainWindow::acceptLegal()
{
    // A second call would otherwise take the content view for the gate and delete it.
    if (m_hasAcceptedLegal)
        return;
    m_hasAcceptedLegal = true;
    makeContentView();
    // The gate's button is still delivering its click, so the gate is deleted only once
    // the event loop is back.
    QWidget *gate = takeCentralWidget();
    setCentralWidget(m_contentView);
    gate->hide();
    gate->deleteLater();
    refreshScanCommands();
}

// Order matters here: rebuildOpenRecent can end in refreshScanCommands, which uses both
// m_scanFolders and m_openRecent, so both must exist before the call at the end.
void MainWindow::buildMenus()
{
    QMenu *appMenu = menuBar()->addMenu(QStringLiteral("&Vellomar"));
    appMenu->setObjectName(QStringLiteral("applicationMenu"));
    m_checkForUpdates = appMenu->addAction(QStringLiteral("Check for Updates…"));
    m_checkForUpdates->setObjectName(QStringLiteral("checkForUpdatesAction"));
    if (m_updates) {
        connect(m_checkForUpdates, &QAction::triggered, m_updates, &settings::UpdateCoordinator::checkForUpdates);
        connect(&m_updates->updater(), &settings::DirectFeedUpdater::checkingChanged, this,
                &MainWindow::refreshUpdateCommand);
    }
    refreshUpdateCommand();
    if (platform::hasLaunchArgument(QStringLiteral("--uitesting-marketing-screenshots"))) {
        QAction *capture = appMenu->addAction(QStringLiteral("Capture Marketing Screenshot"));
        capture->setObjectName(QStringLiteral("captureMarketingScreenshotAction"));
        capture->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_S));
        connect(capture, &QAction::triggered, this, [] {
            // The name is read when the command is triggered, not when the menu is built; with no
            // name, nothing is captured.
            if (const auto name = automation::uiTestCaptureName())
                automation::captureMarketingScreenshot(*name);
        });
    }
    appMenu->addSeparator();
    QAction *settingsAction = appMenu->addAction(QStringLiteral("Settings…"));
    settingsAction->setObjectName(QStringLiteral("settingsAction"));
    settingsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // On macOS, Qt uses this role to move the item to the system's application menu.
    settingsAction->setMenuRole(QAction::PreferencesRole);
    connect(settingsAction, &QAction::triggered, this, &MainWindow::showSettingsWindow);
    appMenu->addSeparator();
    QAction *quit = appMenu->addAction(QStringLiteral("Quit Vellomar"));
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, [] { QCoreApplication::quit(); });

    QMenu *fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    m_scanFolders = fileMenu->addAction(QStringLiteral("Scan Folders…"));
    m_scanFolders->setObjectName(QStringLiteral("scanFoldersAction"));
    m_scanFolders->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(m_scanFolders, &QAction::triggered, this, [this] {
        // The enabled state follows only scanning, so acceptance is checked here. The shortcut
        // therefore does nothing while the gate is up.
        if (m_hasAcceptedLegal)
            m_state.chooseFoldersAndScan();
    });
    m_openRecent = fileMenu->addMenu(QStringLiteral("Open Recent"));
    m_openRecent->setObjectName(QStringLiteral("openRecentMenu"));

    connect(&m_state, &AppState::recentScanFoldersChanged, this, &MainWindow::rebuildOpenRecent);
    connect(&m_state, &AppState::isScanningChanged, this, &MainWindow::refreshScanCommands);
    rebuildOpenRecent();
}

// Replaces the whole menu from the state's list. Two recent folders give four actions: the two
// folders, a separator and "Clear Menu". An empty list gives just the disabled placeholder.
void MainWindow::rebuildOpenRecent()
{
    // "Clear Menu" rebuilds the menu from inside its own action's signal, so the old
    // actions go once the event loop is back.
    const auto oldItems = m_openRecent->actions();
    for (QAction *old : oldItems) {
        m_openRecent->removeAction(old);
        old->deleteLater();
    }
    const QStringList folders = m_state.recentScanFolders();
    if (folders.isEmpty()) {
        QAction *none = m_openRecent->addAction(QStringLiteral("No Recent Folders"));
        // Since the placeholder has a different object name from the folder items,
        // refreshScanCommands never enables it.
        none->setObjectName(QStringLiteral("noRecentFoldersAction"));
        none->setEnabled(false);
        return;
    }
    for (const QString &path : folders) {
        // Only the label goes through abbreviateHomePath. The item's data and its handler hold the
        // full path, the handler by value because `folders` is gone when the item is clicked.
        QAction *item = m_openRecent->addAction(core::abbreviateHomePath(path));
        item->setObjectName(QStringLiteral("recentFolderAction"));
        item->setData(path);
        connect(item, &QAction::triggered, this, [this, path] {
            if (m_hasAcceptedLegal)
                m_state.openRecentFolder(path);
        });
    }
    m_openRecent->addSeparator();
    QAction *clear = m_openRecent->addAction(QStringLiteral("Clear Menu"));
    clear->setObjectName(QStringLiteral("clearRecentMenuAction"));
    connect(clear, &QAction::triggered, this, &MainWindow::clearRecentFolders);
    // New actions start enabled, so a rebuild during a scan has to disable the folder items again.
    refreshScanCommands();
}

// Picks out folder items by object name, which must match the one set in rebuildOpenRecent. "Clear
// Menu" is left alone and stays usable during a scan.
void MainWindow::refreshScanCommands()
{
    const bool scanning = m_state.isScanning();
    m_scanFolders->setEnabled(!scanning);
    const auto items = m_openRecent->actions();
    for (QAction *item : items)
        if (item->objectName() == QLatin1String("recentFolderAction"))
            item->setEnabled(!scanning);
}

void MainWindow::clearRecentFolders()
{
    // The list in the state is emptied whether or not the stored one can be cleared. A failure
    // only sets the last error; the menu stays empty for this session.
    core::clearRecentScanFoldersSoon(this, [this](const platform::Error &error) {
        m_state.setLastError(QStringLiteral("The recent folders could not be cleared for good: %1").arg(error.message));
    });
    m_state.setRecentScanFolders({});
}

} // namespace vellomar::app
