#include "utilities/UtilityEngine.h"

#include "utilities/DiskAnalysisRun.h"
#include "utilities/DownloadsDust.h"
#include "utilities/JunkSweep.h"
#include "utilities/StabilityScan.h"
#include "utilities/StorageSnapshotReader.h"
#include "utilities/TrashMoves.h"

#include <algorithm>

namespace vellomar::utilities {

UtilityEngine::UtilityEngine(UtilityEngineSettings settings, MemorySources memory)
    : m_settings(std::move(settings)), m_memory(std::move(memory))
{
    if (!m_settings.removalGate)
        m_settings.removalGate = std::make_shared<core::RemovalGate>();
    // A walk measures sub-folders on every core; a cancelled walk winding down never holds up
    // the next run for long, as it stops at its next check.
    m_walkPool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    m_thread.setObjectName(QStringLiteral("UtilityEngine"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

UtilityEngine::~UtilityEngine()
{
    // Order matters: the stop makes the running operation end at its next checkpoint, closing
    // the handoff frees it from a progress wait the receiver's thread (now here) cannot serve,
    // and only then is the thread joined. Operations still queued see the stop and do nothing.
    m_stopping = true;
    m_handoff.close();
    m_thread.quit();
    m_thread.wait();
    // Every run has stopped its walk by now; wait for the walks to notice.
    m_walkPool.waitForDone();
}

template <typename Result>
void UtilityEngine::run(Caller caller, std::function<Result(const ProgressSink &, const CancelTest &)> operation,
                        std::function<void(const Result &)> finished)
{
    QMetaObject::invokeMethod(
        m_worker,
        [this, caller = std::move(caller), operation = std::move(operation), finished = std::move(finished)] {
            if (m_stopping)
                return;
            const ProgressSink progress = [this, &caller](const UtilityProgress &value) {
                if (m_stopping || !caller.progress)
                    return;
                m_handoff.send(caller.receiver, [report = caller.progress, value] { report(value); });
            };
            const CancelTest isCancelled = [this, &caller] { return m_stopping || caller.isCancelled(); };
            Result result = operation(progress, isCancelled);
            if (m_stopping)
                return;
            m_handoff.post(caller.receiver, [finished, result = std::move(result)] { finished(result); });
        },
        Qt::QueuedConnection);
}

void UtilityEngine::scanJunk(Caller caller, ReportHandler finished)
{
    run<Cancellable<UtilityReport>>(
        std::move(caller),
        [this](const ProgressSink &progress, const CancelTest &isCancelled) {
            return utilities::scanJunk(m_settings.junkRootsOverride, progress, isCancelled);
        },
        std::move(finished));
}

void UtilityEngine::scanDownloads(DownloadsAgeFilter filter, Caller caller, ReportHandler finished)
{
    run<Cancellable<UtilityReport>>(
        std::move(caller),
        [this, filter](const ProgressSink &progress, const CancelTest &isCancelled) {
            return utilities::scanDownloads(filter, m_settings.downloadsDirectoryOverride, progress, isCancelled);
        },
        std::move(finished));
}

void UtilityEngine::scanStability(Caller caller, ReportHandler finished)
{
    run<Cancellable<UtilityReport>>(
        std::move(caller),
        [](const ProgressSink &progress, const CancelTest &isCancelled) -> Cancellable<UtilityReport> {
            // The run has no checkpoints of its own; only a stopping engine drops its result.
            UtilityReport report = utilities::scanStability(progress);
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
        [this, report = std::move(report), kind](const ProgressSink &progress, const CancelTest &isCancelled) {
            return utilities::moveToTrash(report, kind, CleanableScope::forTool(kind, m_settings),
                                          *m_settings.removalGate, progress, isCancelled);
        },
        std::move(finished));
}

void UtilityEngine::scanMemory(Caller caller, ReportHandler finished)
{
    run<Cancellable<UtilityReport>>(
        std::move(caller),
        [this](const ProgressSink &progress, const CancelTest &) -> Cancellable<UtilityReport> {
            UtilityReport report = utilities::scanMemory(m_memory, progress);
            if (m_stopping)
                return std::nullopt;
            return report;
        },
        std::move(finished));
}

void UtilityEngine::quitApps(UtilityReport report, Caller caller, ReportHandler finished)
{
    run<Cancellable<UtilityReport>>(
        std::move(caller),
        [this, report = std::move(report)](const ProgressSink &progress, const CancelTest &) -> Cancellable<UtilityReport> {
            // The user cannot cancel a quit; only the engine going away cuts its wait short.
            MemorySources sources = m_memory;
            sources.sleep = [this, sleep = m_memory.sleep](std::chrono::milliseconds duration) {
                return !m_stopping && (!sleep || sleep(duration)) && !m_stopping;
            };
            UtilityReport updated = utilities::quitApps(report, sources, progress);
            if (m_stopping)
                return std::nullopt;
            return updated;
        },
        std::move(finished));
}

void UtilityEngine::analyzeDisk(Caller caller, ReportHandler finished)
{
    run<Cancellable<UtilityReport>>(
        std::move(caller),
        [this](const ProgressSink &progress, const CancelTest &isCancelled) {
            return utilities::analyzeDisk(m_settings, m_walkPool, progress, isCancelled);
        },
        std::move(finished));
}

void UtilityEngine::readStorage(QPointer<QObject> receiver, std::function<void(const StorageSnapshot &)> finished)
{
    run<StorageSnapshot>(
        Caller{std::move(receiver), {}, [] { return false; }},
        [](const ProgressSink &, const CancelTest &) { return readStorageSnapshot(); }, std::move(finished));
}

} // namespace vellomar::utilities
