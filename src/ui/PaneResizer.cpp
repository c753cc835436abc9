/*
 * Turns left-button presses, moves and releases on a thin strip into sizes for a neighbouring
 * pane. A press records the pointer position and the starting size, each move works out a new size
 * from those two, and the release clears both. Sizes on the way go out from applySize() through
 * sizeChanged(); the last one goes out once through sizeSettled(). Hover and drag state also
 * decide how the strip is painted, so the handlers that change either ask for a repaint.
 */
#include "ui/PaneResizer.h"

#include "ui/Accessibility.h"
#include "ui/Theme.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vellomar::ui {

PaneResizer::PaneResizer(double size, Range range, bool paneIsTrailing, Qt::Orientation axis,
                         std::optional<double> resetSize, const QString &accessibilityID, QWidget *parent)
    : QWidget(parent),
      m_size(size),
      m_range(range),
      m_paneIsTrailing(paneIsTrailing),
      m_axis(axis),
      m_resetSize(resetSize)
{
    setAccessibilityIdentifier(this, accessibilityID);
    setAccessibilityLabel(this, QStringLiteral("Resize pane"));
    if (axis == Qt::Horizontal) {
        setFixedWidth(9);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setToolTip(QStringLiteral("Drag to resize · double-click to reset"));
    } else {
        setFixedHeight(9);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setToolTip(QStringLiteral("Drag up or down to resize · double-click to reset"));
    }
    // Qt keeps a grabbing widget's cursor for the whole drag and restores the arrow
    // outside the handle by itself.
    setCursor(axis == Qt::Horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    // Moves now arrive with no button held too, so mouseMoveEvent() has to check for a drag
    // itself.
    setMouseTracking(true);
}

void PaneResizer::setSize(double size)
{
    // The size a running drag started from stays as it was, so the next move overrides this: a
    // drag begun at 300, then setSize(350), then 10 pixels of growth gives 310.
    m_size = size;
}

void PaneResizer::applySize(double size)
{
    // A drag pinned at a limit yields the same number on each move, so the owner hears nothing
    // until the size really changes.
    if (size == m_size)
        return;
    // Stored before the signal, so a slot that reads size() or calls setSize() with the same value
    // finds it already in place.
    m_size = size;
    Q_EMIT sizeChanged(size);
}

void PaneResizer::dragChanged(const QPointF &translation)
{
    // Moves are measured from this first size, not from the last one, so overshoot is kept: past a
    // limit, the pane stays put until the pointer has come all the way back to it.
    if (!m_dragStartSize) {
        m_dragStartSize = m_size;
        update();
    }
    const double start = *m_dragStartSize;
    const double delta = m_axis == Qt::Vertical ? translation.y() : translation.x();
    // A trailing pane grows when the pointer moves left or up, hence the minus. From 300, a move
    // of +40 proposes 260; with a range of 280 to 500 the next line makes that 280.
    const double proposed = m_paneIsTrailing ? start - delta : start + delta;
    applySize(std::min(std::max(proposed, m_range.lower), m_range.upper));
}

void PaneResizer::dragEnded()
{
    // A drag that ends where it began settles nothing, and neither does a release with no drag.
    // The start size must be compared before it is reset below.
    if (m_dragStartSize && *m_dragStartSize != m_size)
        Q_EMIT sizeSettled(m_size);
    m_dragStartSize.reset();
    m_pressPosition.reset();
    update();
}

void PaneResizer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool active = isActive();
    const double thickness = active ? 3.0 : 1.0;
    const QColor line = active ? color::withOpacity(color::appAccent(), 0.6) : color::subtleFill();
    // As a QRectF, a 9-pixel strip has its centre at 4.5, so the thin line covers 4 to 5 and the
    // thick one 3 to 6, both on pixel edges.
    const QRectF bounds = rect();
    QRectF divider;
    QRectF grip;
    if (m_axis == Qt::Horizontal) {
        divider = QRectF(bounds.center().x() - thickness / 2, bounds.top(), thickness, bounds.height());
        grip = QRectF(bounds.center().x() - 1.5, bounds.center().y() - 16, 3, 32);
    } else {
        divider = QRectF(bounds.left(), bounds.center().y() - thickness / 2, bounds.width(), thickness);
        grip = QRectF(bounds.center().x() - 16, bounds.center().y() - 1.5, 32, 3);
    }
    painter.fillRect(divider, line);
    if (active) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color::withOpacity(color::primary(), 0.28));
        painter.drawRoundedRect(grip, 1.5, 1.5);
    }
}

void PaneResizer::enterEvent(QEnterEvent *event)
{
    m_isHovering = true;
    update();
    QWidget::enterEvent(event);
}

void PaneResizer::leaveEvent(QEvent *event)
{
    m_isHovering = false;
    update();
    QWidget::leaveEvent(event);
}

void PaneResizer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Global positions: the handle itself moves while its pane resizes.
    m_pressPosition = event->globalPosition();
    dragChanged(QPointF(0, 0));
    event->accept();
}

void PaneResizer::mouseMoveEvent(QMouseEvent *event)
{
    // In a move event button() is always NoButton; buttons() tells what is held down.
    if (!m_pressPosition || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    dragChanged(event->globalPosition() - *m_pressPosition);
    event->accept();
}

void PaneResizer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragEnded();
    event->accept();
}

void PaneResizer::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The reset is settled at once, and the drag begun below starts from the new size, so letting
    // go without moving does not settle it a second time.
    if (m_resetSize && *m_resetSize != m_size) {
        applySize(*m_resetSize);
        Q_EMIT sizeSettled(m_size);
    }
    // The second press of the pair also begins a drag, as a single press would.
    m_pressPosition = event->globalPosition();
    m_dragStartSize = m_size;
    update();
    event->accept();
}

} // namespace vellomar::ui
