#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace vellomar::compress {

// What goes into a new HEIC file besides the picture.
struct HeicExtras {
    QByteArray exif; // TIFF structure, empty for none
    QByteArray xmp;  // XMP packet, empty for none
};

// Encodes one picture as HEIC with libheif's HEVC (x265) encoder at `quality` (0…1) and
// returns the file's bytes: exactly one image, no thumbnail, the picture's ICC profile and
// the given metadata. A picture with an alpha channel keeps it. None when no HEVC encoder is
// available or encoding fails. The caller writes the bytes (NewFileWriter), so every write
// is checked. Thread-safe; blocks while encoding.
[[nodiscard]] std::optional<QByteArray> encodeHeic(const QImage &picture, double quality, const HeicExtras &extras);

} // namespace vellomar::compress
