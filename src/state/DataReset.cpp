#include "state/DataReset.h"

#include "state/ErrorQueue.h"
#include "state/QuarantineService.h"
#include "state/ScanningService.h"
#include "state/SupportFiles.h"
#include "stability/StabilityMonitorController.h"

#include <QFutureWatcher>
#include <QMetaObject>

#include <functional>
#include <utility>

namespace vellomar::app {

namespace {

// Runs `next` on the main thread once `future` has ended, however it ended (finished,
// cancelled, or never started). Through a watcher `context` owns, so a worker finishing the
// future never calls into a context being destroyed.
template <typename T>
void afterEnded(QObject *context, const QFuture<T> &future, std::function<void()> next)
{
    if (!future.isValid() || future.isFinished()) {
        QMetaObject::invokeMethod(context, std::move(next), Qt::QueuedConnection);
        return;
    }
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, next = std::move(next)] {
        watcher->deleteLater();
        next();
    });
    watcher->setFuture(future);
}

} // namespace

DataReset::DataReset(ScanningService &scanning, QuarantineService &quarantine, ErrorQueue &errors, QObject *parent)
    : QObject(parent), m_scanning(scanning), m_quarantine(quarantine), m_errors(errors)
{
}

void DataReset::setStabilityMonitor(stability::StabilityMonitorController *monitor)
{
    if (m_monitor)
        m_monitor->disconnect(this);
    m_monitor = monitor;
    if (monitor)
        connect(monitor, &stability::StabilityMonitorController::saveFailed, this,
                [this](const QString &message) { m_errors.report(message); });
}

QFuture<void> DataReset::clearAllData()
{
    if (m_running)
        return m_run;
    // Nothing may publish or quarantine into the erased state: the scan (and its clean-up)
    // and the bulk run stop and end first, and new ones are refused meanwhile.
    m_running = true;
    const QFuture<void> scanRun = m_scanning.stopForReset();
    const QFuture<void> bulkRun = m_quarantine.stopForReset();
    Deferred<void> done;
    afterEnded(this, scanRun, [this, bulkRun, done] { afterEnded(this, bulkRun, [this, done] { erase(done); }); });
    m_run = done.future();
    return m_run;
}

void DataReset::erase(Deferred<void> done)
{
    // The monitor goes off first (its stop event and saved state are written), so the reset
    // leaves an empty folder and the monitor stays off at the next launch.
    if (m_monitor)
        m_monitor->stop(false);
    const QFuture<platform::Status> historyReset = SupportFiles::resetStabilityHistory();
    SupportFiles::deleteDiskAnalysisSnapshot();
    m_quarantine.eraseForReset().then(this, [this, done, historyReset](const QList<core::QuarantineRecord> &remaining) {
        m_scanning.eraseForReset().then(this, [this, done, historyReset, remaining] {
            m_quarantine.finishReset(remaining);
            m_running = false;
            afterEnded(this, historyReset, [this, done, historyReset] {
                const platform::Status reset = historyReset.resultCount() > 0 ? historyReset.result() : platform::Status{};
                if (!reset.ok())
                    m_errors.report(QStringLiteral("The stability history could not be erased: %1").arg(reset.error().message));
                done.finish();
            });
        });
    });
}

} // namespace vellomar::app
