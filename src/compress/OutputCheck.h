#pragma once

#include "compress/CompressionError.h"
#include "core/MediaKind.h"

#include <QString>

#include <optional>

namespace vellomar::compress {

// Proves a new file whole before it may replace anything: it exists with at least one byte;
// a photo decodes completely (a JPEG to its end marker with no decoder warning, a HEIC's
// primary picture at full size); a video plays to its end (VideoProof), and lasts
// `expectedVideoSeconds` (the original's video, as the export measured it) when given. An unprovable file is removed;
// the failure is writeFailed with `originalName`. Blocking; runs on the engine's worker.
[[nodiscard]] StepResult verifyOutput(const QString &newPath, core::MediaKind kind, const QString &originalName,
                                      std::optional<double> expectedVideoSeconds = std::nullopt);

// Gives the new file the original's modification date (Linux keeps no settable creation
// date). Never fails: a date that cannot be read or set is left as it is.
void copyDates(const QString &originalPath, const QString &newPath);

} // namespace vellomar::compress
