/*
 * Resolves the group first and then searches the challenger among that group's non-keepers,
 * copying what it finds, so a pair stays usable after the list changes.
 */
#include "duplicates/ComparePair.h"

namespace vellomar::duplicates {

ComparePair ComparePair::derive(const QList<core::DuplicateGroup> &groups, const std::optional<QUuid> &groupID,
                                const std::optional<QUuid> &challengerID)
{
    ComparePair pair;
    if (groups.isEmpty())
        return pair;
    pair.group = groups.first();
    for (qsizetype i = 0; groupID && i < groups.size(); ++i) {
        if (groups[i].id == *groupID) {
            pair.group = groups[i];
            pair.groupIndex = i;
            break;
        }
    }
    for (const core::MediaItem &item : pair.group->items) {
        if (item.id != pair.group->keeperID)
            pair.challengers.append(item);
    }
    // A group holding just its keeper comes back with `group` set and no challenger, so isShown()
    // is false.
    if (pair.challengers.isEmpty())
        return pair;
    pair.challenger = pair.challengers.first();
    for (qsizetype i = 0; challengerID && i < pair.challengers.size(); ++i) {
        if (pair.challengers[i].id == *challengerID) {
            pair.challenger = pair.challengers[i];
            pair.challengerIndex = i;
            break;
        }
    }
    return pair;
}

qsizetype wrappedIndex(qsizetype index, qsizetype step, qsizetype count)
{
    // C++ remainders keep the sign, hence the second step: index 0, step −1, count 3 gives −1,
    // then 2.
    return ((index + step) % count + count) % count;
}

} // namespace vellomar::duplicates
