/*
 * Shows the queue through a small set of row widgets instead of one per file. layoutRows() is the
 * centre: refreshing, scrolling and resizing all lead to it, and it rebuilds m_rows (file id to
 * widget) and m_places (file id to queue index) together, reusing widgets that scrolled away. The
 * focused row is kept even out of sight, so keyboard focus survives scrolling. Key presses reach
 * the list through an event filter on the rows' remove buttons, and m_focusPlace remembers where
 * focus was in case that row's file leaves the queue.
 */
#include "compress/screens/CompressQueueList.h"

#include "compress/screens/CompressQueueRow.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <limits>
#include <utility>

namespace vellomar::compress::screens {

CompressQueueList::CompressQueueList(const QList<CompressionOutcome> &outcomes, QWidget *parent)
    : QAbstractScrollArea(parent), m_outcomes(outcomes)
{
    setObjectName(QStringLiteral("compressQueueList"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The rounded panel behind the list shows through.
    viewport()->setAutoFillBackground(false);
    // The rows' remove buttons are the stops; the keys move between them.
    verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    {
        // A throwaway row supplies the one height given to every row, which lets positions be
        // computed by multiplication. It has to be known before refresh() lays anything out.
        const CompressQueueRow measured(CompressionOutcome{}, nullptr);
        m_rowHeight = measured.sizeHint().height();
    }
    verticalScrollBar()->setSingleStep(rowPitch());
    refresh(false);
}

// Call after the outcomes or the running state change. The scroll range is set first because it
// may clamp the scroll value that layoutRows() reads.
void CompressQueueList::refresh(bool running)
{
    m_running = running;
    updateGeometryForRows();
    layoutRows();
    viewport()->update();
}

void CompressQueueList::updateGeometryForRows()
{
    const qsizetype count = m_outcomes.size();
    const int shown = int(std::min<qsizetype>(count, kMostRowsShown));
    // The last row has no divider below it, hence the 1 taken off: three rows at a pitch of 61
    // need 182. An empty queue gives 0, not -1.
    const int height = std::max(0, shown * rowPitch() - 1);
    // resizeEvent() comes back to this method, so an unchanged height is not set again.
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
    // The height the list is about to take; the viewport follows once the layout has run.
    const int visible = std::max(viewport()->height(), height);
    // Computed in 64 bits and clamped to what the scroll bar's int can hold. Ten rows at a pitch
    // of 61 make 609; in a view 304 high the range ends at 305, which puts row 5 exactly at the
    // top.
    const qint64 total = std::max<qint64>(0, qint64(count) * rowPitch() - 1);
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(total - visible, 0, std::numeric_limits<int>::max())));
}

// The deltas are not needed, as rows are placed from the scroll bar's absolute value.
void CompressQueueList::scrollContentsBy(int, int)
{
    layoutRows();
    viewport()->update();
}

void CompressQueueList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGeometryForRows();
    layoutRows();
}

void CompressQueueList::paintEvent(QPaintEvent *)
{
    // The dividers between the rows in sight.
    QPainter painter(viewport());
    const int top = verticalScrollBar()->value();
    // Divider n lies just above row n, so row 0 has none, and stopping at the queue's size leaves
    // none below the last row.
    const qsizetype first = std::max<qsizetype>(1, top / rowPitch());
    const qsizetype end = std::min<qsizetype>(m_outcomes.size(), (top + viewport()->height()) / rowPitch() + 1);
    for (qsizetype index = first; index < end; ++index)
        painter.fillRect(0, int(index * rowPitch() - 1 - top), viewport()->width(), 1, ui::color::subtleFill());
}

CompressQueueRow *CompressQueueList::focusedRow() const
{
    // Focus sits on a widget inside the row, so the search climbs the parents. The lookup in
    // m_rows rejects a row that this list does not currently hold.
    for (QObject *object = QApplication::focusWidget(); object; object = object->parent())
        if (auto *row = qobject_cast<CompressQueueRow *>(object))
            return m_rows.value(row->id()) == row ? row : nullptr;
    return nullptr;
}

qsizetype CompressQueueList::indexOf(const QUuid &id) const
{
    for (qsizetype index = 0; index < m_outcomes.size(); ++index)
        if (m_outcomes.at(index).candidate.id == id)
            return index;
    return -1;
}

CompressQueueRow *CompressQueueList::takeRow(QList<CompressQueueRow *> &spare)
{
    if (!spare.isEmpty())
        return spare.takeLast();
    // The filter and the connection are made once per widget; a reused row already has both, and
    // connecting again would emit removeRequested twice.
    auto *row = new CompressQueueRow(CompressionOutcome{}, viewport());
    row->removeButton()->installEventFilter(this);
    connect(row, &CompressQueueRow::removeRequested, this, &CompressQueueList::removeRequested);
    return row;
}

void CompressQueueList::layoutRows()
{
    const int pitch = rowPitch();
    const int top = verticalScrollBar()->value();
    const qsizetype count = m_outcomes.size();
    const qsizetype first = std::min<qsizetype>(count, top / pitch);
    // Rounds up so a partly visible last row is built: at pitch 61, top 100 and height 304, (100 +
    // 304 + 60) / 61 gives 7, so rows 1 to 6 are covered.
    const qsizetype end = std::min<qsizetype>(count, (top + std::max(viewport()->height(), height()) + pitch - 1) / pitch);

    // Must come before m_rows is emptied, because focusedRow() checks the row against it.
    CompressQueueRow *focused = focusedRow();
    QHash<QUuid, CompressQueueRow *> previous = std::exchange(m_rows, {});
    m_places.clear();
    QList<qsizetype> missing;
    // A row whose file stays in sight stays where it is.
    for (qsizetype index = first; index < end; ++index) {
        const QUuid &id = m_outcomes.at(index).candidate.id;
        if (CompressQueueRow *row = previous.take(id)) {
            m_rows.insert(id, row);
            m_places.insert(id, index);
        } else {
            missing.append(index);
        }
    }
    // The focused row stays while its file is queued, in sight or not; when it went, the row
    // that takes its place gets the focus.
    std::optional<qsizetype> focusTo;
    if (focused && previous.contains(focused->id())) {
        const qsizetype at = indexOf(focused->id());
        if (at >= 0) {
            previous.remove(focused->id());
            m_rows.insert(focused->id(), focused);
            m_places.insert(focused->id(), at);
        } else if (count > 0) {
            // The place is read before the loop below can overwrite m_focusPlace. If the last of
            // five rows had focus and its file went, min(4, 3) moves focus to row 3.
            focusTo = std::min(m_focusPlace.value_or(0), count - 1);
        }
    }
    // Whatever is left unclaimed can be reused. The focused row was taken out above if its file is
    // still queued, so it is not given to another file.
    QList<CompressQueueRow *> spare = previous.values();
    for (const qsizetype index : std::as_const(missing)) {
        CompressQueueRow *row = takeRow(spare);
        m_rows.insert(m_outcomes.at(index).candidate.id, row);
        m_places.insert(m_outcomes.at(index).candidate.id, index);
    }

    // m_places is a hash without order, so the rows are sorted by queue index for the tab order
    // below.
    QList<std::pair<qsizetype, CompressQueueRow *>> ordered;
    for (auto it = m_places.cbegin(); it != m_places.cend(); ++it)
        ordered.append({it.value(), m_rows.value(it.key())});
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[index, row] : std::as_const(ordered)) {
        row->setOutcome(m_outcomes.at(index), m_running);
        // A focused row kept out of sight gets a position outside the viewport instead of being
        // hidden, since hiding it would lose the focus.
        row->setGeometry(0, int(index * pitch - top), viewport()->width(), m_rowHeight);
        row->show();
        if (row == focused)
            m_focusPlace = index;
    }
    for (CompressQueueRow *row : std::as_const(spare)) {
        row->hide();
        // Deletion is deferred because this can run from eventFilter(), while a row's button is
        // still handling an event.
        row->deleteLater();
    }

    // Tab goes through the rows in queue order, right after whatever comes before the list.
    QWidget *before = previousInFocusChain();
    // Skips the list's own widgets and those Tab does not stop at. Arriving back at the list means
    // nothing suitable precedes it; the first button then just starts the chain.
    while (before && before != this && (isAncestorOf(before) || !(before->focusPolicy() & Qt::TabFocus)))
        before = before->previousInFocusChain();
    for (const auto &[index, row] : std::as_const(ordered)) {
        if (before && before != this)
            setTabOrder(before, row->removeButton());
        before = row->removeButton();
    }

    // Comes last, as focusRow() needs the finished maps and may scroll, which enters this method
    // again.
    if (focusTo)
        focusRow(*focusTo);
}

// May include the focused row kept out of sight, so neighbours in the result need not be
// neighbours in the queue.
QList<CompressQueueRow *> CompressQueueList::builtRows() const
{
    QList<std::pair<qsizetype, CompressQueueRow *>> ordered;
    for (auto it = m_places.cbegin(); it != m_places.cend(); ++it)
        ordered.append({it.value(), m_rows.value(it.key())});
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<CompressQueueRow *> rows;
    for (const auto &entry : std::as_const(ordered))
        rows.append(entry.second);
    return rows;
}

void CompressQueueList::scrollToRow(qsizetype index)
{
    if (index < 0 || index >= m_outcomes.size())
        return;
    // Scrolls by the least that shows the whole row. With pitch 61, row height 60 and a view of
    // 304, row 7 ends at 487, so from 0 the bar moves to 183.
    const int rowTop = int(index * rowPitch());
    const int rowBottom = rowTop + m_rowHeight;
    const int top = verticalScrollBar()->value();
    const int shown = viewport()->height();
    if (rowTop < top)
        verticalScrollBar()->setValue(rowTop);
    else if (rowBottom > top + shown)
        verticalScrollBar()->setValue(rowBottom - shown);
}

void CompressQueueList::focusRow(qsizetype index)
{
    if (index < 0 || index >= m_outcomes.size())
        return;
    scrollToRow(index);
    const QUuid id = m_outcomes.at(index).candidate.id;
    // Scrolling lays rows out just when the bar's value changes, so the row may still have to be
    // built.
    if (!m_rows.contains(id))
        layoutRows();
    CompressQueueRow *row = m_rows.value(id);
    if (!row)
        return;
    row->removeButton()->setFocus(Qt::TabFocusReason);
    // The screen scrolls too, so the focused row is in sight when the list sits partly below.
    for (QWidget *outer = parentWidget(); outer; outer = outer->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(outer)) {
            area->ensureWidgetVisible(row, 0, 12);
            break;
        }
}

bool CompressQueueList::moveFocus(const CompressQueueRow *from, int key)
{
    const qsizetype place = m_places.value(from->id(), -1);
    if (place < 0)
        return false;
    const qsizetype last = m_outcomes.size() - 1;
    // A page is one row less than fits, so a row of context remains: 304 / 61 gives 4, and the
    // step is 3. It is at least 1, so the key still moves in a tiny view.
    const qsizetype page = std::max<qsizetype>(1, viewport()->height() / rowPitch() - 1);
    qsizetype target = place;
    switch (key) {
    case Qt::Key_Tab:
        // Tab is handled here because the next row may have no widget yet. At either end false
        // lets Qt move focus out of the list, whereas the other keys stop at the end and are still
        // consumed.
        if (place == last)
            return false;
        target = place + 1;
        break;
    case Qt::Key_Backtab:
        if (place == 0)
            return false;
        target = place - 1;
        break;
    case Qt::Key_Down: target = std::min(last, place + 1); break;
    case Qt::Key_Up: target = std::max<qsizetype>(0, place - 1); break;
    case Qt::Key_PageDown: target = std::min(last, place + page); break;
    case Qt::Key_PageUp: target = std::max<qsizetype>(0, place - page); break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = last; break;
    default: return false;
    }
    focusRow(target);
    return true;
}

bool CompressQueueList::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QToolButton *>(watched);
    auto *row = button ? qobject_cast<CompressQueueRow *>(button->parentWidget()) : nullptr;
    if (!row || m_rows.value(row->id()) != row)
        return QAbstractScrollArea::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        const qsizetype place = m_places.value(row->id(), -1);
        if (place >= 0) {
            // Covers focus that arrives by any route, a click included. The event is passed on
            // afterwards, so the button still handles it.
            m_focusPlace = place;
            scrollToRow(place);
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shift comes with Backtab and the keypad flag with keypad arrows, so both are
        // disregarded; combinations with Ctrl, Alt or Meta pass through.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (modifiers == Qt::NoModifier && moveFocus(row, key->key()))
            return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace vellomar::compress::screens
