#pragma once

#include "compress/CompressionError.h"
#include "core/MediaKind.h"

#include <QString>

namespace vellomar::compress {

// Proves a new file before it may replace anything: it exists with at least one byte, and a
// video opens with a video stream whose first frame decodes, a photo's primary picture
// decodes. An unprovable file is removed; the failure is writeFailed with `originalName`.
// Blocking; runs on the engine's worker.
[[nodiscard]] StepResult verifyOutput(const QString &newPath, core::MediaKind kind, const QString &originalName);

// Gives the new file the original's modification date (Linux keeps no settable creation
// date). Never fails: a date that cannot be read or set is left as it is.
void copyDates(const QString &originalPath, const QString &newPath);

} // namespace vellomar::compress
