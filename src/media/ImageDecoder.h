#pragma once

#include <QImage>
#include <QString>

namespace vellomar::media {

// Decodes the picture at `path` with its orientation applied: JPEG, PNG, GIF, WebP, TIFF and
// BMP through Qt's readers; HEIC/HEIF through libheif (also when misnamed); camera RAW through
// libraw's embedded preview, else a half-size decode. When `maxPixelSize` is above zero the
// longer side of the result is at most that many pixels, and formats that can decode scaled
// do so instead of decoding at full size (DCT-scaled JPEG, HEIF thumbnails, RAW previews).
// Returns a null image for anything that does not decode; never throws or crashes on damaged
// input. Thread-safe; blocking I/O, so call it off the main thread.
[[nodiscard]] QImage decodeImage(const QString &path, int maxPixelSize = 0);

// How a picture decoded smaller than it is gets to its size. `fast` lets JPEG take its cheapest
// path at a quarter size or less, which picks pixels rather than averaging them: fine for a
// thumbnail, but fine print turns into a moiré that differs with the picture's size. `averaged`
// always ends on an averaging scale, for what compares pictures by their bitmaps.
enum class ScaledDecode { fast, averaged };

// decodeImage() of a path whose own name says nothing of the format (such as an open
// descriptor's /proc path): `nameSuffix` is the suffix of the file's real name.
[[nodiscard]] QImage decodeImageAs(const QString &path, const QString &nameSuffix, int maxPixelSize = 0,
                                   ScaledDecode scaling = ScaledDecode::fast);

} // namespace vellomar::media
