#pragma once

#include "stability/StabilityEvent.h"
#include "utilities/UtilityOperation.h"

#include <QDateTime>

// The Stability tool's run: this user's recent crash and hang reports joined with what the
// background monitor recorded. Reads only; synchronous; runs on the engine's worker.
namespace vellomar::utilities {

// At most the 40 newest reports of the last 30 days, the history's coverage and the newest
// sample's top lists. The system's new crash records are exported first. An automated run
// (`automatedRun`) exports nothing and makes no access check; otherwise the access report
// when report folders exist but none can be listed. Never fails and cannot be cancelled.
[[nodiscard]] UtilityReport scanStability(const ProgressSink &progress, bool automatedRun,
                                          const QDateTime &now = QDateTime::currentDateTimeUtc());

// "Last sample · <free> free (approx.)", 0 bytes when the sample has no free figure.
[[nodiscard]] QString lastSampleNote(const stability::StabilityEvent &event);

} // namespace vellomar::utilities
