#pragma once

#include "core/QuarantineRecord.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace vellomar::quarantine {

// The view choices of the Quarantine screen, stored by raw value (the case name).
enum class QuarantineDisplayMode { list, icons, gallery, filmstrip };
enum class QuarantineSortKey { name, kind, size, dateAdded, dateCreated, dateModified };
enum class QuarantineSourceFilter { all, duplicates, rules, compressed };

inline constexpr std::array<QuarantineDisplayMode, 4> kAllDisplayModes = {
    QuarantineDisplayMode::list, QuarantineDisplayMode::icons, QuarantineDisplayMode::gallery,
    QuarantineDisplayMode::filmstrip};
inline constexpr std::array<QuarantineSortKey, 6> kAllSortKeys = {
    QuarantineSortKey::name,      QuarantineSortKey::kind,        QuarantineSortKey::size,
    QuarantineSortKey::dateAdded, QuarantineSortKey::dateCreated, QuarantineSortKey::dateModified};
inline constexpr std::array<QuarantineSourceFilter, 4> kAllSourceFilters = {
    QuarantineSourceFilter::all, QuarantineSourceFilter::duplicates, QuarantineSourceFilter::rules,
    QuarantineSourceFilter::compressed};

[[nodiscard]] QString rawValue(QuarantineDisplayMode mode);
[[nodiscard]] QString label(QuarantineDisplayMode mode);
[[nodiscard]] QString symbolName(QuarantineDisplayMode mode);
[[nodiscard]] std::optional<QuarantineDisplayMode> displayModeFromRawValue(const QString &text);

[[nodiscard]] QString rawValue(QuarantineSortKey key);
[[nodiscard]] QString label(QuarantineSortKey key);
[[nodiscard]] std::optional<QuarantineSortKey> sortKeyFromRawValue(const QString &text);

[[nodiscard]] QString rawValue(QuarantineSourceFilter filter);
// "All", "Duplicates", "Rules", "Compressed".
[[nodiscard]] QString label(QuarantineSourceFilter filter);

// "Photos", "Videos", … by the record's kind; "Other" for a raw value that names no kind.
[[nodiscard]] QString kindLabel(const QString &kindRaw);
// The record's kind; other for a raw value that names no kind.
[[nodiscard]] core::MediaKind recordKind(const core::QuarantineRecord &record);
// "Duplicate", "Rule", "Original": the badge of a record.
[[nodiscard]] QString sourceBadgeText(core::QuarantineSource source);
// "Duplicates", "Rules", "Compressed".
[[nodiscard]] QString sourcePluralLabel(core::QuarantineSource source);

// Whether the (already trimmed, not empty) query occurs, ignoring case, in the record's file
// name, original path, reason, kind label, source labels, keeper path or rule texts.
[[nodiscard]] bool matchesSearch(const core::QuarantineRecord &record, const QString &query);

// Indexes into `records` of those that pass the source filter and the trimmed search, in the
// records' own order.
[[nodiscard]] QList<qsizetype> filterQuarantineRecords(const QList<core::QuarantineRecord> &records,
                                                       const QString &searchText, QuarantineSourceFilter filter);
// Stable sort of `rows` (indexes into `records`): names compare like a file manager does
// (case-insensitive, numbers by value); kind and size ties go by name, date ties keep the
// given order; a record without a creation or modification date counts its quarantine time.
void sortQuarantineRecords(const QList<core::QuarantineRecord> &records, QList<qsizetype> &rows,
                           QuarantineSortKey key, bool ascending);

struct SourceCounts {
    qsizetype all = 0;
    qsizetype duplicates = 0;
    qsizetype rules = 0;
    qsizetype compressed = 0;

    [[nodiscard]] qsizetype count(QuarantineSourceFilter filter) const;
};
[[nodiscard]] SourceCounts sourceCounts(const QList<core::QuarantineRecord> &records);

} // namespace vellomar::quarantine
