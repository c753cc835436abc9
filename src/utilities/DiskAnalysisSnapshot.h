#pragma once

#include "platform/Error.h"
#include "utilities/UtilityModels.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace vellomar::utilities {

// The last Disk Analysis result, kept in "disk-analysis-latest.json" in the support folder so
// the Maintain screen shows it again after a restart. JSON: {"scannedAt": seconds since 2001,
// "bytesFound", "note", "hogs": [{"url": percent-encoded file URL, "byteSize",
// "immediateChildCount", "rollupReason", "category"}]}, compact. Every key is required when
// reading; an unknown category or a "url" that is not a file URL rejects the whole file.
// Safe on any thread.
struct DiskAnalysisSnapshot {
    QDateTime scannedAt;
    int64_t bytesFound = 0;
    QString note;
    QList<DiskHog> hogs; // in report order

    friend bool operator==(const DiskAnalysisSnapshot &, const DiskAnalysisSnapshot &) = default;

    // What a Disk Analysis report (the access report included) leaves behind, made at `now`.
    [[nodiscard]] static DiskAnalysisSnapshot of(const UtilityReport &report, const QDateTime &now);

    // The report it restores: kind diskAnalysis, its hogs, bytesFound, note and count.
    [[nodiscard]] UtilityReport report() const;

    // <support folder>/disk-analysis-latest.json (inside "Test/<suite>" with a test suite).
    // The one definition, used by the clear-all action and housekeeping too.
    [[nodiscard]] static QString filePath();

    // Writes the file as one atomic replace (folders made when missing).
    [[nodiscard]] platform::Status write(const QString &path = filePath()) const;
    // The stored snapshot; none when the file is missing, unreadable or not a valid snapshot.
    [[nodiscard]] static std::optional<DiskAnalysisSnapshot> read(const QString &path = filePath());
    // Removes the stored file; a missing file or a failure is ignored.
    static void deleteStored();

    [[nodiscard]] nlohmann::json toJson() const;
    [[nodiscard]] static std::optional<DiskAnalysisSnapshot> fromJson(const nlohmann::json &json);
};

} // namespace vellomar::utilities
