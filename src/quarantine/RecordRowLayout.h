#pragma once

#include "core/QuarantineRecord.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace vellomar::quarantine {

// What a click on a painted part of a record row does.
enum class RowPart { body, selectionToggle, open, restore, keepInstead, deleteRecord, moreActions, remove };

// One painted button of a row's trailing area.
struct RowButton {
    RowPart part;
    QString title; // empty for the "More actions" symbol
    QRect rect;
};

// Where the parts of one list row lie: the selection circle, the 48-point thumbnail, the
// three text lines, the stored and source badges and the trailing buttons (the widest of
// the action forms that leaves the text its 140 points; "Remove" for a missing file; none in
// select mode). Computed alike for painting and for clicks. Pure; any thread.
struct RecordRowLayout {
    static constexpr int kHeight = 60;
    static constexpr int kThumbnailSide = 48;

    QRect toggle;
    QRect thumbnail;
    QRect text;
    std::optional<QRect> storedBadge;
    QRect sourceBadge;
    QList<RowButton> buttons;

    // `buttonFont` and `badgeFont` measure the titles.
    [[nodiscard]] static RecordRowLayout make(const QRect &row, const core::QuarantineRecord &record, bool missing,
                                              bool selectMode, const QFont &buttonFont, const QFont &badgeFont);
    [[nodiscard]] RowPart partAt(const QPoint &point) const;
};

} // namespace vellomar::quarantine
