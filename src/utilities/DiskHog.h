#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace vellomar::utilities {

// A coarse kind of a Disk Analysis row, decided from its path; stored by its case name.
enum class DiskHogCategory { music, photos, videos, documents, developer, library, downloads, other };

// "music", "photos", …; and back, none for any other text.
[[nodiscard]] QString rawValue(DiskHogCategory category);
[[nodiscard]] std::optional<DiskHogCategory> diskHogCategoryFromRawValue(const QString &raw);
[[nodiscard]] QList<DiskHogCategory> allDiskHogCategories();

// One Disk Analysis row: a file, folder or bundle counted as one place.
struct DiskHog {
    QString path; // also its identity
    int64_t byteSize = 0;
    int immediateChildCount = 0; // entries directly inside, hidden ones not counted
    QString rollupReason;        // why this is one row
    DiskHogCategory category = DiskHogCategory::other;

    friend bool operator==(const DiskHog &, const DiskHog &) = default;
};

} // namespace vellomar::utilities
