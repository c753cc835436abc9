#pragma once

#include <QImage>
#include <QString>

namespace vellomar::media {

// Decodes a camera RAW file through libraw: its embedded preview (JPEG or bitmap) when it has
// one that is large enough for `maxPixelSize`, else a half-size demosaic of the sensor data.
// The camera's orientation is applied. With `maxPixelSize` above zero the result's longer
// side is at most that many pixels. Null image on any failure. Thread-safe (one libraw
// instance per call).
[[nodiscard]] QImage decodeRaw(const QString &path, int maxPixelSize = 0);

// Lower-case extensions handled by decodeRaw.
[[nodiscard]] bool isRawExtension(const QString &lowerCaseSuffix);

} // namespace vellomar::media
