#include "stability/StabilityHistoryWriter.h"

#include "stability/StabilityHistoryStore.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace vellomar::stability::StabilityHistoryWriter {
namespace {

// Width 1: the history's read-modify-write cycles must never overlap its appends.
QThreadPool &worker()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("StabilityHistoryWriter"));
        made->setMaxThreadCount(1);
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

} // namespace

QFuture<platform::Status> appendEvent(const StabilityEvent &event)
{
    return QtConcurrent::run(&worker(), [event] { return StabilityHistoryStore::appendEvent(event); });
}

QFuture<platform::Status> savePrefs(const StabilityPrefs &prefs)
{
    return QtConcurrent::run(&worker(), [prefs] { return StabilityHistoryStore::savePrefs(prefs); });
}

QFuture<platform::Status> savePaused(bool paused)
{
    return QtConcurrent::run(&worker(), [paused] {
        StabilityPrefs prefs = StabilityHistoryStore::loadPrefs().value_or(StabilityPrefs{});
        prefs.paused = paused;
        return StabilityHistoryStore::savePrefs(prefs);
    });
}

QFuture<void> prune(const QDateTime &now)
{
    return QtConcurrent::run(&worker(), [now] { StabilityHistoryStore::prune(now); });
}

QFuture<platform::Status> reset()
{
    return QtConcurrent::run(&worker(), [] { return StabilityHistoryStore::reset(); });
}

QFuture<StabilitySummary> loadSummary(const QString &loginItemMessage, const QDateTime &now)
{
    return QtConcurrent::run(&worker(), [loginItemMessage, now] {
        return StabilityHistoryStore::loadSummary(loginItemMessage, now);
    });
}

void waitForIdle()
{
    worker().waitForDone();
}

} // namespace vellomar::stability::StabilityHistoryWriter
