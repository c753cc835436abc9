#pragma once

#include "core/MediaItem.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QUuid>

#include <cstdint>

namespace vellomar::app {

// The scanned files, with where each one sits, so one quarantined file in a library of
// 200,000 is taken out without walking (or copying) the whole list. The order of the items is
// not kept when one leaves: nothing shows the library in order.
//
// Both catalogs make their lookup tables on a worker when the list is replaced, so the
// screen showing new results does not wait for them; the first change waits if they are not
// ready yet. Main thread.
class LibraryCatalog {
public:
    [[nodiscard]] const QList<core::MediaItem> &items() const { return m_items; }
    // Replaces the items; false when they are the same.
    bool assign(QList<core::MediaItem> items);
    // Takes out the items with these identifiers; whether any was there.
    bool remove(const QSet<QUuid> &itemIDs);

private:
    using Positions = QHash<QUuid, qsizetype>;
    Positions &positions();

    QList<core::MediaItem> m_items;
    Positions m_positions;
    QFuture<Positions> m_pendingPositions;
};

// One list of duplicate groups, with which groups hold each item and the bytes the extra
// copies take, so a change to one group edits that group in place: a list of 100,000 groups
// is neither copied nor walked item by item for one file.
class GroupCatalog {
public:
    [[nodiscard]] const QList<core::DuplicateGroup> &groups() const { return m_groups; }
    [[nodiscard]] int64_t reclaimableBytes() const { return m_reclaimableBytes; }
    // Replaces the groups; false when they are the same.
    bool assign(QList<core::DuplicateGroup> groups);
    // Makes `keeperID` the keeper of the group; false when there is no such group or the item
    // is not one of its copies (anything else would leave every copy looking like an extra).
    bool setKeeper(const QUuid &groupID, const QUuid &keeperID);
    // Takes the items out of the groups holding them; a group left with one copy leaves, and a
    // group whose keeper left ranks its copies again. Whether any group changed.
    bool removeItems(const QSet<QUuid> &itemIDs);

private:
    // Item → the groups holding it (one, for what a scan makes).
    using GroupsOfItem = QMultiHash<QUuid, QUuid>;
    GroupsOfItem &groupsOfItem();
    void index(const core::DuplicateGroup &group);
    void unindex(const core::DuplicateGroup &group);

    QList<core::DuplicateGroup> m_groups;
    GroupsOfItem m_groupsOfItem;
    QFuture<GroupsOfItem> m_pendingGroupsOfItem;
    int64_t m_reclaimableBytes = 0;
};

} // namespace vellomar::app
