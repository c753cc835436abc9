#include "media/ImageDecoder.h"

#include <QImageReader>

namespace vellomar::media {

QImage decodeImage(const QString &path, int maxPixelSize)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (maxPixelSize > 0) {
        const QSize full = reader.size();
        if (full.isValid() && (full.width() > maxPixelSize || full.height() > maxPixelSize))
            reader.setScaledSize(full.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
    }
    return reader.read();
}

} // namespace vellomar::media
