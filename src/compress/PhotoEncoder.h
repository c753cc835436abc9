#pragma once

#include "compress/CompressionError.h"
#include "compress/CompressionSettings.h"

#include <QString>

namespace vellomar::compress {

// Writes the smaller version of one photo: the original's primary picture, re-encoded as the
// settings' output type (photoOutputType) at the settings' quality (0.95 under stillOnly),
// with the original's metadata carried over (less what identifies it, when asked).
// Exactly one picture is written: no other image, thumbnail, depth or gain map.
// Pixels written upright (a HEIF original, or HEIC output) get the orientation tag 1; a
// JPEG written from a non-HEIF original keeps its pixels and its orientation tag as they were.
// Failures carry the original's name: unreadable (does not open or decode, or a JPEG whose
// picture data is damaged or cut short), unsupported (transparency into JPEG), writeFailed
// (cannot be encoded); a failed write of the new file is a platform error with its errno.
// Nothing is left at `newPath` after a failure.
// Synchronous and thread-safe: runs on the engine's worker.
[[nodiscard]] StepResult encodePhoto(const QString &originalPath, const QString &newPath, PhotoTreatment treatment,
                                     const CompressionSettings &settings);

} // namespace vellomar::compress
