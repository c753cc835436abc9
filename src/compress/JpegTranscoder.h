#pragma once

#include <QString>

namespace vellomar::compress {

enum class JpegTranscode { written, notApplicable, failed };

// Re-encodes a JPEG as a JPEG at `quality` (0…1) straight from its decoded YCbCr (or grey)
// planes, as stored: no colour conversion and no chroma resampling in between, so it is
// faster and loses less than going through RGB. The chroma layout, the density and the ICC
// profile are kept; nothing else is written (the caller adds the metadata).
// notApplicable for anything that is not a YCbCr or grey JPEG (CMYK, another format) or
// does not open, so the caller takes the general way; failed when writing fails part-way
// (a partial file may be left). Thread-safe; blocks.
[[nodiscard]] JpegTranscode transcodeJpeg(const QString &originalPath, const QString &newPath, double quality);

} // namespace vellomar::compress
