#pragma once

#include "core/MediaItem.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace vellomar::duplicates {

// The pair the comparison shows, derived afresh from the review groups and the two
// identifiers the Review screen keeps: the group named by `groupID`, else the first group;
// against its keeper, the challenger named by `challengerID`, else the first challenger.
// An identifier that names nothing any more falls back the same way. Plain value.
struct ComparePair {
    std::optional<core::DuplicateGroup> group;
    qsizetype groupIndex = 0;
    QList<core::MediaItem> challengers; // the group's non-keepers, in member order
    std::optional<core::MediaItem> challenger;
    qsizetype challengerIndex = 0;

    [[nodiscard]] static ComparePair derive(const QList<core::DuplicateGroup> &groups,
                                            const std::optional<QUuid> &groupID,
                                            const std::optional<QUuid> &challengerID);

    // Both a group and a challenger: there is something to compare.
    [[nodiscard]] bool isShown() const { return group && challenger; }
};

// `index` + `step` wrapped into 0…count−1 in both directions; count must be above 0.
[[nodiscard]] qsizetype wrappedIndex(qsizetype index, qsizetype step, qsizetype count);

} // namespace vellomar::duplicates
