#pragma once

#include "core/MediaKind.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace vellomar::core {

// One scanned file. `path` is the absolute file path (the file URL of the item).
struct MediaItem {
    QUuid id = QUuid::createUuid();
    QString path;
    MediaKind kind = MediaKind::other;
    int64_t byteSize = 0;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> modifiedAt;
    std::optional<QString> contentHash;      // 64 lower-case hex digits of SHA-256
    std::optional<uint64_t> perceptualHash;  // photos only

    friend bool operator==(const MediaItem &, const MediaItem &) = default;
};

enum class DuplicateConfidence { exact, likely };

[[nodiscard]] QString rawValue(DuplicateConfidence confidence);

// Duplicates found by one scan; made with at least two items.
struct DuplicateGroup {
    QUuid id = QUuid::createUuid();
    DuplicateConfidence confidence = DuplicateConfidence::exact;
    MediaKind kind = MediaKind::other;
    QList<MediaItem> items;
    QUuid keeperID;

    // The member whose id is `keeperID`; the first member when none has it.
    [[nodiscard]] const MediaItem &keeper() const;
    // Every member but the keeper returned by keeper(), in member order.
    [[nodiscard]] QList<MediaItem> extras() const;

    friend bool operator==(const DuplicateGroup &, const DuplicateGroup &) = default;
};

} // namespace vellomar::core
