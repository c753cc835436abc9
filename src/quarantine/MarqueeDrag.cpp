/*
 * Tracks one drag as a press point and an optional band. press must come first, since move does
 * nothing without a start point, and release clears both for the next drag.
 */
#include "quarantine/MarqueeDrag.h"

#include "ui/Theme.h"

#include <QLineF>
#include <QPainter>

#include <cmath>

namespace vellomar::quarantine {

void MarqueeDrag::press(const QPointF &at)
{
    m_start = at;
    m_rect.reset();
}

bool MarqueeDrag::move(const QPointF &at)
{
    if (!m_start)
        return false;
    // The distance is checked only until a band exists, so moving back towards the start does not
    // end it.
    if (!m_rect && QLineF(*m_start, at).length() < kMinimumDistance)
        return false;
    // Taking the smaller coordinates keeps the size positive in any direction: from (50, 80) to
    // (20, 100) gives a band at (20, 80), 30 by 20.
    m_rect = QRectF(QPointF(std::min(m_start->x(), at.x()), std::min(m_start->y(), at.y())),
                    QSizeF(std::abs(at.x() - m_start->x()), std::abs(at.y() - m_start->y())));
    return true;
}

bool MarqueeDrag::release()
{
    const bool wasActive = isActive();
    m_start.reset();
    m_rect.reset();
    return wasActive;
}

bool MarqueeDrag::touches(const QRectF &band, const QRectF &frame)
{
    return band.left() <= frame.right() && band.right() >= frame.left() && band.top() <= frame.bottom()
        && band.bottom() >= frame.top();
}

bool MarqueeDrag::isDrawn(const QRectF &rect)
{
    return rect.width() > 2 || rect.height() > 2;
}

void MarqueeDrag::paint(QPainter &painter, const QRectF &rect)
{
    if (!isDrawn(rect))
        return;
    painter.save();
    painter.fillRect(rect, ui::color::withOpacity(ui::color::appAccent(), 0.14));
    painter.setPen(QPen(ui::color::withOpacity(ui::color::appAccent(), 0.8), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

} // namespace vellomar::quarantine
