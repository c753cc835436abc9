#pragma once

#include "platform/Error.h"

#include <QDate>
#include <QFuture>
#include <QString>

// The few file and preference effects that the data reset, housekeeping and the duplicate
// actions have on data kept by other parts of the application (the disk analysis, the
// stability history, the review prompt). None of these effects may stop the work that asks
// for it: the history's reset gives its status for the reset to report, the review prompt
// says its own failures (ReviewPrompt::saveFailed). Safe on any thread.
namespace vellomar::app::SupportFiles {

// <support folder>/disk-analysis-latest.json.
[[nodiscard]] QString diskAnalysisSnapshotPath();
// <support folder>/Stability.
[[nodiscard]] QString stabilityFolderPath();

// Removes the stored disk analysis.
void deleteDiskAnalysisSnapshot();
// Removes the stability folder with its history and saved monitor state, and makes it again,
// empty, so the monitor stays off at the next launch. Runs on the history's writer, after
// every change asked before it; the future finishes once it is done, with why it could not.
QFuture<platform::Status> resetStabilityHistory();
// Counts a day on which duplicates were cleaned up ("reviewPromptSuccessCount", once a day by
// "reviewPromptLastSuccessDay"), unless "reviewPromptSettled" is set; a newly counted day may
// invite a review (ReviewPrompt::inviteIfDue). Main thread.
void recordReviewPromptSuccessDay(const QDate &day);

} // namespace vellomar::app::SupportFiles
