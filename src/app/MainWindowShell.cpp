#include "app/MainWindowShell.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

namespace vellomar::app {

bool MainWindowShell::hasVisibleMainWindow() const
{
    return m_window.isVisible();
}

void MainWindowShell::setKeepsRunningWithoutWindows(bool keepsRunning)
{
    QGuiApplication::setQuitOnLastWindowClosed(!keepsRunning);
}

void MainWindowShell::openMainWindow()
{
    // Closing the window only hides it, so "opening a new one" shows it again.
    if (m_window.isMinimized())
        m_window.showNormal();
    else
        m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void MainWindowShell::quit()
{
    QCoreApplication::quit();
}

} // namespace vellomar::app
