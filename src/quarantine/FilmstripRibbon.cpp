/*
 * Supplies the geometry and painting of a one-row, sideways-scrolling record view built on
 * RecordGridView. Everything is sized from m_side: a new height goes through thumbnailSideFor, and
 * the grid cell, picture, toggle and name positions are then worked out from the resulting side.
 * The space gridFor reserves in a cell and the places paintCell draws in must therefore be changed
 * together.
 */
#include "quarantine/FilmstripRibbon.h"

#include "quarantine/RecordPainting.h"
#include "ui/Accessibility.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vellomar::quarantine {
namespace {

constexpr int kInset = 4;
constexpr int kToggleSide = 20;

QFont nameFont()
{
    return ui::textStyleFont(ui::TextStyle::caption2);
}

} // namespace

// The thumbnails are asked for at twice the side, here and again in setRibbonHeight. A height of
// 152 gives a side of 90 and so 180 pixels.
FilmstripRibbon::FilmstripRibbon(QuarantineListModel &model, QWidget *parent)
    : RecordGridView(model, thumbnailSideFor(152) * 2, parent), m_side(thumbnailSideFor(152))
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("quarantineRibbon"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMarqueeEnabled(false);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::color::panelBackground());
    setPalette(palette);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(palette);
    viewport()->setBackgroundRole(QPalette::Window);
}

int FilmstripRibbon::thumbnailSideFor(double ribbonHeight)
{
    return std::max(static_cast<int>(std::lround(ribbonHeight)) - 62, 56);
}

void FilmstripRibbon::setRibbonHeight(double height)
{
    const int side = thumbnailSideFor(height);
    // The height is fixed before the early return because different heights can share a side:
    // everything up to 118 gives the minimum of 56.
    setFixedHeight(static_cast<int>(std::lround(height)));
    if (side == m_side)
        return;
    m_side = side;
    setThumbnailPixelSide(side * 2);
    relayout();
}

RecordGridView::Grid FilmstripRibbon::gridFor(const QSize &) const
{
    Grid grid;
    grid.horizontal = true;
    grid.cell = QSize(m_side + 2 * kInset, kInset + m_side + 4 + QFontMetrics(nameFont()).height() + kInset);
    grid.spacingX = 10;
    grid.padding = QMargins(16, 10, 16, 10);
    return grid;
}

QRect FilmstripRibbon::thumbnailRect(const QRect &cell) const
{
    return {cell.left() + kInset, cell.top() + kInset, m_side, m_side};
}

QRect FilmstripRibbon::toggleRect(const QRect &cell, const CellState &state) const
{
    if (!state.selected && !state.selectMode)
        return {};
    const QRect picture = thumbnailRect(cell);
    // QRect::right() is the last column inside the rectangle, hence the + 1. A picture spanning
    // columns 100 to 189 puts the toggle at 166 to 185, which leaves four columns free.
    return {picture.right() - 4 - kToggleSide + 1, picture.top() + 4, kToggleSide, kToggleSide};
}

void FilmstripRibbon::paintCell(QPainter &painter, const QRect &cell, const core::QuarantineRecord &record,
                                const CellState &state)
{
    const QRect picture = thumbnailRect(cell);
    paintPictureCell(painter, cell, picture, toggleRect(cell, state), record, state, 0.12);
    painter.save();
    painter.setFont(nameFont());
    painter.setPen(ui::color::primary());
    const QFontMetrics metrics(nameFont());
    painter.drawText(QRect(picture.left(), picture.bottom() + 1 + 4, m_side, metrics.height()),
                     Qt::AlignCenter | Qt::TextDontClip,
                     metrics.elidedText(record.fileName, Qt::ElideMiddle, m_side));
    painter.restore();
}

} // namespace vellomar::quarantine
