#pragma once

#include "core/MediaItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vellomar::core {

// Which copy of a group stays where it is. The order: a Live Photo still with its motion clip
// beside it, then HEIC/HEIF before other formats and JPEG last, then a name that does not look
// like a copy, then the older file, then the shorter path, then the smaller path text.
//
// All functions are pure apart from companionRank(), which asks the file system whether a
// motion clip exists; they may run on any thread.

// 0 for a photo whose motion clip is found beside it, else 1 (touches the disk).
[[nodiscard]] int companionRank(const MediaItem &item);
// 0 for HEIC/HEIF photos, 2 for JPEG photos, 1 for every other item.
[[nodiscard]] int formatRank(const MediaItem &item);
// How much a file name looks like a copy ("x copy.jpg", "x (1).jpg", "copy of x.jpg"…); 0 when not.
[[nodiscard]] int copyNamePenalty(const QString &fileName);

// Everything the keeper order compares, computed once per item so that a sort never asks the
// disk and always sees consistent answers.
struct KeeperRank {
    int companion = 1;
    int format = 1;
    int copyPenalty = 0;
    QDateTime date; // creation, else modification; invalid ranks after every real date
    qsizetype pathLength = 0; // in grapheme clusters
    QString normalizedPath;   // canonical composition, so equivalent spellings compare equal

    [[nodiscard]] static KeeperRank of(const MediaItem &item);
};

// True when the item ranked `a` goes before the item ranked `b`. A strict weak order.
[[nodiscard]] bool keeperPrecedes(const KeeperRank &a, const KeeperRank &b);
// The same for two items (ranks both, so it touches the disk twice; not for use in a sort).
[[nodiscard]] bool keeperPrecedes(const MediaItem &a, const MediaItem &b);

// The first item of a stable sort by the keeper order. `items` must not be empty.
[[nodiscard]] const MediaItem &pickKeeper(const QList<MediaItem> &items);

// The kind most of the items have; ties go to any of them. `items` must not be empty.
[[nodiscard]] MediaKind dominantKind(const QList<MediaItem> &items);

// Sum of the byte sizes of a group's extras.
[[nodiscard]] int64_t reclaimableBytes(const DuplicateGroup &group);
// True when `a` frees more bytes than `b`: the order of group lists.
[[nodiscard]] bool reclaimableFirst(const DuplicateGroup &a, const DuplicateGroup &b);

} // namespace vellomar::core
