#pragma once

#include <QImage>
#include <QString>

namespace vellomar::media {

// Decodes one frame of the video at `path` near `seconds` (the first frame shown at or after
// it; the last frame when the video is shorter), turned upright by its display matrix and
// shrunk to fit a square of `maxPixelSize` (no bound when not above zero). Scaling happens in
// the conversion from the decoder's format, so a 4K frame never exists as a full RGB copy.
// Null image when the file has no decodable video. Blocking: call off the main thread.
// Thread-safe; damaged input gives a null image, never a crash.
[[nodiscard]] QImage readVideoFrame(const QString &path, double seconds, int maxPixelSize);

} // namespace vellomar::media
