/*
 * Checks how UtilityListQuery filters, orders and describes a list of items, using items made in
 * memory with paths that are never opened. matches() decides on a single item from its size, age
 * and text; apply() returns the list in the order to show. Both are handed the current time, so
 * with a fixed kNow the age limits can be tested to the second. The labels and the summary are
 * compared as complete texts, which means that a change of wording has to be made here as well.
 */
#include "utilities/UtilityListQuery.h"

#include "UtilityTestTree.h"

#include <gtest/gtest.h>

using namespace vellomar::utilities;
using Query = UtilityListQuery;

namespace {

// A fixed moment in UTC, so neither the day of the run nor the local time zone shifts an age
// limit.
const QDateTime kNow = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// Leaving out both dates gives an undated item, which some tests rely on.
UtilityItem item(const QString &path, int64_t size, std::optional<QDateTime> modified = std::nullopt,
                 std::optional<QDateTime> created = std::nullopt, const QString &detail = {})
{
    UtilityItem result;
    result.path = path;
    result.byteSize = size;
    result.modifiedAt = modified;
    result.createdAt = created;
    result.detail = detail;
    return result;
}

QStringList names(const QList<UtilityItem> &items)
{
    QStringList result;
    // Uses the last part of the path, so the expected lists can be written as short names.
    for (const UtilityItem &entry : items)
        result.append(entry.name());
    return result;
}

} // namespace

TEST(UtilityListQuery, DefaultShowsEverythingLargestFirst)
{
    const Query query;
    EXPECT_EQ(query.sortLabel(), QStringLiteral("Size \u2193"));
    EXPECT_EQ(query.summary(), QStringLiteral("Filter"));
    EXPECT_FALSE(query.isFiltering());
    const QList<UtilityItem> items{item("/d/small", 1), item("/d/big", 300), item("/d/mid", 20)};
    EXPECT_EQ(names(query.apply(items, kNow)), (QStringList{"big", "mid", "small"}));
}

TEST(UtilityListQuery, SummaryAndFilteringFollowTheSetFilters)
{
    Query spaces;
    // Spaces and line breaks alone count as no text, so the query does not filter.
    spaces.nameQuery = QStringLiteral("   \n");
    EXPECT_FALSE(spaces.isFiltering());
    EXPECT_EQ(spaces.summary(), QStringLiteral("Filter"));

    Query all;
    all.sizePreset = Query::SizePreset::atLeast100MB;
    all.agePreset = Query::AgePreset::olderThan365Days;
    // The blanks around the text are trimmed, which is why the summary quotes it as “log”.
    all.nameQuery = QStringLiteral("  log ");
    EXPECT_TRUE(all.isFiltering());
    EXPECT_EQ(all.summary(), QStringLiteral("\u2265 100 MB \u00b7 Older than 1 year \u00b7 \u201clog\u201d"));

    Query sortOnly;
    sortOnly.sortKey = Query::SortKey::name;
    // Choosing which date the age refers to hides nothing while no age is set, so it does not
    // count as a filter; neither does the sort key.
    sortOnly.ageUsesModified = false;
    EXPECT_FALSE(sortOnly.isFiltering());
    EXPECT_EQ(sortOnly.sortLabel(), QStringLiteral("Name \u2193"));
}

TEST(UtilityListQuery, SizeAndAgeEdgesPassBothWays)
{
    // Limits are inclusive and sizes decimal: exactly 1000000 bytes passes both "at least 1 MB"
    // and "at most 1 MB", and one byte beyond fails. Likewise 7 days is 604800 seconds, an age
    // that counts as both older and newer.
    struct Case {
        Query::SizePreset size;
        Query::AgePreset age;
        int64_t bytes;
        qint64 ageSeconds; // negative: in the future
        bool passes;
    } cases[] = {
        {Query::SizePreset::atLeast1MB, Query::AgePreset::any, 1000000, 0, true},
        {Query::SizePreset::atMost1MB, Query::AgePreset::any, 1000000, 0, true},
        {Query::SizePreset::atLeast1MB, Query::AgePreset::any, 999999, 0, false},
        {Query::SizePreset::atMost1MB, Query::AgePreset::any, 1000001, 0, false},
        {Query::SizePreset::atLeast1GB, Query::AgePreset::any, 1000000000, 0, true},
        {Query::SizePreset::any, Query::AgePreset::olderThan7Days, 1, 604800, true},
        {Query::SizePreset::any, Query::AgePreset::newerThan7Days, 1, 604800, true},
        {Query::SizePreset::any, Query::AgePreset::olderThan7Days, 1, 604799, false},
        {Query::SizePreset::any, Query::AgePreset::newerThan7Days, 1, 604801, false},
        {Query::SizePreset::any, Query::AgePreset::newerThan30Days, 1, -3600, true},
        {Query::SizePreset::any, Query::AgePreset::olderThan90Days, 1, 7776000, true},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, as all rows share the one check below.
        SCOPED_TRACE(testing::Message() << rawValue(c.size).toStdString() << " " << rawValue(c.age).toStdString()
                                        << " " << c.bytes << " " << c.ageSeconds);
        Query query;
        query.sizePreset = c.size;
        query.agePreset = c.age;
        // The age is subtracted from kNow: 604800 gives noon on 25 May 2026, while -3600 gives
        // 13:00 on 1 June, an hour in the future, which still counts as newer than 30 days.
        EXPECT_EQ(query.matches(item("/d/x", c.bytes, kNow.addSecs(-c.ageSeconds)), kNow), c.passes);
    }
}

TEST(UtilityListQuery, AgeFallsBackToTheOtherDateAndHidesUndatedItems)
{
    Query query;
    query.agePreset = Query::AgePreset::olderThan30Days;
    const QDateTime old = kNow.addDays(-40);
    const QDateTime fresh = kNow.addDays(-1);
    // The modified date is preferred but missing, so the creation date of 40 days ago is used and
    // passes the 30-day limit.
    EXPECT_TRUE(query.matches(item("/d/onlyCreated", 1, std::nullopt, old), kNow));
    // With no date at all an age cannot be shown, so an age filter hides the item.
    EXPECT_FALSE(query.matches(item("/d/undated", 1), kNow));
    // Both dates exist, so there is no falling back: the modified date, one day old, decides. With
    // ageUsesModified off, the 40-day-old creation date decides and the same item passes.
    EXPECT_FALSE(query.matches(item("/d/recentModified", 1, fresh, old), kNow));
    query.ageUsesModified = false;
    EXPECT_TRUE(query.matches(item("/d/recentModified", 1, fresh, old), kNow));
    query.agePreset = Query::AgePreset::any;
    // Without an age filter the undated item is visible again.
    EXPECT_TRUE(query.matches(item("/d/undated", 1), kNow));
}

TEST(UtilityListQuery, NameMatchesDetailAndPathIgnoringCase)
{
    Query query;
    query.nameQuery = QStringLiteral("CACHES");
    EXPECT_TRUE(query.matches(item("/home/u/Library/Caches/com.example", 1), kNow));
    // The path holds ".cache", not "caches", so only the detail text can match here.
    EXPECT_TRUE(query.matches(item("/home/u/.cache/thing", 1, {}, {}, QStringLiteral("Caches")), kNow));
    EXPECT_FALSE(query.matches(item("/home/u/Downloads/thing", 1), kNow));
}

TEST(UtilityListQuery, NameSortIsNaturalAndCaseInsensitive)
{
    Query query;
    query.sortKey = Query::SortKey::name;
    query.sortDirection = Query::SortDirection::ascending;
    // Plain character order would give File2, file1, file10. Natural order ignores case and
    // compares the digits as numbers, so 2 comes before 10.
    const QList<UtilityItem> items{item("/d/file10", 1), item("/d/File2", 1), item("/d/file1", 1)};
    EXPECT_EQ(names(query.apply(items, kNow)), (QStringList{"file1", "File2", "file10"}));
}

TEST(UtilityListQuery, TiesBreakByNameInTheChosenDirectionAndUndatedSortLast)
{
    Query query;
    const QList<UtilityItem> sameSize{item("/d/a", 5), item("/d/b", 5)};
    // The default direction is descending, and the tie on size follows it: b before a.
    EXPECT_EQ(names(query.apply(sameSize, kNow)), (QStringList{"b", "a"}));

    query.sortKey = Query::SortKey::modified;
    query.sortDirection = Query::SortDirection::ascending;
    const QList<UtilityItem> dated{item("/d/none", 1), item("/d/late", 1, kNow), item("/d/early", 1, kNow.addDays(-1))};
    // A missing date ranks after every real one. Turning the direction round turns that round too,
    // so the undated item comes first in the descending list below.
    EXPECT_EQ(names(query.apply(dated, kNow)), (QStringList{"early", "late", "none"}));
    query.sortDirection = Query::SortDirection::descending;
    EXPECT_EQ(names(query.apply(dated, kNow)), (QStringList{"none", "late", "early"}));
}

TEST(UtilityListQuery, EqualItemsKeepTheirOrderBothWays)
{
    // Same size and same name, in different folders: the path does not break the tie, so only the
    // order of the input is left to decide.
    UtilityItem first = item("/x/same", 7);
    first.detail = QStringLiteral("first");
    UtilityItem second = item("/y/same", 7);
    second.detail = QStringLiteral("second");
    // Descending is the telling case: sorting upwards and then reversing the list would put
    // "second" first.
    for (const auto direction : allSortDirections()) {
        Query query;
        query.sortDirection = direction;
        const QList<UtilityItem> shown = query.apply({first, second}, kNow);
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[0].detail, QStringLiteral("first"));
    }
}

TEST(UtilityListQuery, MenusListEveryCaseWithItsLabel)
{
    QStringList sizeLabels;
    for (const auto preset : allSizePresets())
        sizeLabels.append(label(preset));
    // The whole list is compared, so adding, removing or reordering a preset fails here until the
    // expected texts follow.
    EXPECT_EQ(sizeLabels, (QStringList{"Any size", "\u2265 1 MB", "\u2265 10 MB", "\u2265 100 MB", "\u2265 1 GB",
                                       "\u2264 1 MB", "\u2264 10 MB", "\u2264 100 MB"}));
    QStringList ageLabels;
    for (const auto preset : allAgePresets())
        ageLabels.append(label(preset));
    EXPECT_EQ(ageLabels, (QStringList{"Any date", "Older than 7 days", "Older than 30 days", "Older than 90 days",
                                      "Older than 1 year", "Newer than 7 days", "Newer than 30 days"}));
    QStringList keyLabels;
    for (const auto key : allSortKeys())
        keyLabels.append(label(key));
    EXPECT_EQ(keyLabels, (QStringList{"Size", "Date modified", "Date created", "Name"}));
}
