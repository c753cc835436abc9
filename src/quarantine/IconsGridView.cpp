/*
 * Arranges records in a vertically scrolling grid whose column count and cell width follow the
 * view's width, while the cell height is fixed at construction. gridFor asks columnsFor how many
 * cells fit and shares the remaining width among them. paintCell then stacks picture, name, size
 * and badge downwards, using the same insets and gaps that the constructor added up for
 * m_cellHeight. A change to that stack has to be made in both places, or the contents no longer
 * fit the cell.
 */
#include "quarantine/IconsGridView.h"

#include "platform/ByteCountText.h"
#include "quarantine/RecordPainting.h"
#include "ui/Accessibility.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vellomar::quarantine {
namespace {

constexpr int kPadding = 24;
constexpr int kSpacing = 16;
constexpr int kMinimumCellWidth = 140;
constexpr int kCellInset = 8;
constexpr int kStackSpacing = 8;
constexpr int kToggleSide = 20;

QFont nameFont()
{
    return ui::textStyleFont(ui::TextStyle::caption, QFont::Medium);
}

QFont sizeFont()
{
    return ui::textStyleFont(ui::TextStyle::caption2);
}

// The name on at most two centred lines, the second elided in the middle when it overflows.
void drawTwoLineName(QPainter &painter, const QRect &rect, const QString &name)
{
    const QFontMetrics metrics(painter.font());
    // The text layout serves only to find where the first line breaks. Its line needs a width
    // before textLength() can tell how many characters it took; the remainder is drawn as one
    // elided line, or not at all when nothing but spaces is left.
    QTextLayout layout(name, painter.font());
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid())
        first.setLineWidth(rect.width());
    layout.endLayout();
    const qsizetype split = first.isValid() ? first.textLength() : name.size();
    const QString rest = name.mid(split).trimmed();
    QStringList lines{name.left(split).trimmed()};
    if (!rest.isEmpty())
        lines.append(metrics.elidedText(rest, Qt::ElideMiddle, rect.width()));
    int y = rect.top();
    for (const QString &line : lines) {
        painter.drawText(QRect(rect.left(), y, rect.width(), metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, line);
        y += metrics.height();
    }
}

} // namespace

IconsGridView::IconsGridView(QuarantineListModel &model, QWidget *parent)
    : RecordGridView(model, kThumbnailSide * 2, parent)
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("quarantineIconsGrid"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the width the columns are counted from does not flip with the content.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Two name lines are always counted, even for short names, so all rows have equal height and
    // sizes and badges line up across a row.
    m_cellHeight = kCellInset + kThumbnailSide + kStackSpacing + 2 * QFontMetrics(nameFont()).height() + kStackSpacing
        + QFontMetrics(sizeFont()).height() + kStackSpacing + sourceBadgeSize(core::QuarantineSource::duplicates).height()
        + kCellInset;
}

int IconsGridView::columnsFor(double width)
{
    if (width - 2 * kPadding <= 0)
        return 1;
    // One gap is added to the width because n cells have only n - 1 gaps. A width of 800 gives
    // (800 - 48 + 16) / 156, rounded down to 4, and the second column appears at exactly 344.
    return std::max(1, static_cast<int>(std::floor((width - 2 * kPadding + kSpacing) / (kMinimumCellWidth + kSpacing))));
}

RecordGridView::Grid IconsGridView::gridFor(const QSize &size) const
{
    Grid grid;
    grid.columns = columnsFor(size.width());
    // At a width of 800 with 4 columns, the room is 800 - 48 - 48 = 704 and each cell is 176 wide.
    // Pixels lost in the division stay unused at the right. In a very narrow view the cell keeps
    // its 140 and extends past the view's width.
    const int room = size.width() - 2 * kPadding - (grid.columns - 1) * kSpacing;
    grid.cell = QSize(std::max(room / grid.columns, kMinimumCellWidth), m_cellHeight);
    grid.spacingX = kSpacing;
    grid.spacingY = kSpacing;
    grid.padding = QMargins(kPadding, kPadding, kPadding, kPadding);
    return grid;
}

QRect IconsGridView::thumbnailRect(const QRect &cell) const
{
    // QRect::center() rounds down for even widths, and the + 1 makes up for it: a cell covering 0
    // to 175 has its centre at 87, so the picture covers 28 to 147 with 28 free on both sides.
    return {cell.center().x() - kThumbnailSide / 2 + 1, cell.top() + kCellInset, kThumbnailSide, kThumbnailSide};
}

QRect IconsGridView::toggleRect(const QRect &cell, const CellState &state) const
{
    if (!state.selected && !state.selectMode)
        return {};
    const QRect picture = thumbnailRect(cell);
    // The circle sits in the bottom right corner, 6 in from both edges. For a picture covering 0
    // to 119 it takes 94 to 113.
    return {picture.right() - 6 - kToggleSide + 1, picture.bottom() - 6 - kToggleSide + 1, kToggleSide, kToggleSide};
}

void IconsGridView::paintCell(QPainter &painter, const QRect &cell, const core::QuarantineRecord &record,
                              const CellState &state)
{
    const QRect picture = thumbnailRect(cell);
    paintPictureCell(painter, cell, picture, toggleRect(cell, state), record, state, 0.08);
    painter.save();
    const int textWidth = cell.width() - 2 * kCellInset;
    int y = picture.bottom() + 1 + kStackSpacing;
    painter.setFont(nameFont());
    painter.setPen(ui::color::primary());
    // The full two-line height is reserved whatever the name needs, which keeps the size line at
    // the same height in each cell.
    const int nameHeight = 2 * QFontMetrics(nameFont()).height();
    drawTwoLineName(painter, QRect(cell.left() + kCellInset, y, textWidth, nameHeight), record.fileName);
    y += nameHeight + kStackSpacing;
    painter.setFont(sizeFont());
    painter.setPen(ui::color::secondary());
    const int sizeHeight = QFontMetrics(sizeFont()).height();
    painter.drawText(QRect(cell.left() + kCellInset, y, textWidth, sizeHeight), Qt::AlignHCenter | Qt::AlignTop,
                     platform::formatByteCount(record.byteSize));
    y += sizeHeight + kStackSpacing;
    const QSize badge = sourceBadgeSize(record.source);
    paintSourceBadge(painter, QRect(cell.center().x() - badge.width() / 2 + 1, y, badge.width(), badge.height()),
                     record.source);
    painter.restore();
}

} // namespace vellomar::quarantine
