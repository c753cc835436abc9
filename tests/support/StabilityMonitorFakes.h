#pragma once

#include "stability/SleepWakeSource.h"
#include "stability/StatusItemPresenter.h"

#include <QList>
#include <QString>

namespace vellomar::stability::testing {

// Records what the monitor shows in the tray.
class FakeStatusItem final : public StatusItemPresenter {
public:
    bool available = true;
    bool installed = false;
    int installs = 0;
    StatusMenu menu;

    [[nodiscard]] bool isAvailable() const override { return available; }
    [[nodiscard]] bool isInstalled() const override { return installed; }
    void install() override
    {
        installed = true;
        // Not lowered by remove(), so install, remove, install reads 2.
        ++installs;
    }
    void remove() override { installed = false; }
    void setMenu(const StatusMenu &newMenu) override { menu = newMenu; }
};

class FakeShell final : public ApplicationShell {
public:
    bool visibleWindow = true;
    bool keepsRunning = false;
    int opened = 0;
    int quits = 0;

    [[nodiscard]] bool hasVisibleMainWindow() const override { return visibleWindow; }
    void setKeepsRunningWithoutWindows(bool keeps) override { keepsRunning = keeps; }
    void openMainWindow() override
    {
        // Opening also changes what hasVisibleMainWindow() answers next, whereas quit() only
        // counts and ends nothing.
        ++opened;
        visibleWindow = true;
    }
    void quit() override { ++quits; }
};

} // namespace vellomar::stability::testing
