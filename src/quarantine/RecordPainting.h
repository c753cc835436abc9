#pragma once

#include "core/QuarantineRecord.h"

#include <QFont>
#include <QRect>
#include <QSize>

class QPainter;

namespace vellomar::ui {
class PaintedThumbnails;
} // namespace vellomar::ui

namespace vellomar::quarantine {

// Painting shared by the record rows and cells of every display mode, so a record looks the
// same in the list, the icons grid, the gallery and the filmstrip ribbon. Main thread.

// The caption2 semibold font of the source badge.
[[nodiscard]] QFont sourceBadgeFont();
// The size of a record's source badge: its text at its natural width on a capsule.
[[nodiscard]] QSize sourceBadgeSize(core::QuarantineSource source);
// "Duplicate", "Rule" or "Original" on a capsule of the badge colour at 0.14.
void paintSourceBadge(QPainter &painter, const QRect &rect, core::QuarantineSource source);
// The selection circle: "checkmark.circle.fill" in the accent colour when selected, else a
// faint "circle".
void paintSelectionToggle(QPainter &painter, const QRect &rect, bool selected);
// The record's thumbnail clipped to a rounded square: the picture once loaded (a load is
// queued otherwise), else the kind's symbol; a photo still loading shows the bare tile.
void paintRecordThumbnail(QPainter &painter, const QRect &rect, const core::QuarantineRecord &record,
                          ui::PaintedThumbnails &thumbnails, qreal radius);
// The accent outline of a cell's picture: 3 points for the focused record, 2 points at half
// opacity for another selected one, nothing otherwise; drawn inside the edge.
void paintSelectionOutline(QPainter &painter, const QRect &rect, bool focused, bool selected, qreal radius);

} // namespace vellomar::quarantine
