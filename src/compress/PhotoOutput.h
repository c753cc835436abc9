#pragma once

#include "compress/CompressionSettings.h"

#include <QString>

#include <optional>

namespace vellomar::compress {

// The image types the photo encoder knows by extension. HEIC is a kind of HEIF; no other type
// conforms to another.
enum class ImageType { jpeg, heif, heic };

// The type named by a file extension (any letter case): jpg/jpeg/jpe, heif, heic; none else.
[[nodiscard]] std::optional<ImageType> imageTypeForExtension(const QString &extension);
// Whether `type` is `other` or a kind of it.
[[nodiscard]] bool conformsTo(ImageType type, ImageType other);

// HEIC or JPEG: `sameAsOriginal` keeps HEIC for a HEIC original and writes JPEG for all else.
[[nodiscard]] ImageType photoOutputType(const QString &originalPath, PhotoOutputFormat format);

// The new file's name: the original's base name with its own extension when the output type
// and the original's type are of one family, else with "heic" or "jpeg".
[[nodiscard]] QString photoOutputName(const QString &originalPath, PhotoOutputFormat format);

} // namespace vellomar::compress
