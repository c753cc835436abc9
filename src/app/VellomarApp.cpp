#include "app/VellomarApp.h"

#include "state/AppState.h"
#include "state/AppStateFactory.h"
#include "app/LegalGateDecision.h"
#include "app/MainWindow.h"
#include "core/quarantine/QFileDialogFolderPanelPresenter.h"
#include "platform/LaunchArguments.h"
#include "settings/updates/AppVersion.h"
#include "settings/updates/DirectFeedUpdater.h"
#include "settings/updates/UpdateCoordinator.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace vellomar::app {

// The gate decision comes first: under "--uitesting" it rewrites the acceptance, and the
// state's start-up load must see the run's preferences as they will stay.
VellomarApp::VellomarApp()
    : m_initialHasAcceptedLegal(decideHasAcceptedLegal()),
      m_state(makeAppState()),
      m_updater(std::make_unique<settings::DirectFeedUpdater>(settings::DirectFeedUpdater::Options{
          .currentBuild = settings::appVersion().build.toLongLong()})),
      m_updates(std::make_unique<settings::UpdateCoordinator>(*m_updater)),
      m_window(std::make_unique<MainWindow>(*m_state, m_initialHasAcceptedLegal, m_updates.get())),
      m_folderPanels(std::make_unique<core::QFileDialogFolderPanelPresenter>(m_window.get()))
{
    // Folder choosers ("Scan Folders…", Settings) open their panels over the window.
    core::setFolderPanelPresenter(m_folderPanels.get());
}

// The panels go first, then the window, then the state it shows.
VellomarApp::~VellomarApp()
{
    core::setFolderPanelPresenter(nullptr);
    m_folderPanels.reset();
    m_window.reset();
    m_updates.reset();
    m_updater.reset();
    m_state.reset();
}

void VellomarApp::show()
{
    m_window->show();
    // Like a platform's did-finish-launching call: after the window exists and the event
    // loop runs.
    QTimer::singleShot(0, this, &VellomarApp::finishLaunching);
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
    // Background services (notification delivery and permission monitoring, the
    // stability monitor) start here once the application has them; update checks last.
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
