#pragma once

#include "quarantine/MarqueeDrag.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

class QPainter;

namespace vellomar::quarantine {

// The rubber band the record list and the record grids share: the drag itself, the records its
// band touches and the signals the screen listens to, so both views start, grow and end a band
// the same way. Points and frames are in the view's content coordinates (scrolling does not move
// the band). The view says where its rows lie; the band does the rest. Main thread.
class RecordRubberBand final : public QObject {
    Q_OBJECT
public:
    struct Geometry {
        // The rows whose frames may meet a band (a cheap superset, first and last inclusive).
        std::function<std::pair<int, int>(const QRectF &band)> rowsNear;
        // A row's frame in content coordinates.
        std::function<QRectF(int row)> frameOf;
        std::function<QUuid(int row)> idOf;
    };

    RecordRubberBand(Geometry geometry, QObject *parent);

    void press(const QPointF &contentPoint);
    // The pointer moved; true when a band runs (it may have just started), so the view repaints.
    // A band starts `additive` when Shift, Ctrl or Meta is held.
    bool move(const QPointF &contentPoint, Qt::KeyboardModifiers modifiers);
    // Ends the drag; true (and `ended`) when a band had been running.
    bool release();

    [[nodiscard]] bool isActive() const { return m_drag.isActive(); }
    [[nodiscard]] std::optional<QRectF> rect() const { return m_drag.rect(); }
    // Draws the band on a painter in viewport coordinates, the content scrolled by `offset`.
    void paint(QPainter &painter, const QPointF &offset) const;

Q_SIGNALS:
    void started(bool additive);
    // The records the band touches now; sent only when they change.
    void hitsChanged(const QSet<QUuid> &hits);
    void ended();

private:
    void updateHits();

    Geometry m_geometry;
    MarqueeDrag m_drag;
    QSet<QUuid> m_hits;
};

} // namespace vellomar::quarantine
