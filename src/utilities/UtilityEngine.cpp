#include "utilities/UtilityEngine.h"

#include "utilities/DiskAnalysisRun.h"
#include "utilities/DiskAnalysisSnapshot.h"
#include "utilities/DownloadsDust.h"
#include "utilities/JunkSweep.h"
#include "utilities/StabilityScan.h"
#include "utilities/StorageSnapshotReader.h"
#include "utilities/TrashMoves.h"

#include <QCoreApplication>
#include <QMutex>

#include <algorithm>
#include <vector>

namespace vellomar::utilities {

struct UtilityEngine::Core {
    Core(UtilityEngineSettings settings, MemorySources memory)
        : settings(std::move(settings)), memory(std::move(memory)), handoff(this->settings.handedOver)
    {
    }
    ~Core()
    {
        thread.quit();
        thread.wait();
        // Every run has stopped its walk by now; wait for the walks to notice.
        walkPool.waitForDone();
    }

    UtilityEngineSettings settings;
    MemorySources memory;
    // Disk Analysis walks run here, never on `thread`.
    QThreadPool walkPool;
    QThread thread;
    QObject *worker = nullptr; // lives on `thread`; deleted there when the thread ends
    AwaitedHandoff handoff;
    std::atomic<bool> stopping{false};
};

namespace {

// Cores of engines destroyed while an operation was still running, until it ends, each with
// the thread it runs on.
struct ReleasedCore {
    std::shared_ptr<void> core;
    QThread *thread = nullptr;
};
QMutex g_releasedMutex;
std::vector<ReleasedCore> g_released;

void forgetReleased(const void *core)
{
    ReleasedCore last;
    {
        QMutexLocker locker(&g_releasedMutex);
        const auto it = std::find_if(g_released.begin(), g_released.end(),
                                     [core](const auto &held) { return held.core.get() == core; });
        if (it == g_released.end())
            return;
        last = std::move(*it);
        g_released.erase(it);
    }
    // Called once `finished` was emitted, which isFinished() already reports, yet the thread
    // still deletes the operations left queued for it, each holding the core: were this not the
    // last hold, the core would be destroyed on its own thread, which cannot join itself. What
    // is left of the thread is that tidying, so the join is short; then `last` goes here.
    last.thread->wait();
}

// At the application's end nothing may run on: join what is left.
void joinReleased()
{
    std::vector<ReleasedCore> left;
    {
        QMutexLocker locker(&g_releasedMutex);
        left.swap(g_released);
    }
    // Each thread ends first, so the last hold on its core is this one (see forgetReleased).
    for (const ReleasedCore &released : left)
        released.thread->wait();
    left.clear();
}

} // namespace

UtilityEngine::UtilityEngine(UtilityEngineSettings settings, MemorySources memory)
    : m_core(std::make_shared<Core>(std::move(settings), std::move(memory)))
{
    Core &core = *m_core;
    if (!core.settings.removalGate)
        core.settings.removalGate = std::make_shared<core::RemovalGate>();
    // A walk measures sub-folders on every core; a cancelled walk winding down never holds up
    // the next run for long, as it stops at its next check.
    core.walkPool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    core.thread.setObjectName(QStringLiteral("UtilityEngine"));
    core.worker = new QObject;
    core.worker->moveToThread(&core.thread);
    QObject::connect(&core.thread, &QThread::finished, core.worker, &QObject::deleteLater);
    core.thread.start();
    static const bool joinsAtExit = [] {
        qAddPostRoutine(joinReleased);
        return true;
    }();
    Q_UNUSED(joinsAtExit);
}

UtilityEngine::~UtilityEngine()
{
    // Order matters: the stop makes the running operation end at its next checkpoint, and
    // closing the handoff frees it from a progress wait the receiver's thread (now here)
    // cannot serve. Operations still queued see the stop and do nothing.
    Core &core = *m_core;
    core.stopping = true;
    core.handoff.close();
    core.thread.quit();
    // Nothing is waited for here, not even a thread about to end: a Disk Analysis poller
    // notices the stop only at its next poll, and leaving the screen must not stall the window
    // for it. The core lives on until its thread ends, then goes on this thread.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return; // no event loop to hand it to: the core's own destructor joins here
    const void *released = m_core.get();
    {
        QMutexLocker locker(&g_releasedMutex);
        g_released.push_back({m_core, &core.thread});
    }
    QObject::connect(&core.thread, &QThread::finished, application, [released] { forgetReleased(released); },
                     Qt::QueuedConnection);
    // The thread may have ended between the quit and the connection.
    if (core.thread.isFinished())
        QMetaObject::invokeMethod(application, [released] { forgetReleased(released); }, Qt::QueuedConnection);
}

const UtilityEngineSettings &UtilityEngine::settings() const
{
    return m_core->settings;
}

template <typename Result>
void UtilityEngine::run(Caller caller, std::function<Result(const ProgressSink &, const CancelTest &)> operation,
                        std::function<void(const Result &)> finished)
{
    QMetaObject::invokeMethod(
        m_core->worker,
        [core = m_core, caller = std::move(caller), operation = std::move(operation), finished = std::move(finished)] {
            if (core->stopping)
                return;
            const ProgressSink progress = [&core, &caller](const UtilityProgress &value) {
                if (core->stopping || !caller.progress)
                    return;
                core->handoff.send(caller.receiver, [report = caller.progress, value] { report(value); });
            };
            const CancelTest isCancelled = [&core, &caller] { return core->stopping || caller.isCancelled(); };
            Result result = operation(progress, isCancelled);
            if (core->stopping)
                return;
            core->handoff.post(caller.receiver, [finished, result = std::move(result)] { finished(result); });
        },
        Qt::QueuedConnection);
}

void UtilityEngine::scanJunk(Caller caller, ReportHandler finished)
{
    run<Cancellable<UtilityReport>>(
        std::move(caller),
        [core = m_core.get()](const ProgressSink &progress, const CancelTest &isCancelled) {
            return utilities::scanJunk(core->settings.junkRootsOverride, core->settings.automatedRun, progress,
                                       isCancelled);
        },
        std::move(finished));
}

void UtilityEngine::scanDownloads(DownloadsAgeFilter filter, Caller caller, ReportHandler finished)
{
    run<Cancellable<UtilityReport>>(
        std::move(caller),
        [core = m_core.get(), filter](const ProgressSink &progress, const CancelTest &isCancelled) {
            return utilities::scanDownloads(filter, core->settings.downloadsDirectoryOverride,
                                            core->settings.automatedRun, progress, isCancelled);
        },
        std::move(finished));
}

void UtilityEngine::scanStability(Caller caller, ReportHandler finished)
{
    run<Cancellable<UtilityReport>>(
        std::move(caller),
        [automatedRun = m_core->settings.automatedRun](const ProgressSink &progress,
                                                       const CancelTest &isCancelled) -> Cancellable<UtilityReport> {
            // The run has no checkpoints of its own; only a stopping engine drops its result.
            UtilityReport report = utilities::scanStability(progress, automatedRun);
            if (isCancelled())
                return std::nullopt;
            return report;
        },
        std::move(finished));
}

void UtilityEngine::moveToTrash(UtilityReport report, UtilityKind kind, Caller caller, ReportHandler finished)
{
    run<Cancellable<UtilityReport>>(
        std::move(caller),
        [core = m_core.get(), report = std::move(report), kind](const ProgressSink &progress, const CancelTest &isCancelled) {
            return utilities::moveToTrash(report, kind, CleanableScope::forTool(kind, core->settings),
                                          *core->settings.removalGate, progress, isCancelled);
        },
        std::move(finished));
}

void UtilityEngine::scanMemory(Caller caller, ReportHandler finished)
{
    run<Cancellable<UtilityReport>>(
        std::move(caller),
        [core = m_core.get()](const ProgressSink &progress, const CancelTest &) -> Cancellable<UtilityReport> {
            UtilityReport report = utilities::scanMemory(core->memory, progress);
            if (core->stopping)
                return std::nullopt;
            return report;
        },
        std::move(finished));
}

void UtilityEngine::quitApps(UtilityReport report, Caller caller, ReportHandler finished)
{
    run<Cancellable<UtilityReport>>(
        std::move(caller),
        [core = m_core.get(), report = std::move(report)](const ProgressSink &progress, const CancelTest &) -> Cancellable<UtilityReport> {
            // The user cannot cancel a quit; only the engine going away cuts its wait short.
            MemorySources sources = core->memory;
            sources.sleep = [core, sleep = core->memory.sleep](std::chrono::milliseconds duration) {
                return !core->stopping && (!sleep || sleep(duration)) && !core->stopping;
            };
            UtilityReport updated = utilities::quitApps(report, sources, progress);
            if (core->stopping)
                return std::nullopt;
            return updated;
        },
        std::move(finished));
}

void UtilityEngine::analyzeDisk(Caller caller, ReportHandler finished)
{
    run<Cancellable<UtilityReport>>(
        std::move(caller),
        [core = m_core.get()](const ProgressSink &progress, const CancelTest &isCancelled) {
            Cancellable<UtilityReport> report = utilities::analyzeDisk(core->settings, core->walkPool, progress, isCancelled);
            // Saved here, on the worker, so the window never waits for the write. The access
            // report is saved too, so a restart shows why nothing is listed; a failed write
            // costs the restore after a restart, which the user is told.
            if (report && report->kind == UtilityKind::diskAnalysis)
                if (const platform::Status saved = DiskAnalysisSnapshot::of(*report, QDateTime::currentDateTimeUtc()).write();
                    !saved.ok())
                    report->saveFailure = platform::Error{
                        saved.error().code,
                        QStringLiteral("The Disk Analysis result could not be saved: %1").arg(saved.error().message)};
            return report;
        },
        std::move(finished));
}

void UtilityEngine::readStorage(QPointer<QObject> receiver, std::function<void(const StorageSnapshot &)> finished)
{
    run<StorageSnapshot>(
        Caller{std::move(receiver), {}, [] { return false; }},
        [](const ProgressSink &, const CancelTest &) { return readStorageSnapshot(); }, std::move(finished));
}

void UtilityEngine::readDiskAnalysis(QPointer<QObject> receiver,
                                     std::function<void(const std::optional<DiskAnalysisSnapshot> &)> finished)
{
    run<std::optional<DiskAnalysisSnapshot>>(
        Caller{std::move(receiver), {}, [] { return false; }},
        [](const ProgressSink &, const CancelTest &) { return DiskAnalysisSnapshot::read(); }, std::move(finished));
}

} // namespace vellomar::utilities
