#include "state/SupportFiles.h"

#include "state/ReviewPrompt.h"
#include "stability/StabilityHistoryStore.h"
#include "stability/StabilityHistoryWriter.h"
#include "platform/Preferences.h"
#include "utilities/DiskAnalysisSnapshot.h"

#include <QDateTime>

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

QFuture<void> resetStabilityHistory()
{
    return stability::StabilityHistoryWriter::reset();
}

void recordReviewPromptSuccessDay(const QDate &day)
{
    auto defaults = platform::openAppUserDefaults();
    if (defaults->value(QStringLiteral("reviewPromptSettled")).toBool())
        return;
    // Whole days since 1970 of the start of that day in the user's calendar and time zone.
    const qint64 dayNumber = day.startOfDay().toSecsSinceEpoch() / 86400;
    const QVariant stored = defaults->value(QStringLiteral("reviewPromptLastSuccessDay"));
    if (stored.isValid() && stored.toLongLong() == dayNumber)
        return;
    defaults->setValue(QStringLiteral("reviewPromptLastSuccessDay"), dayNumber);
    defaults->setValue(QStringLiteral("reviewPromptSuccessCount"),
                       defaults->value(QStringLiteral("reviewPromptSuccessCount")).toInt() + 1);
    defaults->sync();
    ReviewPrompt::inviteIfDue(QDateTime::currentDateTime());
}

} // namespace vellomar::app::SupportFiles
