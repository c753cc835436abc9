#pragma once

#include <QSizeF>

#include <optional>

namespace vellomar::previews {

// The sizes of a fitted picture preview, in device-independent pixels. Pure functions.

// The picture's size for fitting: `imageSize` when both sides exceed 1, else 4 by 3.
[[nodiscard]] QSizeF fittingImageSize(std::optional<QSizeF> imageSize);

// The picture box: without a picture min(420, maxWidth) by min(260, maxHeight); with one, the
// picture (sides exchanged after an odd number of quarter turns) scaled to fill the box as far
// as its proportions allow, small pictures enlarged, each side at least 80.
[[nodiscard]] QSizeF fittedSize(std::optional<QSizeF> imageSize, int rotationTurns, double maxWidth, double maxHeight);

// The width of the controls row and caption: the box width, at least 460 while the animation
// controls show (300 otherwise), at most `maxWidth`.
[[nodiscard]] double controlsWidth(double fittedWidth, bool showsAnimationControls, double maxWidth);

// Quarter turns as degrees: the remainder of `rotationTurns` by 4 with its sign, times 90
// (-5 gives -90); positive turns clockwise.
[[nodiscard]] double rotationDegrees(int rotationTurns);

} // namespace vellomar::previews
