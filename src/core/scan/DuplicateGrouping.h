#pragma once

#include "core/MediaItem.h"

#include <QList>
#include <QThreadPool>

namespace vellomar::core {

// Exact groups: items with the same content hash (items without one never group), each with
// its keeper ranked, the groups that free the most bytes first. Within a group items keep
// their input order; groups that free the same amount keep the order of their first member.
// With a pool, the keepers are ranked on its threads as well (ranking a photo asks the disk
// for its motion clip), the result the same.
[[nodiscard]] QList<DuplicateGroup> exactGroups(const QList<MediaItem> &items, QThreadPool *pool = nullptr);

// Likely groups, one greedy pass: photos with a perceptual hash that are in no exact group,
// in input order; each unused one seeds a group that every later unused candidate within
// `maxDistance` bits of the seed joins (distances are measured to the seed only), unless the
// tones refuse the pair (nearDuplicates: flat pictures, or plainly other brightness; two
// pictures on a plain surround are judged by a finer look, a few bits further apart). Groups
// of two or more, keeper ranked, the largest saving first; ties keep their seeds' order.
[[nodiscard]] QList<DuplicateGroup> likelyGroups(const QList<MediaItem> &items,
                                                 const QList<DuplicateGroup> &exactGroups, int maxDistance);

struct DuplicateGroups {
    QList<DuplicateGroup> exact;
    QList<DuplicateGroup> likely;
};
// exactGroups() and likelyGroups() of the same items, the same groups. With a pool both are
// built at once on its threads: which photos are in an exact group is known before any of
// their keepers is ranked.
[[nodiscard]] DuplicateGroups duplicateGroups(const QList<MediaItem> &items, int maxDistance, QThreadPool *pool);

} // namespace vellomar::core
