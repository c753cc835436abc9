/*
 * Works out box and controls sizes from the picture's size, its turns and the room allowed,
 * keeping no state.
 */
#include "previews/FittedImageGeometry.h"

#include <algorithm>

namespace vellomar::previews {
namespace {

constexpr double kEmptyBoxWidth = 420;
constexpr double kEmptyBoxHeight = 260;
constexpr double kMinimumSide = 80;
constexpr double kAnimationControlsWidth = 460;
constexpr double kPlainControlsWidth = 300;

} // namespace

QSizeF fittingImageSize(std::optional<QSizeF> imageSize)
{
    if (imageSize && imageSize->width() > 1 && imageSize->height() > 1)
        return *imageSize;
    return {4, 3};
}

QSizeF fittedSize(std::optional<QSizeF> imageSize, int rotationTurns, double maxWidth, double maxHeight)
{
    if (!imageSize)
        return {std::min(kEmptyBoxWidth, maxWidth), std::min(kEmptyBoxHeight, maxHeight)};
    QSizeF shown = fittingImageSize(imageSize);
    if (rotationTurns % 2 != 0)
        shown.transpose();
    // The tighter side decides: 200 × 100 turned once is 100 × 200, and in 400 × 400 the scale is
    // min(4, 2) = 2, giving 200 × 400.
    const double scale = std::min(maxWidth / shown.width(), maxHeight / shown.height());
    // The floor may break the proportions: 1000 × 10 in 400 × 400 gives 400 × 80, not 400 × 4.
    return {std::max(shown.width() * scale, kMinimumSide), std::max(shown.height() * scale, kMinimumSide)};
}

double controlsWidth(double fittedWidth, bool showsAnimationControls, double maxWidth)
{
    const double floor = showsAnimationControls ? kAnimationControlsWidth : kPlainControlsWidth;
    return std::min(std::max(fittedWidth, floor), maxWidth);
}

double rotationDegrees(int rotationTurns)
{
    return (rotationTurns % 4) * 90.0;
}

} // namespace vellomar::previews
