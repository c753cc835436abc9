#pragma once

#include "core/MediaItem.h"
#include "duplicates/CompareViewport.h"
#include "media/MediaMetadata.h"

#include <QList>
#include <QString>

#include <optional>

namespace vellomar::duplicates {

// One property of the two candidates: A's text, the label, B's text, and the side that is
// better by a fixed rule (none when neither is, or the property has no order).
struct CompareRow {
    QString id; // stable key of the property
    QString label;
    QString a;
    QString b;
    std::optional<CompareSide> winner;

    friend bool operator==(const CompareRow &, const CompareRow &) = default;
};

// The rows under the panes, in a fixed order: dimensions, file size, duration, format,
// camera, capture date, name, location. Rows that need metadata neither side has are left
// out; equal sides never hide a row. `metaA`/`metaB` are the cached records (empty while a
// read is under way).
[[nodiscard]] QList<CompareRow> differenceRows(const core::MediaItem &a, const media::MediaMetadata &metaA,
                                               const core::MediaItem &b, const media::MediaMetadata &metaB);

// "4032 × 3024 · 12 MP", "1920 × 1080 · 2.1 MP", or "—" without both sizes.
[[nodiscard]] QString dimensionsSummary(const media::MediaMetadata &metadata);

// The text of a missing value.
[[nodiscard]] QString missingValueText();

} // namespace vellomar::duplicates
