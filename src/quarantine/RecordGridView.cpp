/*
 * Shows records as a scrolling grid of painted cells, wrapped into lines or set in one horizontal
 * ribbon, and turns mouse, wheel and key input into signals. relayout takes the measures from
 * gridFor; cell rectangles, hit tests, scroll ranges and painting all derive from them. Geometry
 * is kept in content coordinates, and offset() converts to and from the viewport's. Input does not
 * alter the selection here: signals report it, and setPresentation brings in the state to paint.
 */
#include "quarantine/RecordGridView.h"

#include "quarantine/QuarantineListModel.h"
#include "quarantine/RecordPainting.h"
#include "quarantine/RecordRubberBand.h"
#include "quarantine/RecordViewInput.h"
#include "ui/PaintedThumbnails.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace vellomar::quarantine {

RecordGridView::RecordGridView(QuarantineListModel &model, int thumbnailPixelSide, QWidget *parent)
    : QAbstractScrollArea(parent), m_model(model), m_thumbnails(new ui::PaintedThumbnails(thumbnailPixelSide, this))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    connect(m_thumbnails, &ui::PaintedThumbnails::ready, viewport(), qOverload<>(&QWidget::update));
    // A reset or removal changes the number of rows, and with it the scroll ranges, so it needs a
    // new layout; changed data only needs a repaint.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &RecordGridView::relayout);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &RecordGridView::relayout);
    connect(&m_model, &QAbstractItemModel::dataChanged, viewport(), qOverload<>(&QWidget::update));
    // The band works in content coordinates, so it gets contentCellRect rather than cellRect,
    // whose result shifts with every scroll.
    m_band = new RecordRubberBand({.rowsNear = [this](const QRectF &band) { return candidateRows(band.toAlignedRect()); },
                                   .frameOf = [this](int row) { return QRectF(contentCellRect(row)); },
                                   .idOf = [this](int row) { return m_model.record(row).id; }},
                                  this);
    connect(m_band, &RecordRubberBand::started, this, [this] {
        // A drag is no click any more.
        m_pressedRecord.reset();
        m_pressedEmpty = false;
    });
    // Connected after the handler above, so the pending click is already dropped when listeners
    // hear that a marquee started.
    connect(m_band, &RecordRubberBand::started, this, &RecordGridView::marqueeStarted);
    connect(m_band, &RecordRubberBand::hitsChanged, this, &RecordGridView::marqueeHitsChanged);
    connect(m_band, &RecordRubberBand::ended, this, &RecordGridView::marqueeEnded);
}

RecordGridView::~RecordGridView() = default;

// The side is fixed when the loader is built, so a new side takes a new loader. Deleting the old
// one ends its connection, hence `ready` is connected again.
void RecordGridView::setThumbnailPixelSide(int pixelSide)
{
    delete m_thumbnails;
    m_thumbnails = new ui::PaintedThumbnails(pixelSide, this);
    connect(m_thumbnails, &ui::PaintedThumbnails::ready, viewport(), qOverload<>(&QWidget::update));
    viewport()->update();
}

void RecordGridView::setPresentation(const QuarantineSelection &selection, const QSet<QUuid> &missing,
                                     bool selectMode)
{
    m_selection = selection;
    m_missing = missing;
    m_selectMode = selectMode;
    viewport()->update();
}

// Must run whenever the row count or the viewport's size changes. The measures come first because
// contentSize reads them. A ribbon has one column per record, and at least one so that divisions
// by it hold.
void RecordGridView::relayout()
{
    m_grid = gridFor(viewport()->size());
    if (m_grid.horizontal)
        m_grid.columns = std::max(m_model.rowCount(), 1);
    const QSize content = contentSize();
    const QSize port = viewport()->size();
    // The range is what does not fit: content 1000 wide in a port of 600 scrolls from 0 to 400.
    // Setting it also pulls back a position that now lies past the end.
    horizontalScrollBar()->setRange(0, std::max(content.width() - port.width(), 0));
    horizontalScrollBar()->setPageStep(port.width());
    horizontalScrollBar()->setSingleStep(std::max(m_grid.cell.width() / 4, 8));
    verticalScrollBar()->setRange(0, std::max(content.height() - port.height(), 0));
    verticalScrollBar()->setPageStep(port.height());
    verticalScrollBar()->setSingleStep(std::max(m_grid.cell.height() / 4, 8));
    viewport()->update();
}

QSize RecordGridView::contentSize() const
{
    const int count = m_model.rowCount();
    // An empty QSize has negative sides, which relayout's lower limit turns into scroll ranges of
    // 0.
    if (count == 0)
        return {};
    const int columns = std::max(m_grid.columns, 1);
    // Rounds up so that a part-filled last line counts: 10 records in 4 columns give (10 + 3) / 4
    // = 3 lines.
    const int rows = m_grid.horizontal ? 1 : (count + columns - 1) / columns;
    const int across = m_grid.horizontal ? count : columns;
    const int width = m_grid.padding.left() + across * m_grid.cell.width() + (across - 1) * m_grid.spacingX
        + m_grid.padding.right();
    const int height = m_grid.padding.top() + rows * m_grid.cell.height() + (rows - 1) * m_grid.spacingY
        + m_grid.padding.bottom();
    // A wrapped grid reports the viewport's own width, so it never scrolls sideways.
    return {m_grid.horizontal ? width : viewport()->width(), height};
}

QPoint RecordGridView::offset() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QRect RecordGridView::contentCellRect(int row) const
{
    const int columns = std::max(m_grid.columns, 1);
    const int column = m_grid.horizontal ? row : row % columns;
    const int line = m_grid.horizontal ? 0 : row / columns;
    return {m_grid.padding.left() + column * (m_grid.cell.width() + m_grid.spacingX),
            m_grid.padding.top() + line * (m_grid.cell.height() + m_grid.spacingY), m_grid.cell.width(),
            m_grid.cell.height()};
}

QRect RecordGridView::cellRect(int row) const
{
    return contentCellRect(row).translated(-offset());
}

// The first and last row, both included, whose lines the rectangle may touch. It works by
// arithmetic alone, so the cost does not grow with the number of records. Whole lines are
// returned, gaps included, so callers still test each cell.
std::pair<int, int> RecordGridView::candidateRows(const QRect &content) const
{
    const int count = m_model.rowCount();
    // The range 0 to -1 makes callers' loops run zero times; the test on the cell also keeps the
    // pitch below from being zero.
    if (count == 0 || m_grid.cell.isEmpty())
        return {0, -1};
    const int columns = std::max(m_grid.columns, 1);
    if (m_grid.horizontal) {
        const int pitch = m_grid.cell.width() + m_grid.spacingX;
        const int first = std::max((content.left() - m_grid.padding.left()) / pitch, 0);
        const int last = std::min((content.right() - m_grid.padding.left()) / pitch, count - 1);
        return {first, last};
    }
    const int pitch = m_grid.cell.height() + m_grid.spacingY;
    const int firstLine = std::max((content.top() - m_grid.padding.top()) / pitch, 0);
    const int lastLine = std::max((content.bottom() - m_grid.padding.top()) / pitch, 0);
    return {std::min(firstLine * columns, count), std::min((lastLine + 1) * columns - 1, count - 1)};
}

// Gives -1 for a point in the padding, in a gap between cells or after the last record.
int RecordGridView::rowAt(const QPoint &viewportPoint) const
{
    const QPoint point = viewportPoint + offset();
    const auto [first, last] = candidateRows(QRect(point, QSize(1, 1)));
    for (int row = first; row <= last; ++row)
        if (contentCellRect(row).contains(point))
            return row;
    return -1;
}

std::optional<QRectF> RecordGridView::marqueeRect() const
{
    if (const auto rect = m_band->rect())
        return rect->translated(-QPointF(offset()));
    return std::nullopt;
}

RecordGridView::CellState RecordGridView::stateOf(const core::QuarantineRecord &record) const
{
    return {m_selection.ids.contains(record.id), m_selection.focused == record.id, m_missing.contains(record.id),
            m_selectMode, hasFocus()};
}

// Moves only along the grid's scrolling direction, and not at all when the cell is already in full
// view or the record is not in the model. In a viewport 600 high scrolled to 200, a cell from 750
// to 870 ends past 800, so the position becomes 870 - 600 = 270.
void RecordGridView::scrollToRecord(const QUuid &id)
{
    const int row = m_model.rowOf(id);
    if (row < 0)
        return;
    const QRect cell = contentCellRect(row);
    const auto ensure = [](QScrollBar *bar, int low, int high, int page) {
        if (low < bar->value())
            bar->setValue(low);
        else if (high > bar->value() + page)
            bar->setValue(high - page);
    };
    // QRect's right and bottom are the last pixel inside, so 1 is added to get the edge after it.
    if (m_grid.horizontal)
        ensure(horizontalScrollBar(), cell.left(), cell.right() + 1, viewport()->width());
    else
        ensure(verticalScrollBar(), cell.top(), cell.bottom() + 1, viewport()->height());
}

// Paints from back to front: the selected fill, the dashed focus frame, the picture, its outline,
// then the toggle, so that each lies over the one before. The painter is shared by all cells of a
// paint, so its state is saved and restored. An empty `toggle` paints none.
void RecordGridView::paintPictureCell(QPainter &painter, const QRect &cell, const QRect &picture, const QRect &toggle,
                                      const core::QuarantineRecord &record, const CellState &state,
                                      qreal selectedOpacity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (state.selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::color::withOpacity(ui::color::appAccent(), selectedOpacity));
        painter.drawRoundedRect(cell, 12, 12);
    }
    if (state.focused && state.hasKeyboardFocus) {
        painter.setPen(QPen(ui::color::withOpacity(ui::color::appAccent(), 0.45), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // The inset of half a pixel centres the 1-wide pen on whole pixels and keeps the frame
        // inside the cell.
        painter.drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    paintRecordThumbnail(painter, picture, record, thumbnails(), 10);
    paintSelectionOutline(painter, picture, state.focused, state.selected, 10);
    if (!toggle.isEmpty())
        paintSelectionToggle(painter, toggle, state.selected);
    painter.restore();
}

void RecordGridView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QPoint shift = offset();
    // candidateRows expects content coordinates, so the viewport's rectangle is shifted by the
    // scroll position first.
    const auto [first, last] = candidateRows(viewport()->rect().translated(shift));
    // Every visible cell is painted each time, so the loads not asked for are of cells gone.
    m_thumbnails->beginPaint();
    for (int row = first; row <= last; ++row) {
        const QRect cell = contentCellRect(row).translated(-shift);
        if (!cell.intersects(viewport()->rect()))
            continue;
        const core::QuarantineRecord &record = m_model.record(row);
        paintCell(painter, cell, record, stateOf(record));
    }
    m_thumbnails->endPaint(true);
    // Painted last, so the band lies over the cells.
    m_band->paint(painter, QPointF(offset()));
}

void RecordGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// A press only notes what it hit; the signals wait for the release. At most one of toggle, record
// and empty space is noted, and all three are cleared first, so pressing another button gives up a
// pending click.
void RecordGridView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_pressedRecord.reset();
    m_pressedToggle.reset();
    m_pressedEmpty = false;
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at);
    if (row >= 0) {
        const core::QuarantineRecord &record = m_model.record(row);
        if (toggleRect(cellRect(row), stateOf(record)).contains(at)) {
            m_pressedToggle = record.id;
            // Returns before the band hears of the press, so a drag from the circle starts no
            // marquee.
            return;
        }
        // The identifier is kept, not the row, because rows may shift before the release. The
        // modifiers are those of the press, so letting go of Shift before the button does not
        // change the click.
        m_pressedRecord = record.id;
        m_pressModifiers = event->modifiers();
    } else {
        m_pressedEmpty = true;
    }
    if (m_marqueeEnabled)
        m_band->press(QPointF(at + offset()));
}

void RecordGridView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_band->move(event->position() + QPointF(offset()), event->modifiers()))
        viewport()->update();
}

void RecordGridView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Taken and cleared in one step, so no outcome below leaves a toggle pending.
    const auto toggle = std::exchange(m_pressedToggle, std::nullopt);
    if (toggle) {
        // Like a push button: only a release inside the circle it was pressed on counts.
        const QPoint at = event->position().toPoint();
        const int row = rowAt(at);
        if (row >= 0 && m_model.record(row).id == *toggle
            && toggleRect(cellRect(row), stateOf(m_model.record(row))).contains(at))
            Q_EMIT toggleRequested(*toggle);
    } else if (m_band->release()) {
        viewport()->update();
    } else if (m_pressedRecord) {
        Q_EMIT itemClicked(*m_pressedRecord, m_pressModifiers);
    } else if (m_pressedEmpty) {
        Q_EMIT emptyClicked();
    }
    m_pressedRecord.reset();
    m_pressedEmpty = false;
}

// Qt sends this in place of the second press, after the first click was already reported. No
// pressed record is noted here, so the release that follows sends no second itemClicked.
void RecordGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at);
    if (row < 0)
        return;
    const core::QuarantineRecord &record = m_model.record(row);
    // The second press of a double click on the circle is one more press of it.
    if (toggleRect(cellRect(row), stateOf(record)).contains(at))
        m_pressedToggle = record.id;
    else
        Q_EMIT openRequested(record.id);
}

void RecordGridView::contextMenuEvent(QContextMenuEvent *event)
{
    const auto request = contextMenuRequest(
        *event, viewport()->mapFrom(this, event->pos()), m_selection.focused, m_model, *viewport(),
        [this](int row) { return cellRect(row); }, [this](const QPoint &at) { return rowAt(at); });
    if (request)
        Q_EMIT contextMenuRequested(request->id, request->globalPosition);
}

void RecordGridView::keyPressEvent(QKeyEvent *event)
{
    // Moves are taken before the base class sees them, since it would scroll the view by the arrow
    // keys itself.
    if (const auto move = requestedMove(*event)) {
        Q_EMIT moveRequested(move->move, move->extend);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void RecordGridView::wheelEvent(QWheelEvent *event)
{
    // A ribbon scrolls sideways under an ordinary wheel too.
    if (m_grid.horizontal && event->angleDelta().x() == 0) {
        QApplication::sendEvent(horizontalScrollBar(), event);
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool RecordGridView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(event);
    // Help texts: the selection circle says what a click on it does; a cell names its file
    // and where it came from, which a narrow cell may cut short.
    auto *help = static_cast<QHelpEvent *>(event);
    const int row = rowAt(help->pos());
    if (row < 0) {
        // Over a gap or padding, the text of the cell just left is taken down.
        QToolTip::hideText();
        return true;
    }
    const core::QuarantineRecord &record = m_model.record(row);
    const CellState state = stateOf(record);
    const QString text = toggleRect(cellRect(row), state).contains(help->pos())
        ? (state.selected ? QStringLiteral("Remove from selection") : QStringLiteral("Add to selection"))
        : record.fileName + QLatin1Char('\n') + record.originalPath;
    QToolTip::showText(help->globalPos(), text, viewport());
    return true;
}

// Gaining or losing the focus repaints, because stateOf reads hasFocus and the dashed frame
// depends on it.
void RecordGridView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void RecordGridView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace vellomar::quarantine
