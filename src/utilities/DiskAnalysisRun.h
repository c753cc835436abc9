#pragma once

#include "utilities/DiskAnalysis.h"
#include "utilities/UtilityEngineSettings.h"

#include <QThreadPool>

#include <chrono>
#include <functional>

// Disk Analysis as an engine operation: the access probe, the walk on a thread of the
// engine's walk pool, progress at a steady pace of one value per 80 ms poll, cancellation
// within one poll, and the report.
namespace vellomar::utilities {

// The walk a run starts: the rows, or none when its stop test answered true.
using DiskWalk = std::function<Cancellable<QList<DiskHog>>(const DiskWalkProgress &, const CancelTest &)>;

inline constexpr std::chrono::milliseconds kDiskPollInterval{80};

// Runs `walk` on `pool` and polls it every `pollInterval` (the wait ends early when the walk ends),
// reporting {scanning, fraction clamped to 0.05–0.95, bytes, name, "Analyzing <name>…"}, then
// the final progress and the report. The walk gets a stop test of its own, set when this run
// ends for any reason, so a later run that clears the caller's flag cannot revive it; it is
// never given `isCancelled` itself. When cancelled, returns at the next poll without waiting
// for the walk, which stops at its next check; its outcome is dropped.
[[nodiscard]] Cancellable<UtilityReport> runDiskWalk(const DiskWalk &walk, QThreadPool &pool,
                                                     const ProgressSink &progress, const CancelTest &isCancelled,
                                                     std::chrono::milliseconds pollInterval = kDiskPollInterval);

// The whole operation: first progress, the roots (the override, else diskAnalysisRoots), the
// access probe (only without an override, outside automated runs; "Home folder access
// needed"), the minimum size (the override, else 25 MiB), then runDiskWalk with the walk's
// sub-folders measured on `pool` too (it must outlive the walk: the engine waits for it).
[[nodiscard]] Cancellable<UtilityReport> analyzeDisk(const UtilityEngineSettings &settings, QThreadPool &pool,
                                                     const ProgressSink &progress, const CancelTest &isCancelled);

// The report of a finished walk: "<n> space hogs · <size>" and the explaining note.
[[nodiscard]] UtilityReport diskAnalysisReport(const QList<DiskHog> &rows);

} // namespace vellomar::utilities
