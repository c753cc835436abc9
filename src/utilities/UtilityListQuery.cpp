/*
 * Filters and sorts the rows of a utility's list and supplies the texts for the choices. Two
 * tables hold the size and age presets, and matching, labels, raw values and the preset lists all
 * read from them. Applying a query keeps the items that pass every active filter, then sorts them
 * by the chosen key, with the name breaking ties. The current time is passed in, so one pass
 * judges all items against the same instant.
 */
#include "utilities/UtilityListQuery.h"

#include <QCollator>
#include <QFileInfo>

#include <algorithm>

namespace vellomar::utilities {
namespace {

using Query = UtilityListQuery;

// A row gives a preset's bound in bytes, in decimal units (1 MB is 1,000,000), and whether sizes
// must be at least or at most that bound.
struct SizeRule {
    Query::SizePreset preset;
    const char *raw;
    const char *label;
    int64_t bound;
    bool atLeast;
};

// "≥" and "≤" are written as escapes so the table survives any source encoding.
const SizeRule kSizeRules[] = {
    {Query::SizePreset::any, "any", "Any size", 0, true},
    {Query::SizePreset::atLeast1MB, "atLeast1MB", "\u2265 1 MB", 1000000, true},
    {Query::SizePreset::atLeast10MB, "atLeast10MB", "\u2265 10 MB", 10000000, true},
    {Query::SizePreset::atLeast100MB, "atLeast100MB", "\u2265 100 MB", 100000000, true},
    {Query::SizePreset::atLeast1GB, "atLeast1GB", "\u2265 1 GB", 1000000000, true},
    {Query::SizePreset::atMost1MB, "atMost1MB", "\u2264 1 MB", 1000000, false},
    {Query::SizePreset::atMost10MB, "atMost10MB", "\u2264 10 MB", 10000000, false},
    {Query::SizePreset::atMost100MB, "atMost100MB", "\u2264 100 MB", 100000000, false},
};

// A row gives an age limit in seconds and whether an item must be older or newer than it.
struct AgeRule {
    Query::AgePreset preset;
    const char *raw;
    const char *label;
    double seconds;
    bool older;
};

// The limits are whole days of 86,400 seconds: 7 days make 604,800, and "1 year" is 365 days,
// 31,536,000.
const AgeRule kAgeRules[] = {
    {Query::AgePreset::any, "any", "Any date", 0, true},
    {Query::AgePreset::olderThan7Days, "olderThan7Days", "Older than 7 days", 604800, true},
    {Query::AgePreset::olderThan30Days, "olderThan30Days", "Older than 30 days", 2592000, true},
    {Query::AgePreset::olderThan90Days, "olderThan90Days", "Older than 90 days", 7776000, true},
    {Query::AgePreset::olderThan365Days, "olderThan365Days", "Older than 1 year", 31536000, true},
    {Query::AgePreset::newerThan7Days, "newerThan7Days", "Newer than 7 days", 604800, false},
    {Query::AgePreset::newerThan30Days, "newerThan30Days", "Newer than 30 days", 2592000, false},
};

// The preset's numeric value is the row index, here and in ageRule, with no bounds check. The rows
// must therefore stay in the order of the enum's values, and a new preset needs its row at the
// matching place.
const SizeRule &sizeRule(Query::SizePreset preset) { return kSizeRules[int(preset)]; }
const AgeRule &ageRule(Query::AgePreset preset) { return kAgeRules[int(preset)]; }

// Compares instead of subtracting, as the difference of two 64-bit values can overflow.
int threeWay(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// An absent date sorts after every present one; equal or both absent is a tie.
int compareDates(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (!a && !b)
        return 0;
    if (!a)
        return 1;
    if (!b)
        return -1;
    return threeWay(a->toMSecsSinceEpoch(), b->toMSecsSinceEpoch());
}

} // namespace

int compareFileNames(const QString &a, const QString &b)
{
    // QCollator is not safe to share across threads; each thread keeps its own.
    thread_local const QCollator collator = [] {
        // The "C" locale collates by code point, without the numeric mode; names then follow
        // English rules, as a desktop session would.
        const QLocale system;
        // The locale is read when a thread first compares names; a later change of the default
        // locale does not reach that thread's collator.
        QCollator c(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
        // Digit runs compare as numbers, so "file2" comes before "file10".
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int c = collator.compare(a, b);
    // Reduced to exactly -1, 0 or 1, because orders() tests for those values.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The sort key and direction do not count as filters, nor does a name query made only of spaces.
bool Query::isFiltering() const
{
    return sizePreset != SizePreset::any || agePreset != AgePreset::any || !nameQuery.trimmed().isEmpty();
}

QString Query::sortLabel() const { return label(sortKey) + QLatin1Char(' ') + arrow(sortDirection); }

// Joins the active filters in a fixed order, for example "≥ 10 MB · Older than 30 days · “log”",
// and falls back to "Filter" when there are none.
QString Query::summary() const
{
    QStringList parts;
    if (sizePreset != SizePreset::any)
        parts.append(label(sizePreset));
    if (agePreset != AgePreset::any)
        parts.append(label(agePreset));
    if (const QString name = nameQuery.trimmed(); !name.isEmpty())
        parts.append(QStringLiteral("\u201c") + name + QStringLiteral("\u201d"));
    return parts.isEmpty() ? QStringLiteral("Filter") : parts.join(QStringLiteral(" \u00b7 "));
}

bool Query::matches(const UtilityItem &item, const QDateTime &now) const
{
    const SizeRule &size = sizeRule(sizePreset);
    // Both bounds are inclusive: an item of exactly 1,000,000 bytes passes "≥ 1 MB" and "≤ 1 MB"
    // alike.
    if (sizePreset != SizePreset::any && (size.atLeast ? item.byteSize < size.bound : item.byteSize > size.bound))
        return false;
    if (const QString name = nameQuery.trimmed(); !name.isEmpty()) {
        // One text is searched for name, detail and path together, so a query may match in any of
        // them, or across the space between two.
        const QString text = item.name() + QLatin1Char(' ') + item.detail + QLatin1Char(' ') + item.path;
        if (!text.toLower().contains(name.toLower()))
            return false;
    }
    if (agePreset != AgePreset::any) {
        // The preferred date comes first and the other stands in when it is absent; an item with
        // neither fails every age filter.
        const std::optional<QDateTime> &first = ageUsesModified ? item.modifiedAt : item.createdAt;
        const std::optional<QDateTime> &second = ageUsesModified ? item.createdAt : item.modifiedAt;
        const std::optional<QDateTime> date = first ? first : second;
        if (!date)
            return false;
        // An item 8 days old has an age of 691,200 seconds, so it passes "Older than 7 days"
        // (604,800) and fails "Newer than 7 days". At exactly the limit it passes both.
        const double age = double(date->msecsTo(now)) / 1000.0;
        const AgeRule &rule = ageRule(agePreset);
        // A date in the future has a negative age, which "newer than" accepts.
        if (rule.older ? age < rule.seconds : age > rule.seconds)
            return false;
    }
    return true;
}

bool Query::orders(const UtilityItem &a, const UtilityItem &b) const
{
    // Sorting by name leaves this at 0, so the tie-break below does the whole comparison.
    int c = 0;
    switch (sortKey) {
    case SortKey::size: c = threeWay(a.byteSize, b.byteSize); break;
    case SortKey::modified: c = compareDates(a.modifiedAt, b.modifiedAt); break;
    case SortKey::created: c = compareDates(a.createdAt, b.createdAt); break;
    case SortKey::name: break;
    }
    if (c == 0)
        c = compareFileNames(a.name(), b.name());
    // A full tie is false in both directions, as the sort requires of a strict order. Descending
    // reverses the entire comparison, ties included: undated items then come first and equal sizes
    // run from Z to A.
    return sortDirection == SortDirection::ascending ? c == -1 : c == 1;
}

QList<UtilityItem> Query::apply(const QList<UtilityItem> &items, const QDateTime &now) const
{
    QList<UtilityItem> visible;
    for (const UtilityItem &item : items) {
        if (matches(item, now))
            visible.append(item);
    }
    // Stable, so items that tie on both key and name keep their incoming order. The caller's list
    // is not changed.
    std::stable_sort(visible.begin(), visible.end(), [this](const UtilityItem &a, const UtilityItem &b) { return orders(a, b); });
    return visible;
}

QString rawValue(Query::SortKey key)
{
    switch (key) {
    case Query::SortKey::size: return QStringLiteral("size");
    case Query::SortKey::modified: return QStringLiteral("modified");
    case Query::SortKey::created: return QStringLiteral("created");
    case Query::SortKey::name: return QStringLiteral("name");
    }
    // Reached only by a value outside the enum's named keys, which gives a null string.
    return {};
}

QString label(Query::SortKey key)
{
    switch (key) {
    case Query::SortKey::size: return QStringLiteral("Size");
    case Query::SortKey::modified: return QStringLiteral("Date modified");
    case Query::SortKey::created: return QStringLiteral("Date created");
    case Query::SortKey::name: return QStringLiteral("Name");
    }
    return {};
}

QString rawValue(Query::SortDirection direction)
{
    return direction == Query::SortDirection::descending ? QStringLiteral("descending") : QStringLiteral("ascending");
}

QString arrow(Query::SortDirection direction)
{
    return direction == Query::SortDirection::descending ? QStringLiteral("\u2193") : QStringLiteral("\u2191");
}

QString rawValue(Query::SizePreset preset) { return QString::fromLatin1(sizeRule(preset).raw); }
// The labels hold "≥" and "≤", which need several bytes in UTF-8, so they are decoded as such; the
// raw values are plain ASCII.
QString label(Query::SizePreset preset) { return QString::fromUtf8(sizeRule(preset).label); }
QString rawValue(Query::AgePreset preset) { return QString::fromLatin1(ageRule(preset).raw); }
QString label(Query::AgePreset preset) { return QString::fromUtf8(ageRule(preset).label); }

QList<Query::SortKey> allSortKeys()
{
    return {Query::SortKey::size, Query::SortKey::modified, Query::SortKey::created, Query::SortKey::name};
}

QList<Query::SortDirection> allSortDirections() { return {Query::SortDirection::descending, Query::SortDirection::ascending}; }

// Presets come out in table order, so moving a row would change this list as well as the lookup by
// index. The age presets below work the same way.
QList<Query::SizePreset> allSizePresets()
{
    QList<Query::SizePreset> presets;
    for (const SizeRule &rule : kSizeRules)
        presets.append(rule.preset);
    return presets;
}

QList<Query::AgePreset> allAgePresets()
{
    QList<Query::AgePreset> presets;
    for (const AgeRule &rule : kAgeRules)
        presets.append(rule.preset);
    return presets;
}

} // namespace vellomar::utilities
