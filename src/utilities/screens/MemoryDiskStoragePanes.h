#pragma once

#include "utilities/UtilityModels.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The result cards of Memory Relief (running apps), Disk Analysis (space hogs) and Storage
// Pulse (the disk snapshot). Each is built from the published report; a click goes to the
// given action. Main thread only.
namespace vellomar::utilities {

// The size a full Disk Analysis bar stands for: the first (largest) hog's, at least 1.
[[nodiscard]] int64_t diskBarScale(const QList<DiskHog> &hogs);
// The filled part of a hog's bar, 0 to 1 (no minimum).
[[nodiscard]] double diskBarFraction(const DiskHog &hog, int64_t scale);
// "Caches the system may clear": the important-usage figure above free space, else 0.
[[nodiscard]] int64_t clearableCacheBytes(const StorageSnapshot &snapshot);
[[nodiscard]] QString categoryLabel(DiskHogCategory category);
// "Saved " and the date in the medium date and short time style.
[[nodiscard]] QString savedStampText(const QDateTime &date);

// "utilityMemoryList": the running apps with their selection marks; rows stay clickable
// while a run is busy.
[[nodiscard]] QWidget *makeRunningAppsPane(const QList<MemoryAppEntry> &apps, const std::function<void(int32_t)> &toggle);
// "utilityDiskAnalysisList": the space hogs with bars and tags; a row reveals its folder, and
// `revealFailed` hears why it could not.
[[nodiscard]] QWidget *makeDiskHogPane(const QList<DiskHog> &hogs, const std::optional<QDateTime> &scannedAt,
                                       const std::function<void(const QString &message)> &revealFailed = {});
// The disk snapshot card; null when the report has no snapshot.
[[nodiscard]] QWidget *makeStoragePane(const std::optional<StorageSnapshot> &snapshot);

} // namespace vellomar::utilities
