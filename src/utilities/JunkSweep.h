#pragma once

#include "utilities/JunkCatalog.h"
#include "utilities/UtilityOperation.h"

#include <QDateTime>
#include <QList>

#include <optional>

// Junk Sweep: lists the entries directly inside each junk root, rates each by risk,
// preselects the safe ones and returns one report with a note. Nothing is moved here.
// Only direct entries of a root are ever listed (or, for a root that holds nothing but
// hidden entries, the root itself); links, protected places and the application's own folders
// never are. Synchronous; runs on the engine's worker.
namespace vellomar::utilities {

// The whole sweep over `rootsOverride` (in its order, without the Library check) or the
// catalogue's roots (an automated run's, without the Library check, when `automatedRun`).
// Returns the access report when nothing can be read, none when cancelled.
[[nodiscard]] Cancellable<UtilityReport> scanJunk(const std::optional<QList<JunkCatalog::Root>> &rootsOverride,
                                                  bool automatedRun,
                                                  const ProgressSink &progress, const CancelTest &isCancelled);

// The caches root: every visible entry except protected and system cache folders.
[[nodiscard]] Cancellable<QList<UtilityItem>> scanCachesRoot(const QString &root, JunkCatalog::RootKind kind,
                                                             const CancelTest &isCancelled);
// Any other root; a root that lists only hidden entries becomes one item for itself, a root
// that cannot be listed gives nothing.
[[nodiscard]] Cancellable<QList<UtilityItem>> scanJunkRoot(const QString &root, JunkCatalog::RootKind kind,
                                                           const CancelTest &isCancelled);
// The private temporary folder: entries left alone for 12 hours.
[[nodiscard]] Cancellable<QList<UtilityItem>> scanTemporaryRoot(const QString &root, const CancelTest &isCancelled,
                                                                const QDateTime &now = QDateTime::currentDateTimeUtc());

// Sorts by risk, then size (largest first), stably, and drops items under 64 KiB from lists of
// nine or more.
[[nodiscard]] QList<UtilityItem> rankedJunkItems(QList<UtilityItem> items);
// The note under a sweep's result.
[[nodiscard]] QString junkSweepNote(const QList<UtilityItem> &items);

} // namespace vellomar::utilities
