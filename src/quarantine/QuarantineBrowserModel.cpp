/*
 * Reduces a list of quarantine records to an ordered list of row numbers and supplies the stored
 * and shown texts of the view choices. Filtering produces indexes into the record list and sorting
 * then reorders those indexes, so both calls must be given the same unchanged list. The records
 * themselves are neither copied into the result nor moved. Search looks through the same labels
 * the screen shows, which ties the label functions to what a query finds. No state is kept between
 * calls.
 */
#include "quarantine/QuarantineBrowserModel.h"

#include "ui/KindPresentation.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace vellomar::quarantine {
namespace {

// Reads a raw value back by asking rawValue() for each case in turn, so there is no second table
// of strings to keep in step. The match is exact and case-sensitive: "name" gives a sort key,
// "Name" gives nullopt. A case missing from the array could be written but not read back.
template <typename Enum, std::size_t N>
std::optional<Enum> fromRawValue(const std::array<Enum, N> &cases, const QString &text)
{
    for (Enum value : cases)
        if (rawValue(value) == text)
            return value;
    return std::nullopt;
}

bool passesFilter(const core::QuarantineRecord &record, QuarantineSourceFilter filter)
{
    switch (filter) {
    case QuarantineSourceFilter::all: return true;
    case QuarantineSourceFilter::duplicates: return record.source == core::QuarantineSource::duplicates;
    case QuarantineSourceFilter::rules: return record.source == core::QuarantineSource::rules;
    case QuarantineSourceFilter::compressed: return record.source == core::QuarantineSource::compressed;
    }
    // Reached only by a value outside the enumerators; the record is then shown rather than
    // hidden.
    return true;
}

// An absent text never matches, not even an empty query, which every present text contains.
bool containsIgnoringCase(const std::optional<QString> &text, const QString &query)
{
    return text && text->contains(query, Qt::CaseInsensitive);
}

} // namespace

// These strings are what displayModeFromRawValue() compares with, so changing one makes text
// stored earlier unreadable.
QString rawValue(QuarantineDisplayMode mode)
{
    switch (mode) {
    case QuarantineDisplayMode::list: return QStringLiteral("list");
    case QuarantineDisplayMode::icons: return QStringLiteral("icons");
    case QuarantineDisplayMode::gallery: return QStringLiteral("gallery");
    case QuarantineDisplayMode::filmstrip: return QStringLiteral("filmstrip");
    }
    return QStringLiteral("list");
}

QString label(QuarantineDisplayMode mode)
{
    switch (mode) {
    case QuarantineDisplayMode::list: return QStringLiteral("List");
    case QuarantineDisplayMode::icons: return QStringLiteral("Icons");
    case QuarantineDisplayMode::gallery: return QStringLiteral("Gallery");
    case QuarantineDisplayMode::filmstrip: return QStringLiteral("Filmstrip");
    }
    return QStringLiteral("List");
}

// The names are handed to ui::symbolIcon() by the controls row, so they are lookup keys and not
// text for the user.
QString symbolName(QuarantineDisplayMode mode)
{
    switch (mode) {
    case QuarantineDisplayMode::list: return QStringLiteral("list.bullet");
    case QuarantineDisplayMode::icons: return QStringLiteral("square.grid.2x2");
    case QuarantineDisplayMode::gallery: return QStringLiteral("rectangle.split.2x1");
    case QuarantineDisplayMode::filmstrip: return QStringLiteral("film");
    }
    return QStringLiteral("list.bullet");
}

// Unknown text gives nullopt rather than a default, which leaves the fallback to the caller.
std::optional<QuarantineDisplayMode> displayModeFromRawValue(const QString &text)
{
    return fromRawValue(kAllDisplayModes, text);
}

QString rawValue(QuarantineSortKey key)
{
    switch (key) {
    case QuarantineSortKey::name: return QStringLiteral("name");
    case QuarantineSortKey::kind: return QStringLiteral("kind");
    case QuarantineSortKey::size: return QStringLiteral("size");
    case QuarantineSortKey::dateAdded: return QStringLiteral("dateAdded");
    case QuarantineSortKey::dateCreated: return QStringLiteral("dateCreated");
    case QuarantineSortKey::dateModified: return QStringLiteral("dateModified");
    }
    return QStringLiteral("dateAdded");
}

// The shown word can differ from the raw value: kind is labelled "Type". Only rawValue() can
// therefore be used to store a key or read it back.
QString label(QuarantineSortKey key)
{
    switch (key) {
    case QuarantineSortKey::name: return QStringLiteral("Name");
    case QuarantineSortKey::kind: return QStringLiteral("Type");
    case QuarantineSortKey::size: return QStringLiteral("Size");
    case QuarantineSortKey::dateAdded: return QStringLiteral("Date added");
    case QuarantineSortKey::dateCreated: return QStringLiteral("Date created");
    case QuarantineSortKey::dateModified: return QStringLiteral("Date modified");
    }
    return QStringLiteral("Date added");
}

std::optional<QuarantineSortKey> sortKeyFromRawValue(const QString &text)
{
    return fromRawValue(kAllSortKeys, text);
}

QString rawValue(QuarantineSourceFilter filter)
{
    switch (filter) {
    case QuarantineSourceFilter::all: return QStringLiteral("all");
    case QuarantineSourceFilter::duplicates: return QStringLiteral("duplicates");
    case QuarantineSourceFilter::rules: return QStringLiteral("rules");
    case QuarantineSourceFilter::compressed: return QStringLiteral("compressed");
    }
    return QStringLiteral("all");
}

// The three source names come from sourcePluralLabel(), which matchesSearch() also reads, so
// typing the word on a filter button finds the records of that source.
QString label(QuarantineSourceFilter filter)
{
    switch (filter) {
    case QuarantineSourceFilter::all: return QStringLiteral("All");
    case QuarantineSourceFilter::duplicates: return sourcePluralLabel(core::QuarantineSource::duplicates);
    case QuarantineSourceFilter::rules: return sourcePluralLabel(core::QuarantineSource::rules);
    case QuarantineSourceFilter::compressed: return sourcePluralLabel(core::QuarantineSource::compressed);
    }
    return QStringLiteral("All");
}

core::MediaKind recordKind(const core::QuarantineRecord &record)
{
    return record.kind().value_or(core::MediaKind::other);
}

// Goes from raw text to a kind and from there to its title, so every unknown raw value ends up
// under the one title of "other".
QString kindLabel(const QString &kindRaw)
{
    return ui::kindTitle(core::mediaKindFromRawValue(kindRaw).value_or(core::MediaKind::other));
}

// A compressed record wears the badge "Original" while its plural label is "Compressed". The two
// functions are not singular and plural of one word, so neither can be derived from the other.
QString sourceBadgeText(core::QuarantineSource source)
{
    switch (source) {
    case core::QuarantineSource::duplicates: return QStringLiteral("Duplicate");
    case core::QuarantineSource::rules: return QStringLiteral("Rule");
    case core::QuarantineSource::compressed: return QStringLiteral("Original");
    }
    return QStringLiteral("Duplicate");
}

QString sourcePluralLabel(core::QuarantineSource source)
{
    switch (source) {
    case core::QuarantineSource::duplicates: return QStringLiteral("Duplicates");
    case core::QuarantineSource::rules: return QStringLiteral("Rules");
    case core::QuarantineSource::compressed: return QStringLiteral("Compressed");
    }
    return QStringLiteral("Duplicates");
}

// One substring test over ten texts, stopping at the first hit. Both source labels take part, so
// "orig" and "compr" each find every compressed record, whatever its file name. An empty query
// would match everything, since the file name contains it.
bool matchesSearch(const core::QuarantineRecord &record, const QString &query)
{
    const auto has = [&query](const QString &text) { return text.contains(query, Qt::CaseInsensitive); };
    return has(record.fileName) || has(record.originalPath) || has(record.reason) || has(kindLabel(record.kindRaw))
        || has(sourceBadgeText(record.source)) || has(sourcePluralLabel(record.source))
        || containsIgnoringCase(record.keeperPath, query) || containsIgnoringCase(record.ruleName, query)
        || containsIgnoringCase(record.matchedSummary, query)
        || containsIgnoringCase(record.intendedDestination, query);
}

QList<qsizetype> filterQuarantineRecords(const QList<core::QuarantineRecord> &records, const QString &searchText,
                                         QuarantineSourceFilter filter)
{
    // Only the ends are trimmed. "  beach 2 " becomes "beach 2" and is sought as one piece, not as
    // two words.
    const QString query = searchText.trimmed();
    QList<qsizetype> rows;
    rows.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const core::QuarantineRecord &record = records.at(i);
        // The source test comes first because it is a single comparison, while a search may read
        // ten strings. A query of nothing but spaces is empty by now and lets every record of the
        // chosen source through.
        if (passesFilter(record, filter) && (query.isEmpty() || matchesSearch(record, query)))
            rows.append(i);
    }
    return rows;
}

// Sorts positions within `rows` instead of the rows themselves, because the keys are stored by
// position. For rows {4, 0, 7} the positions start as {0, 1, 2}; if they sort to {2, 0, 1}, the
// rows become {7, 4, 0}. Each row must be a valid index into `records`.
void sortQuarantineRecords(const QList<core::QuarantineRecord> &records, QList<qsizetype> &rows,
                           QuarantineSortKey key, bool ascending)
{
    // Size and kind need names to settle ties. The date sorts never compare names, so they skip
    // the cost of making those keys.
    const bool needsNames = key == QuarantineSortKey::name || key == QuarantineSortKey::kind
        || key == QuarantineSortKey::size;
    // Keys are made once per row to sort, so 100,000 names sort without a collator call per
    // comparison, and a search that leaves a few rows makes only their keys.
    // The C locale compares code points; names still sort the way a file manager shows them.
    const QLocale system;
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare by value, so "img2" comes before "img10".
    collator.setNumericMode(true);
    // Goes from position to row to record. It reads `rows` by reference, so `rows` has to keep its
    // given order until the sort is over.
    const auto record = [&](std::size_t position) -> const core::QuarantineRecord & {
        return records.at(rows.at(qsizetype(position)));
    };
    const std::size_t count = std::size_t(rows.size());
    // QCollatorSortKey has no default constructor, so the vectors are reserved and appended to
    // rather than resized and filled in.
    std::vector<QCollatorSortKey> nameKeys;
    std::vector<QCollatorSortKey> kindKeys;
    if (needsNames) {
        nameKeys.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            nameKeys.push_back(collator.sortKey(record(i).fileName));
    }
    // Kinds are ordered by their raw text, not by the title kindLabel() shows, so the groups need
    // not follow the alphabet of the visible labels.
    if (key == QuarantineSortKey::kind) {
        kindKeys.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            kindKeys.push_back(collator.sortKey(record(i).kindRaw));
    }
    // The fallback covers only an absent date. One that is present but invalid is passed on as it
    // is and gets the lowest key below.
    const auto date = [key](const core::QuarantineRecord &shown) {
        if (key == QuarantineSortKey::dateCreated)
            return shown.createdAt.value_or(shown.quarantinedAt);
        if (key == QuarantineSortKey::dateModified)
            return shown.modifiedAt.value_or(shown.quarantinedAt);
        return shown.quarantinedAt;
    };
    // Dates become numbers once per row too: a date comparison per step made sorting 100,000
    // records the longest part of showing the screen. An invalid date sorts first, as
    // QDateTime orders it.
    std::vector<qint64> dateKeys;
    if (key == QuarantineSortKey::dateAdded || key == QuarantineSortKey::dateCreated
        || key == QuarantineSortKey::dateModified) {
        dateKeys.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const QDateTime when = date(record(i));
            // Zero could not stand for an invalid date: it is the epoch itself, and earlier dates
            // have negative values.
            dateKeys.push_back(when.isValid() ? when.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min());
        }
    }
    // Negative: the row at `lhs` goes first in ascending order; zero: same.
    const auto order = [&](std::size_t lhs, std::size_t rhs) -> int {
        switch (key) {
        case QuarantineSortKey::name: return nameKeys[lhs].compare(nameKeys[rhs]);
        case QuarantineSortKey::kind: {
            const int byKind = kindKeys[lhs].compare(kindKeys[rhs]);
            return byKind != 0 ? byKind : nameKeys[lhs].compare(nameKeys[rhs]);
        }
        case QuarantineSortKey::size: {
            const int64_t a = record(lhs).byteSize;
            const int64_t b = record(rhs).byteSize;
            // Compared rather than subtracted, because the result is an int: a difference of
            // 3,000,000,000 bytes cut to 32 bits would come out negative and reverse the order.
            if (a != b)
                return a < b ? -1 : 1;
            return nameKeys[lhs].compare(nameKeys[rhs]);
        }
        case QuarantineSortKey::dateAdded:
        case QuarantineSortKey::dateCreated:
        case QuarantineSortKey::dateModified:
            // Equal dates give 0 and no second key is tried, so the stable sort leaves such rows
            // as they were given.
            return dateKeys[lhs] == dateKeys[rhs] ? 0 : (dateKeys[lhs] < dateKeys[rhs] ? -1 : 1);
        }
        return 0;
    };
    std::vector<std::size_t> positions(count);
    std::iota(positions.begin(), positions.end(), std::size_t(0));
    // Descending flips the test instead of reversing the finished list, so equal rows keep their
    // given order both ways. For A, B, C dated 1, 2, 1, ascending gives A, C, B and descending
    // gives B, A, C. The name tie-break of kind and size does turn round with the direction. Both
    // tests must stay strict, as std::stable_sort requires.
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t lhs, std::size_t rhs) {
        const int c = order(lhs, rhs);
        return ascending ? c < 0 : c > 0;
    });
    // Built in a separate list because each step still reads the old `rows`, which is replaced
    // only once the new order is complete.
    QList<qsizetype> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t position : positions)
        sorted.append(rows.at(qsizetype(position)));
    rows = std::move(sorted);
}

qsizetype SourceCounts::count(QuarantineSourceFilter filter) const
{
    switch (filter) {
    case QuarantineSourceFilter::all: return all;
    case QuarantineSourceFilter::duplicates: return duplicates;
    case QuarantineSourceFilter::rules: return rules;
    case QuarantineSourceFilter::compressed: return compressed;
    }
    return all;
}

// Counts the whole list, with no regard to search or filter. The total is the list's size and not
// the sum of the other three, so a record whose source matched no case would still be in it.
SourceCounts sourceCounts(const QList<core::QuarantineRecord> &records)
{
    SourceCounts counts;
    counts.all = records.size();
    for (const core::QuarantineRecord &record : records) {
        switch (record.source) {
        case core::QuarantineSource::duplicates: ++counts.duplicates; break;
        case core::QuarantineSource::rules: ++counts.rules; break;
        case core::QuarantineSource::compressed: ++counts.compressed; break;
        }
    }
    return counts;
}

} // namespace vellomar::quarantine
