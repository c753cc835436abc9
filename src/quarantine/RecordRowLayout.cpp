/*
 * Places the parts of a list row by arithmetic alone, so painting and hit testing agree as long as
 * both pass the same row, record, flags and fonts. The circle, thumbnail and text start are fixed
 * from the left. Buttons and badges are then packed from the right edge inwards, and the text gets
 * what remains between. A click is resolved against the rectangles computed here.
 */
#include "quarantine/RecordRowLayout.h"

#include "quarantine/QuarantineBrowserModel.h"
#include "quarantine/QuarantineRecordActions.h"

#include <QFontMetrics>

namespace vellomar::quarantine {
namespace {

constexpr int kSideMargin = 12;
constexpr int kSpacing = 12;
constexpr int kToggleSide = 22;
constexpr int kMinTextWidth = 140;
constexpr int kMinGap = 8;
constexpr int kBadgeSymbolSide = 14;
constexpr int kButtonHeight = 24;
constexpr int kMenuButtonSide = 24;

int buttonWidth(const QFontMetrics &metrics, const QString &title)
{
    return title.isEmpty() ? kMenuButtonSide : metrics.horizontalAdvance(title) + 20;
}

int formWidth(const QFontMetrics &metrics, const QList<RowButton> &form, int spacing)
{
    int width = 0;
    for (const RowButton &button : form)
        width += buttonWidth(metrics, button.title);
    // There is one gap fewer than buttons: titles 40 and 50 wide give 60 + 70 + 8 = 138. The form
    // must not be empty, or the gap counts negative.
    return width + spacing * static_cast<int>(form.size() - 1);
}

// The three forms of the action strip, widest first; a missing file offers "Remove" alone.
QList<QList<RowButton>> trailingForms(const core::QuarantineRecord &record, bool missing)
{
    if (missing)
        return {{{RowPart::remove, QStringLiteral("Remove"), {}}}};
    const bool swap = QuarantineRecordActions::swapAllowed(record);
    QList<RowButton> wide;
    if (swap)
        wide.append({RowPart::keepInstead, QStringLiteral("Keep this instead"), {}});
    wide.append({RowPart::open, QStringLiteral("Open"), {}});
    wide.append({RowPart::restore, QStringLiteral("Restore"), {}});
    wide.append({RowPart::deleteRecord, QStringLiteral("Delete"), {}});
    // The middle form keeps a single titled button, the swap when it is allowed and otherwise
    // Restore, and leaves the rest to the menu button.
    const RowButton first = swap ? RowButton{RowPart::keepInstead, QStringLiteral("Keep this instead"), {}}
                                 : RowButton{RowPart::restore, QStringLiteral("Restore"), {}};
    const RowButton more{RowPart::moreActions, QString(), {}};
    return {wide, {first, more}, {more}};
}

} // namespace

RecordRowLayout RecordRowLayout::make(const QRect &row, const core::QuarantineRecord &record, bool missing,
                                      bool selectMode, const QFont &buttonFont, const QFont &badgeFont)
{
    RecordRowLayout layout;
    const int centreY = row.center().y();
    int x = row.left() + kSideMargin;
    layout.toggle = QRect(x, centreY - kToggleSide / 2, kToggleSide, kToggleSide);
    x += kToggleSide + kSpacing;
    layout.thumbnail = QRect(x, centreY - kThumbnailSide / 2, kThumbnailSide, kThumbnailSide);
    x += kThumbnailSide + kSpacing;
    const int textLeft = x;

    // From the right edge inwards: trailing buttons, source badge, stored badge.
    int right = row.right() - kSideMargin;
    const QFontMetrics buttonMetrics(buttonFont);
    if (!selectMode) {
        const QList<QList<RowButton>> forms = trailingForms(record, missing);
        const int badgesWidth = QFontMetrics(badgeFont).horizontalAdvance(sourceBadgeText(record.source)) + 12
            + kSpacing + (QuarantineRecordActions::hasOwnFolder(record) ? kBadgeSymbolSide + kSpacing : 0);
        // What the buttons may take once the text minimum, the gap and the badges are set aside.
        // For a row from 0, 800 wide, the right limit is 787 and the text starts at 106; a 50-wide
        // badge text without a stored badge takes 74, so 787 - 106 - 140 - 8 - 74 - 12 = 447.
        const int room = right - textLeft - kMinTextWidth - kMinGap - badgesWidth - kSpacing;
        // The narrowest form stands even when nothing fits; the text then falls below its minimum.
        QList<RowButton> chosen = forms.last();
        for (const QList<RowButton> &form : forms) {
            if (formWidth(buttonMetrics, form, 8) <= room) {
                chosen = form;
                break;
            }
        }
        // QRect::right() is the last column inside the rectangle, so the + 1 here and at the
        // badges makes the last column of each land exactly on the limit.
        int bx = right - formWidth(buttonMetrics, chosen, 8) + 1;
        for (RowButton &button : chosen) {
            const int width = buttonWidth(buttonMetrics, button.title);
            button.rect = QRect(bx, centreY - kButtonHeight / 2, width, kButtonHeight);
            bx += width + 8;
        }
        layout.buttons = chosen;
        if (!chosen.isEmpty())
            right = chosen.first().rect.left() - kSpacing;
    }
    // These sizes must match the badge width counted in the room above, or the text loses its
    // guaranteed minimum.
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(sourceBadgeText(record.source)) + 12;
    const int badgeHeight = QFontMetrics(badgeFont).height() + 4;
    layout.sourceBadge = QRect(right - badgeWidth + 1, centreY - badgeHeight / 2, badgeWidth, badgeHeight);
    right = layout.sourceBadge.left() - kSpacing;
    if (QuarantineRecordActions::hasOwnFolder(record)) {
        layout.storedBadge = QRect(right - kBadgeSymbolSide + 1, centreY - kBadgeSymbolSide / 2, kBadgeSymbolSide,
                                   kBadgeSymbolSide);
        right = layout.storedBadge->left() - kSpacing;
    }
    // In a very narrow row the badges can reach past the text start, and the width is then held at
    // 0 instead of going negative.
    layout.text = QRect(textLeft, row.top() + 4, std::max(right - kMinGap - textLeft, 0), row.height() - 8);
    return layout;
}

RowPart RecordRowLayout::partAt(const QPoint &point) const
{
    // The circle answers 4 points beyond its edge on each side, a 30-point target that still ends
    // before the thumbnail.
    if (toggle.adjusted(-4, -4, 4, 4).contains(point))
        return RowPart::selectionToggle;
    for (const RowButton &button : buttons)
        if (button.rect.contains(point))
            return button.part;
    return RowPart::body;
}

} // namespace vellomar::quarantine
