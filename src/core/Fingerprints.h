#pragma once

#include "core/MediaItem.h"
#include "core/PictureTone.h"
#include "platform/Error.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace vellomar::core {

inline constexpr int64_t kHashChunkSize = 1 << 20;

// What a scan asks of a file it reads: the file it listed, and a way to stop a read.
struct ListedFile {
    // When known: the path must name this very file (no symbolic link, same device and inode),
    // and it must still be this version (size and times) once read, else the read fails.
    platform::FileIdentity identity;
    int64_t byteSize = 0;
    // Set, it ends a read in progress (ECANCELED).
    const std::atomic<bool> *stop = nullptr;
};

// SHA-256 of the file's bytes as 64 lower-case hex digits, streamed in `chunkSize` pieces
// with one buffer. Only a regular file is read: a FIFO or device never blocks or feeds the
// hash. Fails when the file cannot be opened or a read fails part-way (a removed volume, an
// I/O error), or as `listed` says; callers treat any failure as "no content hash".
[[nodiscard]] platform::Result<QString> sha256File(const QString &path, int64_t chunkSize = kHashChunkSize,
                                                   const ListedFile &listed = {});

// The image scaled to exactly width × height grey pixels (row-major, top row first,
// 0 black … 255 white); none for a null image.
[[nodiscard]] std::optional<std::vector<uint8_t>> grayBitmap(const QImage &image, int width, int height);

// 64-bit difference hash of a 9 × 8 grey bitmap: bit 8r + c is set when pixel (r, c) is
// strictly brighter than (r, c + 1).
[[nodiscard]] std::optional<uint64_t> perceptualHash(const QImage &image);

// The hash with what the near-duplicate check weighs beside it (see nearDuplicates).
[[nodiscard]] std::optional<PerceptualPrint> perceptualPrint(const QImage &image);

// Decodes the photo at `path` through the media layer and hashes it; none when the file
// does not decode, is not a regular file, or fails what `listed` asks.
[[nodiscard]] std::optional<uint64_t> perceptualHashOfFile(const QString &path, const ListedFile &listed = {});

// What reading a photo for its print found.
struct PhotoReading {
    enum class Outcome {
        printed,     // `print` holds the fingerprint
        undecodable, // the file was read as listed and is no picture this system can decode
        unread,      // not opened, not a regular file, changed since listed, or stopped
    };
    Outcome outcome = Outcome::unread;
    std::optional<PerceptualPrint> print;
};
// The print of the photo at `path`, telling a file that does not decode (worth remembering
// for this version of the file) from one that could not be read this time.
[[nodiscard]] PhotoReading readPerceptualPrint(const QString &path, const ListedFile &listed = {});

[[nodiscard]] int hammingDistance(uint64_t a, uint64_t b);

// True when two photos count as near duplicates: hashes within `maxDistance` bits, and pictures
// whose hashes mean something and that look alike overall. A bitmap with few clear left–right
// steps (a near-white page, a dusk sky, fog) has a hash made mostly of noise that any other
// such picture may match, and two pictures far apart in overall brightness are not copies of
// one another; either refuses the pair. Two pictures on a plain bright surround (a page of
// print, a product shot, a print with a white border, a sticker) are judged by a finer look:
// the 64-bit hash sees little more of them than where the surround ends, and its comparisons
// within the surround are noise, so it only bounds the pair (a few bits beyond `maxDistance`,
// also for a slight crop of one or a print with a narrow border, which keep less of the
// surround), while their 32 × 32 grey bitmaps must correlate closely, their lines too and what
// lies within the surround, and, where both have colour, their colours agree cell by cell;
// that finer look vouches for them however few clear steps their hashes have. A
// picture with transparency is judged as drawn onto white, and its colours must agree with the
// other's wherever both have colour, on a surround or not. Without a tone (a print from before
// tones were kept) nothing vouches for the hash, so the pair is refused too. The scan's
// grouping and the file rules' near-duplicate condition both ask this one function.
[[nodiscard]] bool nearDuplicates(uint64_t hashA, const std::optional<PictureTone> &toneA, uint64_t hashB,
                                  const std::optional<PictureTone> &toneB, int maxDistance);

// Whether the tone is of a picture with a share of plain bright surround that keeps its finer
// look: two such pictures may count as near duplicates with hashes further apart than the
// maximum distance (see nearDuplicates).
[[nodiscard]] bool onPlainSurround(const std::optional<PictureTone> &tone);

} // namespace vellomar::core
