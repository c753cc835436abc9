/*
 * Does the arithmetic of the shared zoom: the methods leave their viewport untouched and return a
 * new one, and a free function measures which scale shows actual pixels.
 */
#include "duplicates/CompareViewport.h"

#include <algorithm>
#include <cmath>

namespace vellomar::duplicates {

CompareViewport CompareViewport::fitted() const
{
    return {1.0, QPointF(), oneToOneScale};
}

CompareViewport CompareViewport::scaledTo(double newScale) const
{
    const double clamped = std::clamp(newScale, kMinScale, kMaxScale);
    // The exact comparison holds because clamping returns the bound itself: zooming out from 1.4
    // gives 0.93, which becomes exactly 1.0 and drops the pan.
    return {clamped, clamped == 1.0 ? QPointF() : offset, oneToOneScale};
}

CompareViewport CompareViewport::toggled() const
{
    if (!isAtFit())
        return fitted();
    // With a one-to-one scale of 1 the result is fit again, so toggling changes nothing.
    return {std::clamp(oneToOneScale, kMinScale, kMaxScale), QPointF(), oneToOneScale};
}

double CompareViewport::zoomPercent() const
{
    // The lower bound keeps a zero scale from dividing by zero.
    return scale / std::max(0.001, oneToOneScale) * 100.0;
}

double oneToOneScaleFor(const QSizeF &stageSize, const QSizeF &pictureSize, double current)
{
    if (stageSize.width() <= 0 || stageSize.height() <= 0 || pictureSize.width() <= 0 || pictureSize.height() <= 0)
        return current;
    const double fit = std::min(stageSize.width() / pictureSize.width(), stageSize.height() / pictureSize.height());
    // Written as a negation so that NaN is turned away too.
    if (!(fit > 0))
        return current;
    // A 4000 × 3000 picture in an 800 × 800 stage fits at 0.2 and needs scale 5; a 400 × 300 one
    // fits at 2, and its 0.5 is raised to 1.
    const double candidate = std::clamp(1.0 / fit, CompareViewport::kMinScale, CompareViewport::kMaxScale);
    // Small resizes would otherwise rewrite the shared zoom on every layout pass.
    return std::abs(candidate - current) > 0.01 ? candidate : current;
}

} // namespace vellomar::duplicates
