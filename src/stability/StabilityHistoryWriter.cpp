#include "stability/StabilityHistoryWriter.h"

#include "stability/StabilityHistoryStore.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace vellomar::stability::StabilityHistoryWriter {
namespace {

// The worker changes only under the mutex, and every job is handed to it under the same
// mutex, so no job goes to a worker being replaced.
QMutex s_workerMutex;
QThreadPool *s_installed = nullptr;
// The worker while none is installed, made when first needed.
QPointer<QThreadPool> s_own;

// The worker; s_workerMutex held.
QThreadPool *currentWorker()
{
    if (s_installed)
        return s_installed;
    if (!s_own) {
        s_own = makeWorker().release();
        // Asked first from any thread: the pool joins the application's thread to be its child.
        if (QCoreApplication *application = QCoreApplication::instance()) {
            s_own->moveToThread(application->thread());
            s_own->setParent(application);
        }
    }
    return s_own;
}

template <typename Job>
auto submit(Job &&job)
{
    QMutexLocker lock(&s_workerMutex);
    return QtConcurrent::run(currentWorker(), std::forward<Job>(job));
}

} // namespace

std::unique_ptr<QThreadPool> makeWorker()
{
    auto pool = std::make_unique<QThreadPool>();
    pool->setObjectName(QStringLiteral("StabilityHistoryWriter"));
    // Width 1: the history's read-modify-write cycles must never overlap its appends.
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
    return pool;
}

void setWorker(QThreadPool *pool)
{
    QMutexLocker lock(&s_workerMutex);
    if (QThreadPool *replaced = s_installed ? s_installed : s_own.data())
        replaced->waitForDone();
    s_installed = pool;
}

QFuture<platform::Status> appendEvent(const StabilityEvent &event)
{
    return submit([event] { return StabilityHistoryStore::appendEvent(event); });
}

QFuture<platform::Status> savePrefs(const StabilityPrefs &prefs)
{
    return submit([prefs] { return StabilityHistoryStore::savePrefs(prefs); });
}

QFuture<platform::Status> savePaused(bool paused)
{
    return submit([paused] {
        StabilityPrefs prefs = StabilityHistoryStore::loadPrefs().value_or(StabilityPrefs{});
        prefs.paused = paused;
        return StabilityHistoryStore::savePrefs(prefs);
    });
}

QFuture<void> prune(const QDateTime &now)
{
    return submit([now] { StabilityHistoryStore::prune(now); });
}

QFuture<platform::Status> reset()
{
    return submit([] { return StabilityHistoryStore::reset(); });
}

QFuture<StabilitySummary> loadSummary(const QString &loginItemMessage, const QDateTime &now)
{
    return submit([loginItemMessage, now] {
        return StabilityHistoryStore::loadSummary(loginItemMessage, now);
    });
}

void waitForIdle()
{
    QMutexLocker lock(&s_workerMutex);
    currentWorker()->waitForDone();
}

} // namespace vellomar::stability::StabilityHistoryWriter
