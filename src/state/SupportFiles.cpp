/*
 * Forwards each call to the class that keeps the data, adding no state, locking or error handling
 * of its own. Callers of these functions therefore need not include the headers of the stability
 * history, disk analysis or review prompt.
 */
#include "state/SupportFiles.h"

#include "state/ReviewPrompt.h"
#include "stability/StabilityHistoryStore.h"
#include "stability/StabilityHistoryWriter.h"
#include "utilities/DiskAnalysisSnapshot.h"

namespace vellomar::app::SupportFiles {

QString diskAnalysisSnapshotPath()
{
    return utilities::DiskAnalysisSnapshot::filePath();
}

QString stabilityFolderPath()
{
    return stability::StabilityHistoryStore::folderPath();
}

void deleteDiskAnalysisSnapshot()
{
    utilities::DiskAnalysisSnapshot::deleteStored();
}

QFuture<platform::Status> resetStabilityHistory()
{
    return stability::StabilityHistoryWriter::reset();
}

void recordReviewPromptSuccessDay(const QDate &day) { ReviewPrompt::recordSuccessDay(day); }

} // namespace vellomar::app::SupportFiles
