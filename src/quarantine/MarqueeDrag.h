#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

namespace vellomar::quarantine {

// The rubber band of a drag over records: it starts only once the pointer has moved 6 points
// from where it was pressed (a plain click never starts one), and spans the press point and
// the current point. Points are in the content's coordinates, so the band stays put when
// the content scrolls. Value type; main thread.
class MarqueeDrag {
public:
    static constexpr qreal kMinimumDistance = 6;

    void press(const QPointF &at);
    // The pointer moved: true when the band runs (it may have just started).
    bool move(const QPointF &at);
    // Ends the drag; true when a band had been running.
    bool release();

    [[nodiscard]] bool isPressed() const { return m_start.has_value(); }
    [[nodiscard]] bool isActive() const { return m_rect.has_value(); }
    [[nodiscard]] std::optional<QRectF> rect() const { return m_rect; }

    // Whether the band touches a frame. A band dragged straight down has no width but still
    // sweeps the rows it crosses, so edges that meet count.
    [[nodiscard]] static bool touches(const QRectF &band, const QRectF &frame);
    // A band is drawn only once it is more than 2 points wide or high.
    [[nodiscard]] static bool isDrawn(const QRectF &rect);
    // The band: the accent colour at 0.14 with a 1-point border at 0.8 inside its edge.
    static void paint(QPainter &painter, const QRectF &rect);

private:
    std::optional<QPointF> m_start;
    std::optional<QRectF> m_rect;
};

} // namespace vellomar::quarantine
