#include "app/MainWindowShell.h"

#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

using vellomar::app::MainWindowShell;

// The monitor lives on without windows only while the shell says so; the normal life cycle
// (quit with the last window) comes back when it stops.
TEST(MainWindowShell, KeepsRunningOnlyWhileAskedAndReopensTheWindow)
{
    QWidget window;
    MainWindowShell shell(window);
    EXPECT_FALSE(shell.hasVisibleMainWindow());
    shell.setKeepsRunningWithoutWindows(true);
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    shell.openMainWindow();
    EXPECT_TRUE(shell.hasVisibleMainWindow());
    window.close();
    EXPECT_FALSE(shell.hasVisibleMainWindow());
    shell.openMainWindow(); // "Open Vellomar" after the window was closed
    EXPECT_TRUE(window.isVisible());
    shell.setKeepsRunningWithoutWindows(false);
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
}
