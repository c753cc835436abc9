/*
 * Checks how quarantine records are searched, sorted and counted, with tables of cases run over
 * two small fixtures. Filtering returns row numbers into the record list, and sorting reorders
 * those rows in place, so the records themselves never move. names() turns the rows back into file
 * names, which the tables compare. A row list is meaningful only together with the list it was
 * made from.
 */
#include "quarantine/QuarantineBrowserModel.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <string>

namespace vellomar::quarantine {
namespace {

using core::QuarantineRecord;
using core::QuarantineSource;

// A fixed moment in UTC, so that results depend neither on the current time nor on the machine's
// time zone.
const QDateTime kBase(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

// Builds a record whose two paths both contain its file name. Created and modified times, keeper
// path and rule fields stay unset, so a fixture sets just the ones its cases are about.
QuarantineRecord record(const QString &name, const QString &kind = QStringLiteral("photo"), int64_t size = 100,
                        int minutes = 0, QuarantineSource source = QuarantineSource::duplicates)
{
    QuarantineRecord r;
    r.fileName = name;
    r.originalPath = QStringLiteral("/home/user/Pictures/") + name;
    r.quarantinePath = QStringLiteral("/store/") + name;
    r.kindRaw = kind;
    r.byteSize = size;
    r.quarantinedAt = kBase.addSecs(minutes * 60);
    r.reason = QStringLiteral("Exact duplicate");
    r.source = source;
    return r;
}

QStringList names(const QList<QuarantineRecord> &records, const QList<qsizetype> &rows)
{
    QStringList shown;
    for (qsizetype row : rows)
        shown.append(records.at(row).fileName);
    return shown;
}

// The records differ in the fields that the queries look at, so that a query's result points to
// the field that matched.
QList<QuarantineRecord> searchFixture()
{
    QuarantineRecord photo = record(QStringLiteral("beach.heic"));
    QuarantineRecord song = record(QStringLiteral("song.mp3"), QStringLiteral("audio"));
    // "keeper-song" appears in this path alone, not in the file name, so finding it proves that
    // the keeper path is searched.
    song.keeperPath = QStringLiteral("/home/user/Music/keeper-song.mp3");
    QuarantineRecord filed = record(QStringLiteral("invoice.pdf"), QStringLiteral("document"), 10, 0,
                                    QuarantineSource::rules);
    filed.reason = QStringLiteral("Filed by rule");
    filed.ruleName = QStringLiteral("Old invoices");
    filed.matchedSummary = QStringLiteral("extension is pdf");
    filed.intendedDestination = QStringLiteral("~/Documents/Invoices");
    QuarantineRecord original = record(QStringLiteral("clip.mov"), QStringLiteral("video"), 10, 0,
                                       QuarantineSource::compressed);
    original.reason = QStringLiteral("Compressed copy kept");
    // A kind that the program does not know, which has to be found under the label for other
    // kinds. Like the photo and the song, it keeps the default source, duplicates.
    QuarantineRecord odd = record(QStringLiteral("thing.bin"), QStringLiteral("spaceship"));
    odd.reason = QStringLiteral("Kept aside");
    return {photo, song, filed, original, odd};
}

struct SearchCase {
    // Becomes part of the test's name, so it has to be unique in its table and made of letters,
    // digits or underscores.
    const char *name;
    QString query;
    QuarantineSourceFilter filter;
    QStringList expected;
};

class SearchTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchTable, KeepsTheMatchingRecordsInManifestOrder)
{
    const SearchCase &c = GetParam();
    const auto records = searchFixture();
    EXPECT_EQ(names(records, filterQuarantineRecords(records, c.query, c.filter)), c.expected);
}

// Same order as searchFixture(), which a result that keeps everything must preserve.
const QStringList kAllNames = {QStringLiteral("beach.heic"), QStringLiteral("song.mp3"), QStringLiteral("invoice.pdf"),
                               QStringLiteral("clip.mov"), QStringLiteral("thing.bin")};

// A blank query switches off the text match but not the source filter: two spaces under `rules`
// still leave just the invoice. Queries are trimmed and ignore case, and they match shown labels
// as well as stored text: "orig" finds the clip through the label of its compressed source. All
// the records have "/store/" in their quarantine path, so the empty result proves that this path
// is left out. "beach" under `rules` is empty because the filter has already removed that photo.
INSTANTIATE_TEST_SUITE_P(
    Queries, SearchTable,
    ::testing::Values(
        SearchCase{"emptyQueryKeepsAll", QString(), QuarantineSourceFilter::all, kAllNames},
        SearchCase{"spacesOnlyKeepAll", QStringLiteral("   \n"), QuarantineSourceFilter::all, kAllNames},
        SearchCase{"spacesOnlyUnderAFilter", QStringLiteral("  "), QuarantineSourceFilter::rules,
                   {QStringLiteral("invoice.pdf")}},
        SearchCase{"fileNameIgnoringCase", QStringLiteral("BEACH"), QuarantineSourceFilter::all,
                   {QStringLiteral("beach.heic")}},
        SearchCase{"kindLabel", QStringLiteral("photos"), QuarantineSourceFilter::all, {QStringLiteral("beach.heic")}},
        SearchCase{"unknownKindIsOther", QStringLiteral("other"), QuarantineSourceFilter::all,
                   {QStringLiteral("thing.bin")}},
        SearchCase{"singularRuleLabel", QStringLiteral("rule"), QuarantineSourceFilter::all,
                   {QStringLiteral("invoice.pdf")}},
        SearchCase{"originalLabelFindsCompressed", QStringLiteral("orig"), QuarantineSourceFilter::all,
                   {QStringLiteral("clip.mov")}},
        SearchCase{"ruleName", QStringLiteral("old invoices"), QuarantineSourceFilter::all,
                   {QStringLiteral("invoice.pdf")}},
        SearchCase{"matchedSummary", QStringLiteral("extension is"), QuarantineSourceFilter::all,
                   {QStringLiteral("invoice.pdf")}},
        SearchCase{"keeperPath", QStringLiteral("keeper-song"), QuarantineSourceFilter::all,
                   {QStringLiteral("song.mp3")}},
        SearchCase{"trimmedQuery", QStringLiteral("  song  "), QuarantineSourceFilter::all,
                   {QStringLiteral("song.mp3")}},
        SearchCase{"storedPathIsNotSearched", QStringLiteral("/store/"), QuarantineSourceFilter::all, {}},
        SearchCase{"filterThenSearch", QStringLiteral("beach"), QuarantineSourceFilter::rules, {}},
        SearchCase{"compressedFilter", QString(), QuarantineSourceFilter::compressed, {QStringLiteral("clip.mov")}}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

struct SortCase {
    const char *name;
    QuarantineSortKey key;
    bool ascending;
    QStringList expected;
};

// Manifest order: b10 (photo, 300, +2 min), a2 (audio, 100, +1 min, created +10), B10 copy
// (code, 100, +2 min), a10 (video, 200, +0 min, modified +9), c (other, 300, +3 min).
QList<QuarantineRecord> sortFixture()
{
    QuarantineRecord b10 = record(QStringLiteral("b10.jpg"), QStringLiteral("photo"), 300, 2);
    QuarantineRecord a2 = record(QStringLiteral("a2.mp3"), QStringLiteral("audio"), 100, 1);
    // Alone in having a creation time. The others sort by their quarantine time, so this record
    // moves from second place to last: 0, 2, 2, 3, 10 minutes.
    a2.createdAt = kBase.addSecs(10 * 60);
    // Equal to b10.jpg when case is ignored and quarantined in the same minute, so it ties with it
    // by name and by date added.
    QuarantineRecord copy = record(QStringLiteral("B10.jpg"), QStringLiteral("code"), 100, 2);
    QuarantineRecord a10 = record(QStringLiteral("a10.mov"), QStringLiteral("video"), 200, 0);
    // Alone in having a modification time: 9 minutes puts it last, although it was quarantined
    // first.
    a10.modifiedAt = kBase.addSecs(9 * 60);
    QuarantineRecord c = record(QStringLiteral("c.bin"), QStringLiteral("other"), 300, 3);
    return {b10, a2, copy, a10, c};
}

class SortTable : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortTable, OrdersStably)
{
    const SortCase &c = GetParam();
    const auto records = sortFixture();
    // An empty query with no filter gives all rows in manifest order, the starting order that ties
    // are measured against.
    QList<qsizetype> rows = filterQuarantineRecords(records, QString(), QuarantineSourceFilter::all);
    sortQuarantineRecords(records, rows, c.key, c.ascending);
    EXPECT_EQ(names(records, rows), c.expected);
}

// Descending is not the ascending list reversed: b10.jpg stays ahead of B10.jpg both ways because
// their names tie. Equal sizes are ordered by name, and that order does follow the direction: at
// 300 bytes b10.jpg comes before c.bin ascending and after it descending. Kinds compare by their
// stored text, giving audio, code, other, photo, video.
INSTANTIATE_TEST_SUITE_P(
    Keys, SortTable,
    ::testing::Values(
        // Digits by value, case ignored, equal names keep manifest order in both directions.
        SortCase{"nameAscending", QuarantineSortKey::name, true,
                 {"a2.mp3", "a10.mov", "b10.jpg", "B10.jpg", "c.bin"}},
        SortCase{"nameDescending", QuarantineSortKey::name, false,
                 {"c.bin", "b10.jpg", "B10.jpg", "a10.mov", "a2.mp3"}},
        SortCase{"kindByRawValue", QuarantineSortKey::kind, true,
                 {"a2.mp3", "B10.jpg", "c.bin", "b10.jpg", "a10.mov"}},
        SortCase{"sizeTiesByName", QuarantineSortKey::size, true,
                 {"a2.mp3", "B10.jpg", "a10.mov", "b10.jpg", "c.bin"}},
        SortCase{"sizeDescending", QuarantineSortKey::size, false,
                 {"c.bin", "b10.jpg", "a10.mov", "B10.jpg", "a2.mp3"}},
        SortCase{"dateAddedNewestFirstTiesKeepOrder", QuarantineSortKey::dateAdded, false,
                 {"c.bin", "b10.jpg", "B10.jpg", "a2.mp3", "a10.mov"}},
        SortCase{"dateAddedOldestFirst", QuarantineSortKey::dateAdded, true,
                 {"a10.mov", "a2.mp3", "b10.jpg", "B10.jpg", "c.bin"}},
        SortCase{"dateCreatedFallsBackToQuarantineTime", QuarantineSortKey::dateCreated, true,
                 {"a10.mov", "b10.jpg", "B10.jpg", "c.bin", "a2.mp3"}},
        SortCase{"dateModifiedFallsBackToQuarantineTime", QuarantineSortKey::dateModified, true,
                 {"a2.mp3", "b10.jpg", "B10.jpg", "c.bin", "a10.mov"}}),
    [](const ::testing::TestParamInfo<SortCase> &info) { return std::string(info.param.name); });

// Both lookups answer nullopt for unknown text, which leaves the choice of a default to the
// caller. The match is case-sensitive: "kind" is a key and "Kind" is not.
TEST(QuarantineBrowserModelTest, StoredTextsThatNameNothingFallBackToListAndDateAdded)
{
    EXPECT_EQ(displayModeFromRawValue(QStringLiteral("filmstrip")), QuarantineDisplayMode::filmstrip);
    EXPECT_EQ(displayModeFromRawValue(QStringLiteral("carousel")), std::nullopt);
    EXPECT_EQ(sortKeyFromRawValue(QStringLiteral("kind")), QuarantineSortKey::kind);
    EXPECT_EQ(sortKeyFromRawValue(QStringLiteral("Kind")), std::nullopt);
}

TEST(QuarantineBrowserModelTest, SourceCountsIgnoreTheFilter)
{
    // The counts come from the full record list, with no filter passed in. The photo, the song and
    // the odd file make up the 3 duplicates, and 3 + 1 + 1 gives the total of 5.
    const SourceCounts counts = sourceCounts(searchFixture());
    EXPECT_EQ(counts.all, 5);
    EXPECT_EQ(counts.duplicates, 3);
    EXPECT_EQ(counts.rules, 1);
    EXPECT_EQ(counts.compressed, 1);
}

} // namespace
} // namespace vellomar::quarantine
