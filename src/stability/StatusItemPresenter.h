#pragma once

#include <QString>

#include <functional>

namespace vellomar::stability {

// What the status menu shows and does. Rebuilt whole each time it changes.
struct StatusMenu {
    QString statusLine;                 // first item, disabled
    bool paused = false;                // "Resume sampling" instead of "Pause sampling"
    std::function<void()> openMain;     // "Open Vellomar" and a click on the icon
    std::function<void()> pauseOrResume;
    std::function<void()> quitMonitor;  // "Quit monitor"
    // The status line as of this moment, asked for each time the menu is about to show: a
    // line such as "Sampling · last 3 min. ago" is stale a minute after it was written.
    std::function<QString()> statusLineNow;
};

// The monitor's item in the system tray. The Widgets implementation lives with the screens;
// tests use a recording fake. Main thread.
class StatusItemPresenter {
public:
    virtual ~StatusItemPresenter() = default;
    // Whether the desktop has a tray at all; without one the application keeps its normal
    // window life cycle.
    [[nodiscard]] virtual bool isAvailable() const = 0;
    [[nodiscard]] virtual bool isInstalled() const = 0;
    virtual void install() = 0;
    virtual void remove() = 0;
    virtual void setMenu(const StatusMenu &menu) = 0;
};

// The application around the monitor: its windows and its life. Main thread.
class ApplicationShell {
public:
    virtual ~ApplicationShell() = default;
    [[nodiscard]] virtual bool hasVisibleMainWindow() const = 0;
    // True: closing the last window keeps the process (the monitor lives in the tray).
    virtual void setKeepsRunningWithoutWindows(bool keepsRunning) = 0;
    // Brings the main window to the front, opening one when none is visible.
    virtual void openMainWindow() = 0;
    virtual void quit() = 0;
};

} // namespace vellomar::stability
