#pragma once

#include "platform/Error.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vellomar::core {

inline constexpr int64_t kHashChunkSize = 1 << 20;

// SHA-256 of the file's bytes as 64 lower-case hex digits, streamed in `chunkSize` pieces
// with one buffer. Fails when the file cannot be opened or a read fails part-way (a removed
// volume, an I/O error); callers treat either as "no content hash".
[[nodiscard]] platform::Result<QString> sha256File(const QString &path, int64_t chunkSize = kHashChunkSize);

// The image scaled to exactly width × height grey pixels (row-major, top row first,
// 0 black … 255 white); none for a null image.
[[nodiscard]] std::optional<std::vector<uint8_t>> grayBitmap(const QImage &image, int width, int height);

// 64-bit difference hash of a 9 × 8 grey bitmap: bit 8r + c is set when pixel (r, c) is
// strictly brighter than (r, c + 1).
[[nodiscard]] std::optional<uint64_t> perceptualHash(const QImage &image);

// Decodes the photo at `path` through the media layer and hashes it; none when the file
// does not decode.
[[nodiscard]] std::optional<uint64_t> perceptualHashOfFile(const QString &path);

[[nodiscard]] int hammingDistance(uint64_t a, uint64_t b);

} // namespace vellomar::core
