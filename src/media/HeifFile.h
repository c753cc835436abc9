#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace vellomar::media {

// True when the file begins with an ISO-BMFF "ftyp" box whose brands name an HEIF image
// (heic, heix, heim, heis, mif1, msf1, avif, …). Reads the first bytes only.
[[nodiscard]] bool looksLikeHeif(const QString &path);

// The kind of HEIF file from its brands: "heic" (HEVC stills), "avif" (AV1 stills) or "heif"
// (any other HEIF); empty when the file is no HEIF. Reads the first bytes only.
[[nodiscard]] QString heifTypeName(const QString &path);

// Decodes the primary image of an HEIC/HEIF file with its rotation and mirroring applied.
// With `maxPixelSize` above zero the result's longer side is at most that many pixels, and an
// embedded thumbnail is decoded instead of the full image when it is at least that large.
// Null image on any failure. Thread-safe (each call has its own libheif context).
[[nodiscard]] QImage decodeHeif(const QString &path, int maxPixelSize = 0);

// Facts of the primary image without decoding it.
struct HeifInfo {
    QSize displaySize;  // after rotation, as the picture is shown
    bool hasAlpha = false;
    int imageCount = 0; // top-level images
    QByteArray exif;    // the primary image's Exif block as stored (may be empty)
    QByteArray iccProfile; // the primary image's ICC colour profile (may be empty)
};
[[nodiscard]] std::optional<HeifInfo> readHeifInfo(const QString &path);

} // namespace vellomar::media
