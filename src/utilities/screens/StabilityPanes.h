#pragma once

#include "stability/DiagnosticReportEntry.h"
#include "stability/StabilitySummary.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vellomar::stability {
class StabilityMonitorController;
}

namespace vellomar::utilities {

// How many rows each list of the Stability panes draws.
inline constexpr int kTopProcessRows = 8;
inline constexpr int kReportRows = 25;

// "3.1%": one decimal and a percent sign.
[[nodiscard]] QString cpuShareText(double percent);
// The monitor's state under the coverage line.
[[nodiscard]] QString monitorStatusText(bool isMonitoring, bool isPaused);

// The two cards of the Stability tool: the optional monitor with its coverage, controls and
// the last sample's top processes ("utilityStabilityMonitor"), and the system's crash and hang
// reports ("utilityStabilityReports"). They draw a summary and the monitor's state as given;
// the screen calls `show…` again when either changes. Without a monitor it reads off and
// "Start background monitor" is disabled. Main thread only.
class StabilityPanes final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> refresh;                                       // after the monitor starts
        std::function<void(const stability::DiagnosticReportEntry &)> analyze; // a report row's click
    };

    StabilityPanes(stability::StabilityMonitorController *monitor, Actions actions, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(StabilityPanes)

    void showSummary(const stability::StabilitySummary &summary);

private:
    [[nodiscard]] QWidget *makeMonitorCard(const stability::StabilitySummary &summary);
    [[nodiscard]] QWidget *makeReportsCard(const stability::StabilitySummary &summary);
    [[nodiscard]] QWidget *makeMonitorButtons();

    QPointer<stability::StabilityMonitorController> m_monitor;
    Actions m_actions;
    QWidget *m_monitorCard = nullptr;
    QWidget *m_reportsCard = nullptr;
};

} // namespace vellomar::utilities
