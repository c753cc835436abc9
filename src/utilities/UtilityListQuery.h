#pragma once

#include "utilities/UtilityModels.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The sort and filter of a Junk Sweep or Downloads Dust result list: a plain value the screen
// keeps per tool, asks for the visible items and for its menu titles. Pure functions.
namespace vellomar::utilities {

struct UtilityListQuery {
    enum class SortKey { size, modified, created, name };
    enum class SortDirection { descending, ascending };
    enum class SizePreset { any, atLeast1MB, atLeast10MB, atLeast100MB, atLeast1GB, atMost1MB, atMost10MB, atMost100MB };
    enum class AgePreset { any, olderThan7Days, olderThan30Days, olderThan90Days, olderThan365Days, newerThan7Days,
                           newerThan30Days };

    SortKey sortKey = SortKey::size;
    SortDirection sortDirection = SortDirection::descending;
    SizePreset sizePreset = SizePreset::any;
    AgePreset agePreset = AgePreset::any;
    bool ageUsesModified = true; // judge age by the modification date first
    QString nameQuery;           // compared untrimmed for equality, used trimmed

    // Whether a size, age or (trimmed, non-empty) name filter is set.
    [[nodiscard]] bool isFiltering() const;
    // The sort menu's title: "Size ↓".
    [[nodiscard]] QString sortLabel() const;
    // The filter menu's title: the set filters joined by " · ", or "Filter".
    [[nodiscard]] QString summary() const;
    // The items that match, sorted stably.
    [[nodiscard]] QList<UtilityItem> apply(const QList<UtilityItem> &items, const QDateTime &now) const;
    [[nodiscard]] bool matches(const UtilityItem &item, const QDateTime &now) const;
    // Whether `a` is shown before `b`.
    [[nodiscard]] bool orders(const UtilityItem &a, const UtilityItem &b) const;

    friend bool operator==(const UtilityListQuery &, const UtilityListQuery &) = default;
};

[[nodiscard]] QString rawValue(UtilityListQuery::SortKey key);
[[nodiscard]] QString rawValue(UtilityListQuery::SortDirection direction);
[[nodiscard]] QString rawValue(UtilityListQuery::SizePreset preset);
[[nodiscard]] QString rawValue(UtilityListQuery::AgePreset preset);
[[nodiscard]] QString label(UtilityListQuery::SortKey key);
[[nodiscard]] QString arrow(UtilityListQuery::SortDirection direction);
[[nodiscard]] QString label(UtilityListQuery::SizePreset preset);
[[nodiscard]] QString label(UtilityListQuery::AgePreset preset);
// Every case, in menu order.
[[nodiscard]] QList<UtilityListQuery::SortKey> allSortKeys();
[[nodiscard]] QList<UtilityListQuery::SortDirection> allSortDirections();
[[nodiscard]] QList<UtilityListQuery::SizePreset> allSizePresets();
[[nodiscard]] QList<UtilityListQuery::AgePreset> allAgePresets();

// File names in the file manager's order: case-insensitive, digit runs by value (-1, 0, +1).
[[nodiscard]] int compareFileNames(const QString &a, const QString &b);

} // namespace vellomar::utilities
