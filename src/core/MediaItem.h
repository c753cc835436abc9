#pragma once

#include "core/MediaKind.h"
#include "platform/FileIdentity.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace vellomar::core {

// A new random identifier (version 4) for an item or a group. A scan makes one per file, so
// it comes from a per-thread generator seeded from the system's entropy once, rather than
// asking the system for randomness 200,000 times.
[[nodiscard]] QUuid newScanIdentifier();

// One scanned file. `path` is the absolute file path (the file URL of the item).
struct MediaItem {
    QUuid id = newScanIdentifier();
    QString path;
    MediaKind kind = MediaKind::other;
    int64_t byteSize = 0;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> modifiedAt;
    std::optional<QString> contentHash;      // 64 lower-case hex digits of SHA-256
    std::optional<uint64_t> perceptualHash;  // photos only
    platform::FileIdentity identity;         // as listed by the scan; unknown when no scan listed it

    friend bool operator==(const MediaItem &, const MediaItem &) = default;
};

// True when the file at the item's path is still the one its scan listed: same device, inode,
// size, modification and change time. An item that no scan listed has nothing to compare and
// counts as unchanged.
[[nodiscard]] bool isStillAsScanned(const MediaItem &item);

enum class DuplicateConfidence { exact, likely };

[[nodiscard]] QString rawValue(DuplicateConfidence confidence);

// Duplicates found by one scan; made with at least two items.
struct DuplicateGroup {
    QUuid id = newScanIdentifier();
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
