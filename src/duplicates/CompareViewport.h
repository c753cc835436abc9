#pragma once

#include <QPointF>
#include <QSizeF>

namespace vellomar::duplicates {

// The two panes of the comparison: A, the group's keeper, on the left; B, a challenger.
enum class CompareSide { a, b };

// The zoom that both panes of the comparison share, so a zoom or pan in either moves both
// pictures alike. `scale` 1 fits the pictures into their stages; `offset` pans the scaled
// picture (points); `oneToOneScale` is the scale at which pane A shows its picture at actual
// pixels, measured by pane A alone. Every change keeps scale and oneToOneScale within 1…40,
// and a scale of exactly 1 always comes with a zero offset.
struct CompareViewport {
    static constexpr double kMinScale = 1.0;
    static constexpr double kMaxScale = 40.0;

    double scale = 1.0;
    QPointF offset;
    double oneToOneScale = 2.0;

    friend bool operator==(const CompareViewport &, const CompareViewport &) = default;

    // Scale 1 and no offset.
    [[nodiscard]] bool isAtFit() const { return scale == 1.0 && offset.isNull(); }
    // The same viewport at fit; oneToOneScale carries over.
    [[nodiscard]] CompareViewport fitted() const;
    // The viewport at `newScale` clamped into 1…40; landing on 1 clears the offset.
    [[nodiscard]] CompareViewport scaledTo(double newScale) const;
    [[nodiscard]] CompareViewport zoomedIn() const { return scaledTo(scale * 1.5); }
    [[nodiscard]] CompareViewport zoomedOut() const { return scaledTo(scale * (2.0 / 3.0)); }
    // From fit to actual pixels of pane A; from anything else back to fit.
    [[nodiscard]] CompareViewport toggled() const;
    // "50%" at fit with oneToOneScale 2: the zoom as a share of actual pixels.
    [[nodiscard]] double zoomPercent() const;
    // Pixels show crisp (nearest neighbour) from 0.9 × one-to-one up, smoothed below.
    [[nodiscard]] bool paintsSmooth() const { return scale < 0.9 * oneToOneScale; }
};

// The scale at which a picture of `pictureSize` pixels, fitted into a stage of `stageSize`
// points, shows one pixel per point, clamped into 1…40. Returns `current` when either size is
// empty or the new value lies within 0.01 of it.
[[nodiscard]] double oneToOneScaleFor(const QSizeF &stageSize, const QSizeF &pictureSize, double current);

} // namespace vellomar::duplicates
