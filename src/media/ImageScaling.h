#pragma once

#include <QImage>
#include <QSize>

namespace vellomar::media {

// `size` shrunk (never grown) to fit a square of `maxPixelSize`, aspect kept, each side at
// least 1. Unchanged when `maxPixelSize` is not above zero or the size already fits.
[[nodiscard]] QSize fitWithin(QSize size, int maxPixelSize);

// `image` smoothly shrunk to fit a square of `maxPixelSize`; unchanged when it already fits.
[[nodiscard]] QImage shrinkToFit(const QImage &image, int maxPixelSize);

// Applies an Exif orientation (1…8) to an upright-stored picture; other values leave it.
[[nodiscard]] QImage applyExifOrientation(const QImage &image, int orientation);

} // namespace vellomar::media
