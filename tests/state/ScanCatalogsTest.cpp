/*
 * Checks the two catalogues' bookkeeping while they are edited piece by piece. Small in-memory
 * lists are handed to assign(), changed by item or group identifier, and then compared with what
 * should be left. The edits return whether anything changed, and the tests check both answers. For
 * groups, the running total of reclaimable bytes is compared with a sum worked out by hand or
 * afresh from the groups.
 */
#include "state/ScanCatalogs.h"

#include "core/scan/KeeperRanking.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vellomar::testing {
namespace {

using app::GroupCatalog;
using app::LibraryCatalog;

// No identifier is set here, yet the tests remove items by `id`, so they rely on each new
// MediaItem having its own.
core::MediaItem item(const char *name, int64_t size)
{
    core::MediaItem made;
    made.path = QStringLiteral("/library/") + QString::fromLatin1(name);
    made.byteSize = size;
    made.kind = core::MediaKind::photo;
    return made;
}

core::DuplicateGroup group(QList<core::MediaItem> items)
{
    core::DuplicateGroup made;
    made.items = std::move(items);
    // The first item listed is the keeper, which fixes the totals the tests expect. The list must
    // not be empty, as first() needs an element.
    made.keeperID = made.items.first().id;
    return made;
}

// Sums every group from scratch, as an independent check on the total that the catalogue adjusts
// with each edit.
int64_t recounted(const QList<core::DuplicateGroup> &groups)
{
    int64_t total = 0;
    for (const auto &g : groups)
        total += core::reclaimableBytes(g);
    return total;
}

// Sorted, so that a comparison does not depend on where a removal has moved the remaining items.
QStringList paths(const QList<core::MediaItem> &items)
{
    QStringList result;
    for (const auto &i : items)
        result.append(i.path);
    result.sort();
    return result;
}

TEST(LibraryCatalogTest, RemovesOnlyTheGivenItemsWhereverTheySitAndKeepsFindingTheRest)
{
    const QList<core::MediaItem> items{item("a", 1), item("b", 2), item("c", 3), item("d", 4), item("e", 5)};
    LibraryCatalog library;
    ASSERT_TRUE(library.assign(items));
    EXPECT_FALSE(library.assign(items)) << "the same list is no change";

    // Last, first, then an identifier the library does not hold.
    EXPECT_TRUE(library.remove({items.at(4).id}));
    // One known identifier is enough for a change; the unknown one beside it is passed over.
    EXPECT_TRUE(library.remove({items.at(0).id, QUuid::createUuid()}));
    EXPECT_FALSE(library.remove({QUuid::createUuid()}));
    EXPECT_EQ(paths(library.items()), (QStringList{QStringLiteral("/library/b"), QStringLiteral("/library/c"),
                                                   QStringLiteral("/library/d")}));
    // The item moved into a freed place is still found.
    EXPECT_TRUE(library.remove({items.at(3).id, items.at(1).id}));
    EXPECT_EQ(paths(library.items()), QStringList{QStringLiteral("/library/c")});
}

TEST(GroupCatalogTest, RemovingItemsEditsTheirGroupsReranksKeepersDropsSinglesAndKeepsTheTotal)
{
    core::MediaItem bigKeeper = item("keep", 100);
    core::MediaItem copy = item("copy", 100);
    core::MediaItem third = item("third", 100);
    const core::DuplicateGroup threeCopies = group({bigKeeper, copy, third});
    const core::DuplicateGroup pair = group({item("p1", 10), item("p2", 10)});
    const core::DuplicateGroup untouched = group({item("u1", 7), item("u2", 7)});
    GroupCatalog catalog;
    ASSERT_TRUE(catalog.assign({threeCopies, pair, untouched}));
    // One copy per group stays: 3 x 100 frees 200, 2 x 10 frees 10 and 2 x 7 frees 7.
    EXPECT_EQ(catalog.reclaimableBytes(), 200 + 10 + 7);

    // The keeper of the first group and one copy of the pair leave in one change.
    ASSERT_TRUE(catalog.removeItems({bigKeeper.id, pair.items.at(1).id}));
    ASSERT_EQ(catalog.groups().size(), 2) << "the pair is down to one copy and leaves";
    const core::DuplicateGroup &edited = catalog.groups().at(0);
    EXPECT_EQ(edited.id, threeCopies.id);
    EXPECT_EQ(edited.items.size(), 2);
    // The two copies left are equal in size, so the test accepts either as the new keeper.
    EXPECT_TRUE(edited.keeperID == copy.id || edited.keeperID == third.id);
    // The untouched group moves up from index 2 to 1 when the pair leaves, and is otherwise equal
    // to what was assigned.
    EXPECT_EQ(catalog.groups().at(1), untouched);
    EXPECT_EQ(catalog.reclaimableBytes(), recounted(catalog.groups()));

    EXPECT_FALSE(catalog.removeItems({bigKeeper.id})) << "already gone";
    // This leaves only `third` in the first group, so that group goes too and just the 7 bytes of
    // the untouched one remain.
    ASSERT_TRUE(catalog.removeItems({copy.id}));
    EXPECT_EQ(catalog.groups(), QList<core::DuplicateGroup>{untouched});
    EXPECT_EQ(catalog.reclaimableBytes(), 7);
}

TEST(GroupCatalogTest, AnItemInTwoGroupsLeavesBoth)
{
    const core::MediaItem shared = item("shared", 5);
    const core::DuplicateGroup first = group({item("a", 5), shared, item("b", 5)});
    const core::DuplicateGroup second = group({item("c", 5), shared, item("d", 5)});
    GroupCatalog catalog;
    catalog.assign({first, second});
    // Both groups go from three items to two, so the total should fall from 10 + 10 to 5 + 5.
    ASSERT_TRUE(catalog.removeItems({shared.id}));
    for (const auto &g : catalog.groups())
        EXPECT_EQ(g.items.size(), 2);
    EXPECT_EQ(catalog.reclaimableBytes(), recounted(catalog.groups()));
}

TEST(GroupCatalogTest, KeeperChangesOnlyToAMemberAndMovesTheTotal)
{
    const core::MediaItem small = item("small", 1);
    const core::MediaItem large = item("large", 50);
    const core::DuplicateGroup g = group({small, large});
    GroupCatalog catalog;
    catalog.assign({g});
    // `small` is the keeper, so the 50 bytes of `large` are what can be freed; with the keeper
    // swapped below, it is the 1 byte of `small`.
    EXPECT_EQ(catalog.reclaimableBytes(), 50);

    EXPECT_FALSE(catalog.setKeeper(g.id, QUuid::createUuid())) << "not one of its copies";
    EXPECT_FALSE(catalog.setKeeper(QUuid::createUuid(), large.id)) << "no such group";
    EXPECT_FALSE(catalog.setKeeper(g.id, small.id)) << "already the keeper";
    ASSERT_TRUE(catalog.setKeeper(g.id, large.id));
    EXPECT_EQ(catalog.groups().first().keeperID, large.id);
    EXPECT_EQ(catalog.reclaimableBytes(), 1);
    // The item tables still find the group after the keeper moved.
    ASSERT_TRUE(catalog.removeItems({small.id}));
    EXPECT_TRUE(catalog.groups().isEmpty());
    EXPECT_EQ(catalog.reclaimableBytes(), 0);
}

} // namespace
} // namespace vellomar::testing
