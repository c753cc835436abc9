#pragma once

#include <QString>

#include <exiv2/exif.hpp>

#include <optional>

namespace vellomar::media {

// What exiv2 reads from an image file's headers: its Exif block and the pixel size the
// container states (0 when it states none). Nothing is decoded.
struct ExifContents {
    Exiv2::ExifData exif;
    long pixelWidth = 0;
    long pixelHeight = 0;
};

// Reads the Exif of `path` through exiv2 (JPEG, TIFF, PNG, WebP, the TIFF-based RAW formats,
// and HEIC/HEIF/AVIF through its BMFF reader). When exiv2 finds no Exif in an HEIF file, the
// Exif block that libheif returns for the primary image is decoded instead.
// None when the file cannot be opened or is no image exiv2 knows; never throws.
// Thread-safe: the library's one-time set-up (XMP toolkit, BMFF reader, muted log) is done
// once under a lock before the first read, since exiv2 0.27 does it unguarded.
[[nodiscard]] std::optional<ExifContents> readExif(const QString &path);

// Decodes a raw Exif block (TIFF header first, an "Exif\0\0" prefix is skipped) into Exif
// data; none when it does not parse. Thread-safe.
[[nodiscard]] std::optional<Exiv2::ExifData> decodeExifBlock(const unsigned char *data, size_t size);

// The exiv2 one-time set-up; readExif calls it. Exposed for tests that write metadata.
void ensureExiv2Initialised();

} // namespace vellomar::media
