/*
 * Draws the records as full-width rows in a single column on top of RecordGridView. Each row is
 * laid out from left to right, every part starting where the one before it ends: toggle,
 * thumbnail, then a text block with the name above the badge and size. paintCell takes the
 * toggle's place from toggleRect, so the drawn circle and the rectangle reported to the base class
 * stay the same.
 */
#include "quarantine/GalleryRecordList.h"

#include "platform/ByteCountText.h"
#include "quarantine/RecordPainting.h"
#include "ui/Accessibility.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace vellomar::quarantine {
namespace {

constexpr int kSideMargin = 10;
constexpr int kSpacing = 10;
constexpr int kToggleSide = 20;
constexpr int kThumbnailSide = 40;

} // namespace

GalleryRecordList::GalleryRecordList(QuarantineListModel &model, QWidget *parent)
    : RecordGridView(model, kThumbnailSide * 2, parent)
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("quarantineGalleryList"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

RecordGridView::Grid GalleryRecordList::gridFor(const QSize &size) const
{
    Grid grid;
    grid.columns = 1;
    grid.cell = QSize(size.width(), kRowHeight);
    return grid;
}

QRect GalleryRecordList::toggleRect(const QRect &cell, const CellState &) const
{
    // The state is ignored, so the circle has its place in every row. In a 52-high row starting at
    // 0 the centre is 25, and the toggle covers 15 to 34.
    return {cell.left() + kSideMargin, cell.center().y() - kToggleSide / 2, kToggleSide, kToggleSide};
}

void GalleryRecordList::paintCell(QPainter &painter, const QRect &cell, const core::QuarantineRecord &record,
                                  const CellState &state)
{
    painter.save();
    // The list mode's tint: focus wins over selection.
    if (state.focused || state.selected)
        painter.fillRect(cell, ui::color::withOpacity(ui::color::appAccent(), state.focused ? 0.18 : 0.09));
    if (state.focused && state.hasKeyboardFocus) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::color::appAccent(), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-wide pen is centred on its path, so an inset of 1.5 keeps the ring half a point
        // inside the row and off its neighbours.
        painter.drawRoundedRect(QRectF(cell).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
    }
    const QRect toggle = toggleRect(cell, state);
    paintSelectionToggle(painter, toggle, state.selected);
    // With the row's left edge at 0, the toggle ends at 29, the picture covers 40 to 79 and the
    // text starts at 90.
    const QRect picture(toggle.right() + 1 + kSpacing, cell.center().y() - kThumbnailSide / 2, kThumbnailSide,
                        kThumbnailSide);
    paintRecordThumbnail(painter, picture, record, thumbnails(), 6);

    const int left = picture.right() + 1 + kSpacing;
    // A row too narrow for any text gives zero here, not a negative width.
    const int width = std::max(cell.right() - kSideMargin - left, 0);
    const QFont nameFont = ui::textStyleFont(ui::TextStyle::body);
    const QFont sizeFont = ui::textStyleFont(ui::TextStyle::caption2);
    const QFontMetrics nameMetrics(nameFont);
    const QSize badge = sourceBadgeSize(record.source);
    // The name, a gap of 2 and the badge are centred as one block. With a name 16 high and a badge
    // 14 high, the block is 32 and starts 10 below the row's top.
    const int total = nameMetrics.height() + 2 + badge.height();
    int y = cell.top() + (cell.height() - total) / 2;
    painter.setFont(nameFont);
    painter.setPen(ui::color::primary());
    painter.drawText(QRect(left, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                     nameMetrics.elidedText(record.fileName, Qt::ElideRight, width));
    y += nameMetrics.height() + 2;
    paintSourceBadge(painter, QRect(left, y, badge.width(), badge.height()), record.source);
    painter.setFont(sizeFont);
    painter.setPen(ui::color::secondary());
    const int sizeLeft = left + badge.width() + 6;
    painter.drawText(QRect(sizeLeft, y, std::max(cell.right() - kSideMargin - sizeLeft, 0), badge.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, platform::formatByteCount(record.byteSize));
    painter.restore();
}

} // namespace vellomar::quarantine
