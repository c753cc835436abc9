/*
 * Paints the record list row by row through a delegate and turns mouse, keyboard and rubber band
 * input into signals, leaving selection and actions to whoever listens. Painting, help texts and
 * hit tests all take their rectangles from rowLayout(), so a click lands on what was drawn. A
 * press remembers either a row's body or a painted button, and the release decides between band,
 * click and button. The model's removal signals add up the height that leaves above the view, then
 * correct the scroll offset once per change.
 */
#include "quarantine/QuarantineListView.h"

#include "core/files/QuarantineManifest.h"
#include "quarantine/QuarantineBrowserModel.h"
#include "quarantine/QuarantineListModel.h"
#include "quarantine/RecordPainting.h"
#include "quarantine/RecordPresentation.h"
#include "quarantine/RecordRubberBand.h"
#include "quarantine/RecordViewInput.h"
#include "ui/Accessibility.h"
#include "ui/PaintedThumbnails.h"
#include "ui/SymbolIcons.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace vellomar::quarantine {
namespace {

// rowLayout() hands this font to the layout and paintButton() draws with it; the two must stay the
// same, or titles no longer match the rectangles laid out for them.
QFont buttonFont()
{
    return ui::textStyleFont(ui::TextStyle::callout);
}

const QColor kMissingOrange(0xe6, 0x7e, 0x00);

} // namespace

// Paints one record row from the view's presentation.
class RecordRowDelegate final : public QStyledItemDelegate {
public:
    // The view is the parent because setItemDelegate() takes no ownership; it also keeps m_view
    // valid for as long as the delegate lives.
    explicit RecordRowDelegate(QuarantineListView &view) : QStyledItemDelegate(&view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The height must be exactly kHeight: the rubber band and the scroll correction turn
        // offsets into rows by dividing by it.
        return {200, RecordRowLayout::kHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const core::QuarantineRecord &record = m_view.m_model.record(index.row());
        const QuarantineSelection &selection = m_view.m_selection;
        const bool missing = m_view.m_missing.contains(record.id);
        const bool focused = selection.focused == record.id;
        const bool selected = selection.ids.contains(record.id);
        // These rectangles are in viewport coordinates, as the painter's are, because they start
        // from visualRect().
        const RecordRowLayout layout = m_view.rowLayout(index.row());
        const QRect row = option.rect;

        // The view uses one painter for all the rows it draws, so the pen, brush, font and render
        // hint set here must not leak into the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Focus wins over selection; a focused record that is not selected is tinted too.
        if (focused || selected)
            painter->fillRect(row, ui::color::withOpacity(ui::color::appAccent(), focused ? 0.18 : 0.09));
        if (focused && m_view.hasFocus()) {
            // A pen 2 wide reaches 1 to each side of its path, so the inset of 1.5 keeps the whole
            // ring half a pixel inside the row, where no neighbour paints over it.
            painter->setPen(QPen(ui::color::appAccent(), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(row).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
        }

        const qreal ratio = painter->device()->devicePixelRatioF();
        paintSelectionToggle(*painter, layout.toggle, selected);
        paintRecordThumbnail(*painter, layout.thumbnail, record, *m_view.m_thumbnails, 6);
        paintText(painter, layout.text, record, missing);

        if (layout.storedBadge)
            painter->drawPixmap(*layout.storedBadge, ui::symbolPixmap(QStringLiteral("folder"), layout.storedBadge->width(),
                                                                      ui::color::secondary(), ratio));
        paintSourceBadge(*painter, layout.sourceBadge, record.source);

        for (const RowButton &button : layout.buttons)
            paintButton(painter, button, ratio);
        painter->restore();
    }

    // Help texts of the painted parts: the selection circle, the stored badge, the original
    // path (its full text) and the buttons.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *, const QStyleOptionViewItem &,
                   const QModelIndex &index) override
    {
        // Only tooltips on a real row are answered here. The base class is not asked, so the
        // model's own tooltip role plays no part in this list.
        if (!event || event->type() != QEvent::ToolTip || !index.isValid())
            return false;
        const core::QuarantineRecord &record = m_view.m_model.record(index.row());
        const RecordRowLayout layout = m_view.rowLayout(index.row());
        const QPoint at = event->pos();
        QString text;
        // The first part that matches wins, and the text block with the full path comes last.
        if (layout.partAt(at) == RowPart::selectionToggle)
            text = m_view.m_selection.ids.contains(record.id) ? QStringLiteral("Remove from selection")
                                                              : QStringLiteral("Add to selection");
        else if (layout.storedBadge && layout.storedBadge->contains(at))
            text = QStringLiteral("Stored in ") + core::displayPath(record).value_or(QString());
        else if (layout.partAt(at) == RowPart::moreActions)
            text = QStringLiteral("More actions");
        else if (layout.text.contains(at))
            text = record.originalPath;
        // A spot without help still counts as handled, and hiding the tip keeps the text of the
        // part just left from lingering.
        if (text.isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        QToolTip::showText(event->globalPos(), text, m_view.viewport());
        return true;
    }

private:
    void paintText(QPainter *painter, const QRect &rect, const core::QuarantineRecord &record, bool missing) const
    {
        const QFont nameFont = ui::textStyleFont(ui::TextStyle::body, QFont::Medium);
        const QFont pathFont = ui::textStyleFont(ui::TextStyle::caption);
        const QFont infoFont = ui::textStyleFont(ui::TextStyle::caption2);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics pathMetrics(pathFont);
        const QFontMetrics infoMetrics(infoFont);
        // Three lines and the two gaps of 3 between them. With heights of 18, 14 and 12 that makes
        // 50, so in a rectangle 60 high the first line starts 5 below its top.
        const int total = nameMetrics.height() + pathMetrics.height() + infoMetrics.height() + 6;
        int y = rect.top() + (rect.height() - total) / 2;
        // Each call moves y down by its own line and a gap, so the calls must be made from top to
        // bottom. The text is shortened with the metrics of the font it is drawn in.
        const auto line = [&](const QFont &font, const QFontMetrics &metrics, const QColor &color, const QString &text,
                              Qt::TextElideMode elide) {
            painter->setFont(font);
            painter->setPen(color);
            painter->drawText(QRect(rect.left(), y, rect.width(), metrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                              metrics.elidedText(text, elide, rect.width()));
            y += metrics.height() + 3;
        };
        // A long name loses its end, while the lines below lose their middle and so keep both the
        // start and the end of a path.
        line(nameFont, nameMetrics, ui::color::primary(), record.fileName, Qt::ElideRight);
        line(pathFont, pathMetrics, ui::color::secondary(), core::displayFolder(record), Qt::ElideMiddle);
        if (missing)
            line(infoFont, infoMetrics, kMissingOrange, missingLine(record), Qt::ElideMiddle);
        else
            line(infoFont, infoMetrics, ui::color::withOpacity(ui::color::secondary(), 0.7), infoLine(record),
                 Qt::ElideMiddle);
    }

    // There are three looks besides the bare symbol: a filled accent button, red text without a
    // frame for deletion, and an outlined button for the rest.
    void paintButton(QPainter *painter, const RowButton &button, qreal ratio) const
    {
        if (button.part == RowPart::moreActions) {
            const int side = 18;
            const QRect symbol(button.rect.center().x() - side / 2, button.rect.center().y() - side / 2, side, side);
            painter->drawPixmap(symbol, ui::symbolPixmap(QStringLiteral("ellipsis.circle"), side, ui::color::secondary(), ratio));
            return;
        }
        const bool accent = button.part == RowPart::keepInstead;
        const bool destructive = button.part == RowPart::deleteRecord;
        // Half a pixel in on each side puts the 1-wide outline on pixel centres: a side at 0 is
        // drawn at 0.5 and covers exactly the pixel from 0 to 1, instead of blurring over two.
        const QRectF frame = QRectF(button.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (accent) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ui::color::appAccent());
            painter->drawRoundedRect(frame, 5, 5);
        } else if (!destructive) {
            painter->setPen(QPen(ui::color::withOpacity(ui::color::primary(), 0.2), 1));
            painter->setBrush(ui::color::panelBackground());
            painter->drawRoundedRect(frame, 5, 5);
        }
        painter->setFont(buttonFont());
        painter->setPen(accent ? QColor(Qt::white) : destructive ? QColor(0xd9, 0x30, 0x25) : ui::color::primary());
        painter->drawText(button.rect, Qt::AlignCenter, button.title);
    }

    QuarantineListView &m_view;
};

QuarantineListView::QuarantineListView(QuarantineListModel &model, QWidget *parent)
    : QListView(parent), m_model(model), m_thumbnails(new ui::PaintedThumbnails(RecordRowLayout::kThumbnailSide * 2, this))
{
    ui::setAccessibilityIdentifier(this, QStringLiteral("quarantineRecordList"));
    // This must come before the connections to the model below. Qt calls slots in the order they
    // were connected, so the base view has dealt with a removal or reset before this class's
    // handlers run.
    setModel(&m_model);
    setItemDelegate(new RecordRowDelegate(*this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Per-pixel scrolling makes the scroll bar's value a pixel offset. The handlers below divide
    // it by the row height and subtract heights from it, which a value counted in rows would
    // break.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive only while a button is held, which is all the rubber
    // band needs.
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_thumbnails, &ui::PaintedThumbnails::ready, viewport(), qOverload<>(&QWidget::update));
    // Rows are all one height, so the band's rows follow from its top and bottom.
    m_band = new RecordRubberBand(
        {.rowsNear =
             [this](const QRectF &band) {
                 // One row more on each side, clamped to the rows there are. If rows were 50 high,
                 // a band from 120 to 260 would give rows 1 to 6. An empty list gives 0 to -1, a
                 // range that holds nothing.
                 return std::pair{std::max(static_cast<int>(band.top()) / RecordRowLayout::kHeight - 1, 0),
                                  std::min(static_cast<int>(band.bottom()) / RecordRowLayout::kHeight + 1,
                                           m_model.rowCount() - 1)};
             },
         .frameOf = [this](int row) { return QRectF(visualRect(m_model.index(row)).translated(0, verticalOffset())); },
         .idOf = [this](int row) { return m_model.record(row).id; }},
        this);
    // A drag is no click any more.
    connect(m_band, &RecordRubberBand::started, this, [this] { m_pressedRecord.reset(); });
    connect(m_band, &RecordRubberBand::started, this, &QuarantineListView::marqueeStarted);
    connect(m_band, &RecordRubberBand::hitsChanged, this, &QuarantineListView::marqueeHitsChanged);
    connect(m_band, &RecordRubberBand::ended, this, &QuarantineListView::marqueeEnded);
    // Rows that leave above the view take their height with them, so the rows in view stay
    // where they are under the pointer.
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        // Rows are all one height: the top row follows from the offset (the list's own
        // layout is already being taken apart here). The ranges of a change go from the last
        // up and the offset moves only once they are all out, so each range counts against
        // the top row as it was drawn.
        const int top = verticalScrollBar()->value() / RecordRowLayout::kHeight;
        // Only the part of the range above the top row counts. With top row 4 and rows 2 to 5
        // leaving, min(5, 3) - 2 + 1 gives two rows; rows 4 and 5 were in view and shift nothing
        // above it.
        if (first < top)
            m_heightLeavingAbove += (std::min(last, top - 1) - first + 1) * RecordRowLayout::kHeight;
    });
    // Every removal drops the list's layout and leaves laying the rows out again to a timer: a
    // frame drawn before it fires shows no row at all, and while a bulk run takes rows out
    // before every frame that is every frame. The rows are laid out again at once, once for
    // all the ranges of a change, and the offset taken from the rows that left above the view.
    connect(&m_model, &QuarantineListModel::rowsLeft, this, [this] {
        // The exchange empties the sum, so the next change starts from zero. An offset of 900 with
        // 100 gone above becomes 800.
        const int offset = verticalScrollBar()->value() - std::exchange(m_heightLeavingAbove, 0);
        executeDelayedItemsLayout();
        // Set after the layout, because the scroll bar clamps to its range and that range follows
        // from the rows just laid out.
        verticalScrollBar()->setValue(offset);
    });
    // A new order drops the layout too.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] { executeDelayedItemsLayout(); });
}

void QuarantineListView::setPresentation(const QuarantineSelection &selection, const QSet<QUuid> &missing,
                                         bool selectMode)
{
    // The screen refreshes far more often than this changes (every step of a bulk run);
    // painting every row for nothing held the window up.
    if (selection == m_selection && missing == m_missing && selectMode == m_selectMode)
        return;
    m_selection = selection;
    m_missing = missing;
    m_selectMode = selectMode;
    // A repaint is enough even when select mode changes: it alters the parts inside a row, not the
    // row's height.
    viewport()->update();
}

void QuarantineListView::scrollToRecord(const QUuid &id)
{
    // A record that is not among the visible rows gives -1 and leaves the scroll position alone.
    const int row = m_model.rowOf(id);
    if (row >= 0)
        scrollTo(m_model.index(row), QAbstractItemView::EnsureVisible);
}

// Worked out afresh on each call, so the result holds only until the list scrolls or its rows
// change. The row must exist, since the record is looked up without a check.
RecordRowLayout QuarantineListView::rowLayout(int row) const
{
    const QModelIndex index = m_model.index(row);
    const core::QuarantineRecord &record = m_model.record(row);
    return RecordRowLayout::make(visualRect(index), record, m_missing.contains(record.id), m_selectMode, buttonFont(),
                                 sourceBadgeFont());
}

void QuarantineListView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    // Both are cleared before the early return, so a press on empty space or with another button
    // leaves nothing for a later release to act on.
    m_pressedRecord.reset();
    m_pressedButton.reset();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton)
        return;
    const QUuid id = m_model.record(index.row()).id;
    const RowPart part = rowLayout(index.row()).partAt(event->position().toPoint());
    switch (part) {
    // The identifier is kept rather than the row number, since rows may leave before the release.
    // The modifiers are those of the press, so letting go of Shift before the button changes
    // nothing.
    case RowPart::body:
        m_pressedRecord = id;
        m_pressModifiers = event->modifiers();
        // The band works in list coordinates, the viewport position plus the scroll offset, so its
        // anchor stays with the rows when the list scrolls: y 30 with 400 scrolled away is 430.
        m_band->press(event->position() + QPointF(0, verticalOffset()));
        break;
    default: m_pressedButton = std::pair{id, part}; break;
    }
}

std::optional<RowPart> QuarantineListView::partUnder(const QPoint &at, const QUuid &id) const
{
    const QModelIndex index = indexAt(at);
    // After a removal another record may lie under the pointer; comparing identifiers keeps the
    // action from falling on it.
    if (!index.isValid() || m_model.record(index.row()).id != id)
        return std::nullopt;
    return rowLayout(index.row()).partAt(at);
}

void QuarantineListView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Taken out first, so the pressed button is forgotten whichever branch below is chosen.
    const auto button = std::exchange(m_pressedButton, std::nullopt);
    if (m_band->release()) {
        viewport()->update();
    } else if (m_pressedRecord) {
        // A body click is not checked against where the button came up; it is the start of a band
        // that cancels it, by clearing the pressed record.
        Q_EMIT itemClicked(*m_pressedRecord, m_pressModifiers);
    } else if (button && partUnder(event->position().toPoint(), button->first) == button->second) {
        // The selection circle has a signal of its own. Other parts also send the screen position
        // of the release.
        if (button->second == RowPart::selectionToggle)
            Q_EMIT toggleRequested(button->first);
        else
            Q_EMIT partClicked(button->first, button->second, event->globalPosition().toPoint());
    }
    m_pressedRecord.reset();
}

void QuarantineListView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (m_band->move(event->position() + QPointF(0, verticalOffset()), event->modifiers()))
        viewport()->update();
}

void QuarantineListView::paintEvent(QPaintEvent *event)
{
    // The thumbnail calls bracket the base class's painting, since the delegate asks for
    // thumbnails during it. The end is told whether the whole viewport was repainted, because a
    // partial repaint asks for only some of the visible rows.
    m_thumbnails->beginPaint();
    QListView::paintEvent(event);
    m_thumbnails->endPaint(event->region().contains(viewport()->rect()));
    if (m_band->isActive()) {
        // Opened only after the base class has finished with its own painter, since a widget takes
        // one at a time; drawing last also puts the band on top of the rows.
        QPainter painter(viewport());
        m_band->paint(painter, QPointF(0, verticalOffset()));
    }
}

// Qt sends this in place of the second press, after the first click was already reported. The
// pressed record was cleared by that first release, so the release still to come reports no second
// row click.
void QuarantineListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_pressedButton.reset();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton)
        return;
    const QUuid id = m_model.record(index.row()).id;
    const RowPart part = rowLayout(index.row()).partAt(event->position().toPoint());
    // On a painted button the second press of a double click is one more press, as on a
    // push button; only the row's body opens the file.
    if (part == RowPart::body)
        Q_EMIT openRequested(id);
    else
        m_pressedButton = std::pair{id, part};
}

void QuarantineListView::contextMenuEvent(QContextMenuEvent *event)
{
    // The helper sees the rows only through the two functions given here, one from row to
    // rectangle and one from point to row, with -1 where there is no row. Without a result no menu
    // is requested.
    const auto request = contextMenuRequest(
        *event, event->pos(), m_selection.focused, m_model, *viewport(),
        [this](int row) { return visualRect(m_model.index(row)); },
        [this](const QPoint &at) {
            const QModelIndex index = indexAt(at);
            return index.isValid() ? index.row() : -1;
        });
    if (request)
        Q_EMIT contextMenuRequested(request->id, request->globalPosition);
}

void QuarantineListView::keyPressEvent(QKeyEvent *event)
{
    // A key that stands for a move is reported and stops here, so the platform's current item does
    // not move along with it. Other keys keep the list view's usual behaviour.
    if (const auto move = requestedMove(*event)) {
        Q_EMIT moveRequested(move->move, move->extend);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace vellomar::quarantine
