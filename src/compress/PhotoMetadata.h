#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>
#include <exiv2/xmp_exiv2.hpp>

namespace vellomar::compress {

// The metadata a re-encoded photo carries over from its original: Exif, XMP and IPTC as
// exiv2 reads them. Copied unchanged unless the user asked to leave out what identifies the
// photo. Functions are thread-safe (exiv2's one-time set-up is done first).
struct PhotoMetadata {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;

    // What the original holds; empty when it has none or exiv2 cannot read it (an HEIF's Exif
    // falls back to the block libheif returns).
    [[nodiscard]] static PhotoMetadata read(const QString &path);

    // Leaves out location, serial numbers, owner, lens, software, comments and maker notes.
    // The same facts also sit in XMP (exif:GPS…, aux:SerialNumber…) and IPTC, so neither is
    // kept at all.
    void stripIdentifying();
    // For pixels written upright: the orientation tag, when present, becomes 1.
    void markUpright();
    // The embedded Exif thumbnail goes: the new file carries only the one picture.
    void dropThumbnail();

    // The Exif block as a TIFF structure (what HEIF stores after its offset); empty without Exif.
    [[nodiscard]] QByteArray exifBlock() const;
    // The XMP packet; empty without XMP.
    [[nodiscard]] QByteArray xmpPacket() const;

    // The JPEG's bytes with this metadata in place of what it has. None on failure.
    [[nodiscard]] std::optional<QByteArray> intoJpeg(const QByteArray &jpeg) const;
};

} // namespace vellomar::compress
