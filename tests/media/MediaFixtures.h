#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <string>

namespace vellomar::media::testing {

// A picture with real structure (gradients, bars and a bright left half) so that scaling,
// rotation and hashing have something to see: the left half is bright, the right half dark.
[[nodiscard]] QImage detailedImage(int width, int height);

// Writes `image` with QImageWriter in `format` ("jpeg", "png", …); false on failure.
bool writeImage(const QString &path, const QImage &image, const char *format, int quality = 90);

// GIF image data for minimum code size 8: 9-bit LZW codes of the palette indexes, with a
// clear code after every 250 pixels so the code width never grows, as data sub-blocks ending
// in the zero block.
[[nodiscard]] QByteArray gifImageData(const QByteArray &paletteIndexes);

// Writes `image` as a GIF of at most 256 colours (Qt has no GIF writer): LZW data with a clear
// code after every 254 pixels, so every code stays 9 bits wide.
bool writeGif(const QString &path, const QImage &image);

// Sets Exif values on an existing file through exiv2: text keys ("Exif.Image.Make" → "Canon")
// and, when not empty, the raw maker note bytes.
bool setExif(const QString &path, const std::map<std::string, std::string> &values,
             const QByteArray &makerNote = {});

// Raw Exif (TIFF) bytes holding the same values, for embedding in HEIF.
[[nodiscard]] QByteArray exifBlock(const std::map<std::string, std::string> &values, const QByteArray &makerNote = {});

// One maker-note directory entry to build.
struct MakerNoteEntry {
    uint16_t tag = 0;
    uint16_t type = 2; // ASCII
    QByteArray value;  // the value's bytes; its count is their number
};
// An Apple maker note: signature, version, byte order, the directory, then the values.
[[nodiscard]] QByteArray appleMakerNote(const QList<MakerNoteEntry> &entries, bool bigEndian = true);

// Encodes `image` as HEIC with libheif's HEVC encoder, with the given Exif orientation stored
// as the file's own rotation, optional Exif bytes and an optional thumbnail bounded by
// `thumbnailSize`, at libheif's lossy `quality` (0…100). Returns an empty string on success,
// else why it could not be written.
QString writeHeic(const QString &path, const QImage &image, int orientation = 1, const QByteArray &exif = {},
                  int thumbnailSize = 0, int quality = 80);

// A short movie written through libavformat with the mpeg4 encoder: `width` × `height`
// frames whose left half is bright and right half dark, a display matrix turning it
// `rotationClockwise` degrees, the QuickTime content identifier when given, and silent PCM
// audio when asked (QuickTime containers only). Empty string on success, else the reason.
struct MovieSpec {
    int width = 64;
    int height = 48;
    int frames = 20;
    int framesPerSecond = 10;
    int rotationClockwise = 0;
    QString contentIdentifier;
    bool withAudio = false;
};
QString writeMovie(const QString &path, const MovieSpec &spec);

// A minimal DNG: a small 16-bit RGGB mosaic (the raw image, carrying the Exif `orientation`)
// followed by a directory holding `preview` as a baseline JPEG, the way cameras embed theirs.
bool writeDng(const QString &path, const QImage &preview, int orientation = 1);

// Writes `bytes` to `path`; returns the path.
QString writeBytes(const QString &path, const QByteArray &bytes);
// The first `length` bytes of the file at `from`, written to `to`; returns `to`.
QString truncatedCopy(const QString &from, const QString &to, qint64 length);

} // namespace vellomar::media::testing
