#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vellomar::compress {

// What goes into a new HEIC file besides the picture.
struct HeicExtras {
    QByteArray exif; // TIFF structure, empty for none
    QByteArray xmp;  // XMP packet, empty for none
};

// Encodes one picture as HEIC with libheif's HEVC (x265) encoder at `quality` (0…1) and
// writes it to `path`: exactly one image, no thumbnail, the picture's ICC profile and the
// given metadata. A picture with an alpha channel keeps it. False when no HEVC encoder is
// available or encoding or writing fails (a partial file may be left; the caller removes it).
// Thread-safe; blocks while encoding.
[[nodiscard]] bool writeHeic(const QImage &picture, double quality, const HeicExtras &extras, const QString &path);

} // namespace vellomar::compress
