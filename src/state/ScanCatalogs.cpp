/*
 * Pairs each list with a hash that leads from an item's identifier to its position or to its
 * groups, so removals look items up instead of searching for them. Replacing a list starts a job
 * that fills the hash from a shared copy. The accessors positions() and groupsOfItem() collect
 * that job's result, so lookups must go through them and not through the member tables. A removal
 * then keeps list, hash and, for groups, the running byte total in step.
 */
#include "state/ScanCatalogs.h"

#include "core/scan/KeeperRanking.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace vellomar::app {

namespace {

// Takes the value of a table made on a worker once it is done.
template <typename Table>
Table &settled(Table &table, QFuture<Table> &pending)
{
    // A valid future means the table has not been collected yet: takeResult blocks until the job
    // ends and moves the table out. Later calls find no future and return the member at once.
    if (pending.isValid()) {
        table = pending.takeResult();
        pending = {};
    }
    return table;
}

} // namespace

bool LibraryCatalog::assign(QList<core::MediaItem> items)
{
    if (items == m_items)
        return false;
    m_items = std::move(items);
    m_positions.clear();
    // Replacing the future also drops the result of a job still running for the earlier list, so a
    // stale table can't be collected.
    m_pendingPositions = QtConcurrent::run([shared = m_items]() mutable {
        // The worker's share of the list is let go before the result is handed over, so a
        // change made right after never copies the list.
        const QList<core::MediaItem> items = std::exchange(shared, {});
        Positions positions;
        positions.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            positions.insert(items.at(i).id, i);
        return positions;
    });
    return true;
}

LibraryCatalog::Positions &LibraryCatalog::positions()
{
    return settled(m_positions, m_pendingPositions);
}

bool LibraryCatalog::remove(const QSet<QUuid> &itemIDs)
{
    bool removed = false;
    // Collected once, before the list is edited, because the job records positions in the list as
    // it was assigned.
    Positions &positions = this->positions();
    for (const QUuid &id : itemIDs) {
        const auto found = positions.constFind(id);
        if (found == positions.cend())
            continue;
        const qsizetype position = found.value();
        positions.erase(found);
        // The last item takes the leaving one's place, so nothing after it moves.
        const qsizetype last = m_items.size() - 1;
        // With items A, B, C, D, removing B moves D to position 1 and records 1 for D before the
        // tail is cut. When the leaving item is itself the last, this step must be skipped, or the
        // entry just erased would be inserted again.
        if (position != last) {
            m_items[position] = std::move(m_items[last]);
            positions[m_items.at(position).id] = position;
        }
        m_items.removeLast();
        removed = true;
    }
    return removed;
}

bool GroupCatalog::assign(QList<core::DuplicateGroup> groups)
{
    if (groups == m_groups)
        return false;
    m_groups = std::move(groups);
    m_groupsOfItem.clear();
    m_reclaimableBytes = 0;
    // Summed here and not in the job, so the total is right as soon as assign returns.
    for (const core::DuplicateGroup &group : std::as_const(m_groups))
        m_reclaimableBytes += core::reclaimableBytes(group);
    m_pendingGroupsOfItem = QtConcurrent::run([shared = m_groups]() mutable {
        const QList<core::DuplicateGroup> groups = std::exchange(shared, {});
        GroupsOfItem groupsOfItem;
        for (const core::DuplicateGroup &group : groups)
            for (const core::MediaItem &item : group.items)
                groupsOfItem.insert(item.id, group.id);
        return groupsOfItem;
    });
    return true;
}

GroupCatalog::GroupsOfItem &GroupCatalog::groupsOfItem()
{
    return settled(m_groupsOfItem, m_pendingGroupsOfItem);
}

void GroupCatalog::index(const core::DuplicateGroup &group)
{
    for (const core::MediaItem &item : group.items)
        groupsOfItem().insert(item.id, group.id);
    m_reclaimableBytes += core::reclaimableBytes(group);
}

void GroupCatalog::unindex(const core::DuplicateGroup &group)
{
    // Removes only the pair of this item and this group; links to other groups holding the item
    // stay.
    for (const core::MediaItem &item : group.items)
        groupsOfItem().remove(item.id, group.id);
    m_reclaimableBytes -= core::reclaimableBytes(group);
}

bool GroupCatalog::setKeeper(const QUuid &groupID, const QUuid &keeperID)
{
    const auto found = std::find_if(m_groups.cbegin(), m_groups.cend(),
                                    [&groupID](const core::DuplicateGroup &g) { return g.id == groupID; });
    // Naming the current keeper again also returns false, as nothing changes.
    if (found == m_groups.cend() || found->keeperID == keeperID
        || std::none_of(found->items.cbegin(), found->items.cend(),
                        [&keeperID](const core::MediaItem &item) { return item.id == keeperID; }))
        return false;
    const auto group = m_groups.begin() + (found - m_groups.cbegin());
    // The total drops the group's bytes under the old keeper and regains them under the new one.
    // Membership stays the same, so the item table needs no update.
    m_reclaimableBytes -= core::reclaimableBytes(*group);
    group->keeperID = keeperID;
    m_reclaimableBytes += core::reclaimableBytes(*group);
    return true;
}

bool GroupCatalog::removeItems(const QSet<QUuid> &itemIDs)
{
    QSet<QUuid> touched;
    for (const QUuid &id : itemIDs)
        for (const QUuid &groupID : groupsOfItem().values(id))
            touched.insert(groupID);
    if (touched.isEmpty())
        return false;

    const auto removed = [&itemIDs](const core::MediaItem &item) { return itemIDs.contains(item.id); };
    QSet<QUuid> dissolved;
    // One pass over the groups' own identifiers, however many files left, ending at the last
    // group touched.
    qsizetype left = touched.size();
    for (auto group = m_groups.begin(); group != m_groups.end() && left > 0; ++group) {
        if (!touched.contains(group->id))
            continue;
        --left;
        // Must come before the items leave: it walks the group as it was indexed, and would
        // otherwise miss the leaving items' links and subtract the wrong bytes.
        unindex(*group);
        group->items.removeIf(removed);
        if (group->items.size() < 2) {
            // Already unindexed, so only its place in the list remains; that is removed after the
            // loop, keeping the iterator valid.
            dissolved.insert(group->id);
            continue;
        }
        if (itemIDs.contains(group->keeperID)) {
            // Ranks are taken once, so the sort never asks the disk twice for one item.
            QList<std::pair<core::KeeperRank, qsizetype>> ranked;
            for (qsizetype i = 0; i < group->items.size(); ++i)
                ranked.append({core::KeeperRank::of(group->items.at(i)), i});
            // Stable, so among equal ranks the copy listed first becomes keeper.
            std::stable_sort(ranked.begin(), ranked.end(),
                             [](const auto &a, const auto &b) { return core::keeperPrecedes(a.first, b.first); });
            group->keeperID = group->items.at(ranked.first().second).id;
        }
        index(*group);
    }
    if (!dissolved.isEmpty())
        m_groups.removeIf([&dissolved](const core::DuplicateGroup &group) { return dissolved.contains(group.id); });
    return true;
}

} // namespace vellomar::app
