/*
 * Turns pointer moves into a band and the band into a set of record ids, reading row positions
 * through the view's callbacks. A press only arms the drag; the first move that activates it emits
 * started, then any hits, and release emits ended.
 */
#include "quarantine/RecordRubberBand.h"

#include <QPainter>

namespace vellomar::quarantine {

RecordRubberBand::RecordRubberBand(Geometry geometry, QObject *parent)
    : QObject(parent)
    , m_geometry(std::move(geometry))
{
}

void RecordRubberBand::press(const QPointF &contentPoint)
{
    m_drag.press(contentPoint);
}

bool RecordRubberBand::move(const QPointF &contentPoint, Qt::KeyboardModifiers modifiers)
{
    const bool wasActive = m_drag.isActive();
    if (!m_drag.move(contentPoint))
        return false;
    if (!wasActive) {
        // Hits of the previous band are dropped, so a new band that touches nothing sends no
        // hitsChanged.
        m_hits.clear();
        Q_EMIT started(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier));
    }
    updateHits();
    return true;
}

void RecordRubberBand::updateHits()
{
    const auto band = m_drag.rect();
    if (!band)
        return;
    QSet<QUuid> hits;
    const auto [first, last] = m_geometry.rowsNear(*band);
    for (int row = first; row <= last; ++row)
        if (MarqueeDrag::touches(*band, m_geometry.frameOf(row)))
            hits.insert(m_geometry.idOf(row));
    if (hits == m_hits)
        return;
    m_hits = hits;
    Q_EMIT hitsChanged(hits);
}

bool RecordRubberBand::release()
{
    if (!m_drag.release())
        return false;
    Q_EMIT ended();
    return true;
}

void RecordRubberBand::paint(QPainter &painter, const QPointF &offset) const
{
    // Content y 500 with the view scrolled by 300 is drawn at 200.
    if (const auto band = m_drag.rect())
        MarqueeDrag::paint(painter, band->translated(-offset));
}

} // namespace vellomar::quarantine
