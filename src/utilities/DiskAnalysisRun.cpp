/*
 * Runs the disk walk on a pool thread while the calling thread polls it, forwards progress and
 * turns the rows into a report. analyzeDisk settles roots, size limit and access, then hands the
 * walk to runDiskWalk. The two threads meet only in a shared WalkExchange, which lets the caller
 * return on a cancel without waiting for the walk to end.
 */
#include "utilities/DiskAnalysisRun.h"

#include "platform/ByteCountText.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <memory>

namespace vellomar::utilities {
namespace {

const QString kAccessNote = QStringLiteral(
    "Vellomar can\u2019t see your home folders, so it can\u2019t tell \u201cnothing large\u201d from \u201cnot allowed to "
    "look\u201d. Allow access to map what is using space.");

const QString kReportNote = QStringLiteral(
    "Scans your home folders (Desktop, Documents, Downloads, Videos, Music, Pictures), your data and cache folders and the "
    "applications folders. Libraries collapse; busy folders roll up. This is not a full disk map \u2014 system space stays "
    "with the system.");

// What the walk and the poller share: the walk's latest progress, its outcome, and the run's
// own stop. The lock is held only to copy fields.
struct WalkExchange {
    QMutex mutex;
    QWaitCondition ended;
    QString path;
    int64_t bytes = 0;
    double fraction = 0.0;
    bool finished = false;
    Cancellable<QList<DiskHog>> rows;
    std::atomic<bool> stop{false};
};

} // namespace

UtilityReport diskAnalysisReport(const QList<DiskHog> &rows)
{
    UtilityReport report;
    report.kind = UtilityKind::diskAnalysis;
    report.diskHogs = rows;
    // Adds up the listed rows only, so the figure can be lower than the byte count shown during
    // the walk.
    for (const DiskHog &row : rows)
        report.bytesFound += row.byteSize;
    report.itemCount = int(rows.size());
    report.note = kReportNote;
    return report;
}

Cancellable<UtilityReport> runDiskWalk(const DiskWalk &walk, QThreadPool &pool, const ProgressSink &progress,
                                       const CancelTest &isCancelled, std::chrono::milliseconds pollInterval)
{
    auto exchange = std::make_shared<WalkExchange>();
    // Captures by value because this call may return before the walk does. If no pool thread is
    // free, the walk waits in the queue and the poller keeps reporting the starting state.
    pool.start([walk, exchange] {
        const DiskWalkProgress update = [&exchange](const QString &name, int64_t bytes, double fraction) {
            const QMutexLocker lock(&exchange->mutex);
            exchange->path = name;
            exchange->bytes = bytes;
            exchange->fraction = fraction;
        };
        Cancellable<QList<DiskHog>> rows = walk(update, [&exchange] { return exchange->stop.load(); });
        const QMutexLocker lock(&exchange->mutex);
        exchange->rows = std::move(rows);
        // Set under the same lock as the rows, so a poller that sees it true also finds the rows
        // in place.
        exchange->finished = true;
        exchange->ended.wakeAll();
    });
    // However this run ends, its walk stops at its next check: nothing else can revive it.
    const std::unique_ptr<WalkExchange, void (*)(WalkExchange *)> stopOnExit(
        exchange.get(), [](WalkExchange *shared) { shared->stop = true; });

    Cancellable<QList<DiskHog>> rows;
    for (;;) {
        QString path;
        int64_t bytes = 0;
        double fraction = 0.0;
        {
            const QMutexLocker lock(&exchange->mutex);
            // Tested before isCancelled, so a walk already finished at this point still delivers
            // its result. The cancel test and the sink are called outside the lock, so a slow sink
            // does not hold up the walk.
            if (exchange->finished) {
                rows = std::move(exchange->rows);
                break;
            }
            path = exchange->path;
            bytes = exchange->bytes;
            fraction = exchange->fraction;
        }
        if (isCancelled())
            return std::nullopt;
        const QString shown = path.isEmpty() ? QStringLiteral("home folders") : path;
        // Held between 0.05 and 0.95, so 1.0 appears only with the ready phase.
        progress({UtilityPhase::scanning, std::clamp(fraction, 0.05, 0.95), bytes, 0, path,
                  QStringLiteral("Analyzing %1\u2026").arg(shown)});
        const QMutexLocker lock(&exchange->mutex);
        // The walk may have finished while progress was being sent. Without this second look its
        // wake-up would be missed and a full poll interval lost. Waking early merely causes
        // another pass.
        if (!exchange->finished)
            exchange->ended.wait(&exchange->mutex, QDeadlineTimer(pollInterval));
    }
    if (!rows)
        return std::nullopt;
    UtilityReport report = diskAnalysisReport(*rows);
    progress({UtilityPhase::ready, 1.0, report.bytesFound, 0, {},
              QStringLiteral("%1 space hogs \u00b7 %2").arg(rows->size()).arg(platform::formatByteCount(report.bytesFound))});
    return report;
}

Cancellable<UtilityReport> analyzeDisk(const UtilityEngineSettings &settings, QThreadPool &pool,
                                       const ProgressSink &progress, const CancelTest &isCancelled)
{
    progress({UtilityPhase::scanning, 0.02, 0, 0, {}, QStringLiteral("Analyzing disk usage\u2026")});
    const bool overridden = settings.diskRootsOverride.has_value();
    const QStringList roots = overridden ? *settings.diskRootsOverride : diskAnalysisRoots(settings.automatedRun);
    // Given roots and automated runs skip the access check. The answer is a report, not an empty
    // result, because an empty result means cancelled.
    if (!overridden && !settings.automatedRun && (roots.isEmpty() || !canReadDiskRoots())) {
        progress({UtilityPhase::ready, 1.0, 0, 0, {}, QStringLiteral("Home folder access needed")});
        return UtilityReport::accessNeeded(UtilityKind::diskAnalysis, kAccessNote);
    }
    const int64_t minBytes = settings.diskMinBytesOverride.value_or(kDefaultDiskMinBytes);
    const DiskPlaces places = DiskPlaces::current();
    return runDiskWalk(
        [roots, minBytes, places, &pool](const DiskWalkProgress &update, const CancelTest &stop) {
            return analyzeDiskRoots(roots, minBytes, update, stop, places, &pool);
        },
        pool, progress, isCancelled);
}

} // namespace vellomar::utilities
