#pragma once

#include "utilities/UtilityOperation.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include "platform/FileIdentity.h"

#include <optional>

// Downloads Dust: the entries directly inside the Downloads folder last modified before a
// cut-off of 30 or 90 days, each with its size, none preselected. Entries are read as
// themselves (a link is never followed, never listed). Synchronous; runs on the engine's worker.
namespace vellomar::utilities {

// One old entry found in Downloads.
struct DownloadsEntry {
    QString path;
    int64_t byteSize = 0; // always above 0
    std::optional<QDateTime> modifiedAt;
    std::optional<QDateTime> createdAt;
    std::optional<platform::FileIdentity> identity; // as listed
};

// The XDG download folder, or the fixture home's "Downloads" in automated runs; none when the
// user has none (a download folder set to the home itself or above it counts as none).
[[nodiscard]] std::optional<QString> downloadsFolder();

// The entries of `folder` modified strictly before `cutoff`, in listing order. Stops early when
// cancelled; a folder that is missing or cannot be listed gives an empty list.
[[nodiscard]] QList<DownloadsEntry> downloadsItemSizes(const QString &folder, const QDateTime &cutoff,
                                                       const CancelTest &isCancelled);

// The whole scan of `folderOverride` or the Downloads folder. The access report when there is
// no Downloads folder or it cannot be listed (checked only without an override, outside
// automated runs: `automatedRun`); none when cancelled.
[[nodiscard]] Cancellable<UtilityReport> scanDownloads(DownloadsAgeFilter filter,
                                                       const std::optional<QString> &folderOverride,
                                                       bool automatedRun,
                                                       const ProgressSink &progress, const CancelTest &isCancelled,
                                                       const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace vellomar::utilities
