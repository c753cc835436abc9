/*
 * Carries a photo's Exif, XMP and IPTC from the original to its re-encoded version. read fills the
 * three containers, the editing methods then change them in place, and the result leaves either as
 * separate Exif and XMP blocks for HEIC or written into a finished JPEG by intoJpeg. Edits must
 * therefore come before the output calls, which are const and take the containers as they stand.
 * Reading tolerates failure and yields less metadata, whereas intoJpeg reports failure, so no JPEG
 * comes back without its metadata unnoticed.
 */
#include "compress/PhotoMetadata.h"

#include "media/ExifReader.h"

#include <QFile>

#include <exiv2/exiv2.hpp>

#include <array>

namespace vellomar::compress {
namespace {

// Exif tags that name the camera, its owner, its lens or the software, besides the whole
// GPS directory and every maker note.
constexpr std::array kIdentifyingTags = {
    "Exif.Image.Make",          "Exif.Image.Model",          "Exif.Image.Software",
    "Exif.Image.Artist",        "Exif.Image.Copyright",      "Exif.Image.HostComputer",
    "Exif.Image.CameraSerialNumber",
    "Exif.Photo.BodySerialNumber", "Exif.Photo.CameraOwnerName", "Exif.Photo.LensSerialNumber",
    "Exif.Photo.LensMake",      "Exif.Photo.LensModel",      "Exif.Photo.SubjectLocation",
    "Exif.Photo.UserComment",   "Exif.Photo.MakerNote",      "Exif.Image.GPSTag",
};

std::string encodedPath(const QString &path)
{
    return std::string(QFile::encodeName(path).constData());
}

// Maker notes are decoded into groups named after each manufacturer's format, so the exact name
// "MakerNote" would not catch them all.
bool isIdentifyingGroup(const std::string &group)
{
    return group == "GPSInfo" || group == "MakerNote" || Exiv2::ExifTags::isMakerGroup(group);
}

} // namespace

PhotoMetadata PhotoMetadata::read(const QString &path)
{
    media::ensureExiv2Initialised();
    PhotoMetadata metadata;
    // If opening or parsing throws before the copies, the containers stay empty and the Exif
    // fallback below still gets its turn.
    try {
        auto image = Exiv2::ImageFactory::open(encodedPath(path));
        if (image.get() != nullptr) {
            image->readMetadata();
            metadata.exif = image->exifData();
            metadata.xmp = image->xmpData();
            metadata.iptc = image->iptcData();
        }
    } catch (...) {
        // Unknown or damaged metadata: the picture is still written, without it.
    }
    // Only Exif has this second source; XMP and IPTC keep whatever was read above.
    if (metadata.exif.empty())
        if (auto contents = media::readExif(path))
            metadata.exif = std::move(contents->exif);
    return metadata;
}

void PhotoMetadata::stripIdentifying()
{
    xmp.clear();
    iptc.clear();
    for (const char *tag : kIdentifyingTags) {
        const auto found = exif.findKey(Exiv2::ExifKey(tag));
        if (found != exif.end())
            exif.erase(found);
    }
    // erase returns the entry after the removed one, so the iterator advances only when nothing
    // was erased; otherwise entries would be skipped.
    for (auto it = exif.begin(); it != exif.end();)
        it = isIdentifyingGroup(it->groupName()) ? exif.erase(it) : std::next(it);
}

void PhotoMetadata::markUpright()
{
    // The tag is looked up first because operator[] would add a missing one. Left at 6, say, it
    // would make a viewer turn pixels that are already upright a second time.
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != exif.end())
        exif["Exif.Image.Orientation"] = uint16_t(1);
    // XMP can hold its own copy of the orientation, which must agree with the Exif one.
    const auto xmpOrientation = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (xmpOrientation != xmp.end())
        xmp["Xmp.tiff.Orientation"] = "1";
}

void PhotoMetadata::dropThumbnail()
{
    Exiv2::ExifThumb(exif).erase();
}

QByteArray PhotoMetadata::exifBlock() const
{
    if (exif.empty())
        return {};
    try {
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        return QByteArray(reinterpret_cast<const char *>(blob.data()), static_cast<qsizetype>(blob.size()));
    } catch (...) {
        // A block that cannot be encoded looks the same to the caller as a photo without Exif.
        return {};
    }
}

QByteArray PhotoMetadata::xmpPacket() const
{
    // HEIF has no place for IPTC; its facts travel in the XMP, as the IPTC core schema has them.
    Exiv2::XmpData packetData = xmp;
    // Merged into a copy, so the xmp member stays as read and intoJpeg can still write XMP and
    // IPTC separately.
    if (!iptc.empty())
        Exiv2::copyIptcToXmp(iptc, packetData);
    if (packetData.empty())
        return {};
    std::string packet;
    // The encoder returns nonzero on failure, which ends up as an empty packet.
    if (Exiv2::XmpParser::encode(packet, packetData) != 0)
        return {};
    return QByteArray::fromStdString(packet);
}

std::optional<QByteArray> PhotoMetadata::intoJpeg(const QByteArray &jpeg) const
{
    media::ensureExiv2Initialised();
    try {
        // Works on the bytes in memory; no file is touched.
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()),
                                               static_cast<long>(jpeg.size()));
        if (image.get() == nullptr)
            return std::nullopt;
        // All three are set even when empty, as XMP and IPTC are after stripIdentifying.
        image->setExifData(exif);
        image->setXmpData(xmp);
        image->setIptcData(iptc);
        image->writeMetadata();
        Exiv2::BasicIo &io = image->io();
        // Reading starts at the current position, so it is put back to the start to get the whole
        // file.
        if (io.seek(0, Exiv2::BasicIo::beg) != 0)
            return std::nullopt;
        const Exiv2::DataBuf written = io.read(static_cast<long>(io.size()));
        // A short read would give a truncated JPEG, so anything but the full size counts as
        // failure.
        if (written.size_ <= 0 || static_cast<size_t>(written.size_) != io.size())
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char *>(written.pData_), written.size_);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace vellomar::compress
