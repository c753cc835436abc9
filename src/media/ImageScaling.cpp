/*
 * Works out a bounded size first and resamples only when it differs from the picture's own, so a
 * picture that fits is returned as it came. Orientation is a separate step built from quarter
 * turns and mirrorings.
 */
#include "media/ImageScaling.h"

#include <QTransform>

#include <algorithm>

namespace vellomar::media {

QSize fitWithin(QSize size, int maxPixelSize)
{
    if (maxPixelSize <= 0 || size.isEmpty() || (size.width() <= maxPixelSize && size.height() <= maxPixelSize))
        return size;
    QSize fitted = size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio);
    // Integer scaling can round a thin side to zero: 10000 by 10 within 100 gives 100 by 0, raised
    // here to 100 by 1.
    return {std::max(1, fitted.width()), std::max(1, fitted.height())};
}

QImage shrinkToFit(const QImage &image, int maxPixelSize)
{
    if (image.isNull())
        return image;
    const QSize target = fitWithin(image.size(), maxPixelSize);
    if (target == image.size())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage applyExifOrientation(const QImage &image, int orientation)
{
    if (image.isNull())
        return image;
    const auto rotated = [&image](qreal degrees) { return image.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return rotated(180);
    case 4: return image.mirrored(false, true);
    // The turn must come first: it sends pixel (x, y) to (h-1-y, x), and the mirroring then gives
    // (y, x). Mirroring first would produce the transverse.
    case 5: return rotated(90).mirrored(true, false);  // transpose
    case 6: return rotated(90);
    case 7: return rotated(90).mirrored(false, true);  // transverse
    case 8: return rotated(270);
    default: return image;
    }
}

} // namespace vellomar::media
