#pragma once

#include "stability/StatusItemPresenter.h"

class QWidget;

namespace vellomar::app {

// The application around the stability monitor: the one main window and the process's life.
// Main thread.
class MainWindowShell final : public stability::ApplicationShell {
public:
    explicit MainWindowShell(QWidget &window) : m_window(window) {}

    [[nodiscard]] bool hasVisibleMainWindow() const override;
    void setKeepsRunningWithoutWindows(bool keepsRunning) override;
    void openMainWindow() override;
    void quit() override;

private:
    QWidget &m_window;
};

} // namespace vellomar::app
