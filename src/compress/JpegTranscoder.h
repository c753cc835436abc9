#pragma once

#include <QByteArray>
#include <QString>

namespace vellomar::compress {

struct JpegTranscode {
    enum class Outcome {
        written,       // `bytes` holds the new JPEG
        notApplicable, // no YCbCr or grey JPEG (CMYK, another format, no JPEG header)
        unreadable,    // a JPEG whose picture does not decode cleanly (damaged scan data, cut short)
        failed,        // encoding failed
    };
    Outcome outcome = Outcome::notApplicable;
    QByteArray bytes;
};

// Re-encodes a JPEG as a JPEG at `quality` (0…1) straight from its decoded YCbCr (or grey)
// planes, as stored: no colour conversion and no chroma resampling in between, so it is
// faster and loses less than going through RGB. The chroma layout, the density and the ICC
// profile are kept; nothing else is written (the caller adds the metadata and writes the
// bytes). A decoder error once the picture's data is being read, a warning about the coded
// picture or a progressive file missing its last scans means the original is damaged:
// unreadable, never a re-encoded copy of the damage (jpegPictureIsWhole tells the same apart).
// Thread-safe; blocks.
[[nodiscard]] JpegTranscode transcodeJpeg(const QString &originalPath, double quality);

} // namespace vellomar::compress
