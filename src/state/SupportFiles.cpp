#include "state/SupportFiles.h"

#include "state/ReviewPrompt.h"
#include "stability/StabilityHistoryStore.h"
#include "platform/AppPaths.h"
#include "platform/FileTree.h"
#include "platform/Preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace vellomar::app::SupportFiles {

QString diskAnalysisSnapshotPath()
{
    return platform::supportDirectory() + QStringLiteral("/disk-analysis-latest.json");
}

QString stabilityFolderPath()
{
    return stability::StabilityHistoryStore::folderPath();
}

void deleteDiskAnalysisSnapshot()
{
    const QString path = diskAnalysisSnapshotPath();
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
        (void)platform::removeTree(path);
}

void resetStabilityHistory()
{
    stability::StabilityHistoryStore::reset();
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
