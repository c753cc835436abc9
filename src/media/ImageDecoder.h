#pragma once

#include <QImage>
#include <QString>

namespace vellomar::media {

// Decodes the picture at `path` with its orientation applied. When `maxPixelSize` is above
// zero the longer side of the result is at most that many pixels, and formats that can
// decode scaled do so instead of decoding at full size. Returns a null image for anything
// that does not decode; never throws or crashes on damaged input. Thread-safe.
[[nodiscard]] QImage decodeImage(const QString &path, int maxPixelSize = 0);

} // namespace vellomar::media
