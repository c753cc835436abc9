#pragma once

#include "state/Deferred.h"
#include "stability/StabilityMonitorController.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

namespace vellomar::app {

class ErrorQueue;
class QuarantineService;
class ScanningService;

// "Clear all Vellomar data": stops the running scan and bulk run and lets them end, stops the
// stability monitor (without quitting), then erases the Quarantine, the index, the results and
// the stored stability history and disk analysis. Main thread.
class DataReset final : public QObject {
    Q_OBJECT
public:
    DataReset(ScanningService &scanning, QuarantineService &quarantine, ErrorQueue &errors,
              QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(DataReset)

    // The future ends when everything is erased and published; a second call while one runs
    // gets the running one's.
    QFuture<void> clearAllData();
    // The monitor the reset stops, whose failures to save reach the error queue; owned by the
    // application object. None: no monitor.
    void setStabilityMonitor(stability::StabilityMonitorController *monitor);
    [[nodiscard]] stability::StabilityMonitorController *stabilityMonitor() const { return m_monitor; }

private:
    void erase(Deferred<void> done);

    ScanningService &m_scanning;
    QuarantineService &m_quarantine;
    ErrorQueue &m_errors;
    QPointer<stability::StabilityMonitorController> m_monitor;
    bool m_running = false;
    QFuture<void> m_run;
};

} // namespace vellomar::app
