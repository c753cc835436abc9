#include "quarantine/QuarantineBrowserModel.h"

#include "ui/KindPresentation.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <limits>
#include <vector>

namespace vellomar::quarantine {
namespace {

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
    return true;
}

bool containsIgnoringCase(const std::optional<QString> &text, const QString &query)
{
    return text && text->contains(query, Qt::CaseInsensitive);
}

} // namespace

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

QString kindLabel(const QString &kindRaw)
{
    return ui::kindTitle(core::mediaKindFromRawValue(kindRaw).value_or(core::MediaKind::other));
}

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
    const QString query = searchText.trimmed();
    QList<qsizetype> rows;
    rows.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const core::QuarantineRecord &record = records.at(i);
        if (passesFilter(record, filter) && (query.isEmpty() || matchesSearch(record, query)))
            rows.append(i);
    }
    return rows;
}

void sortQuarantineRecords(const QList<core::QuarantineRecord> &records, QList<qsizetype> &rows,
                           QuarantineSortKey key, bool ascending)
{
    const bool needsNames = key == QuarantineSortKey::name || key == QuarantineSortKey::kind
        || key == QuarantineSortKey::size;
    // Collation keys are made once per record, so 100,000 names sort without a collator call
    // per comparison.
    // The C locale compares code points; names still sort the way a file manager shows them.
    const QLocale system;
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::vector<QCollatorSortKey> nameKeys;
    std::vector<QCollatorSortKey> kindKeys;
    if (needsNames) {
        nameKeys.reserve(records.size());
        for (const core::QuarantineRecord &record : records)
            nameKeys.push_back(collator.sortKey(record.fileName));
    }
    if (key == QuarantineSortKey::kind) {
        kindKeys.reserve(records.size());
        for (const core::QuarantineRecord &record : records)
            kindKeys.push_back(collator.sortKey(record.kindRaw));
    }
    const auto date = [key](const core::QuarantineRecord &record) {
        if (key == QuarantineSortKey::dateCreated)
            return record.createdAt.value_or(record.quarantinedAt);
        if (key == QuarantineSortKey::dateModified)
            return record.modifiedAt.value_or(record.quarantinedAt);
        return record.quarantinedAt;
    };
    // Dates become numbers once per record too: a date comparison per step made sorting
    // 100,000 records the longest part of showing the screen. An invalid date sorts first, as
    // QDateTime orders it.
    std::vector<qint64> dateKeys;
    if (key == QuarantineSortKey::dateAdded || key == QuarantineSortKey::dateCreated
        || key == QuarantineSortKey::dateModified) {
        dateKeys.reserve(records.size());
        for (const core::QuarantineRecord &record : records) {
            const QDateTime when = date(record);
            dateKeys.push_back(when.isValid() ? when.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min());
        }
    }
    // Negative: lhs goes first in ascending order; zero: same.
    const auto order = [&](qsizetype lhs, qsizetype rhs) -> int {
        const core::QuarantineRecord &a = records.at(lhs);
        const core::QuarantineRecord &b = records.at(rhs);
        switch (key) {
        case QuarantineSortKey::name: return nameKeys[lhs].compare(nameKeys[rhs]);
        case QuarantineSortKey::kind: {
            const int byKind = kindKeys[lhs].compare(kindKeys[rhs]);
            return byKind != 0 ? byKind : nameKeys[lhs].compare(nameKeys[rhs]);
        }
        case QuarantineSortKey::size:
            if (a.byteSize != b.byteSize)
                return a.byteSize < b.byteSize ? -1 : 1;
            return nameKeys[lhs].compare(nameKeys[rhs]);
        case QuarantineSortKey::dateAdded:
        case QuarantineSortKey::dateCreated:
        case QuarantineSortKey::dateModified: {
            const qint64 da = dateKeys[size_t(lhs)];
            const qint64 db = dateKeys[size_t(rhs)];
            return da == db ? 0 : (da < db ? -1 : 1);
        }
        }
        return 0;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](qsizetype lhs, qsizetype rhs) {
        const int c = order(lhs, rhs);
        return ascending ? c < 0 : c > 0;
    });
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
