#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vellomar::utilities {

// The creation and content modification dates of an item, each absent when unreadable (a
// missing file gives two absent dates). Synchronous; safe on any thread.
struct ItemDates {
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> modifiedAt;
};
[[nodiscard]] ItemDates fileDates(const QString &path);

} // namespace vellomar::utilities
