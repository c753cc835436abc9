#include "media/ExifReader.h"

#include "media/HeifFile.h"

#include <QFile>

#include <exiv2/exiv2.hpp>

#include <cstring>
#include <mutex>

namespace vellomar::media {

void ensureExiv2Initialised()
{
    // exiv2 0.27 initialises the XMP toolkit lazily from whichever thread reads XMP first,
    // without a lock; doing it once here before any read keeps parallel reads safe.
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true);
    });
}

std::optional<Exiv2::ExifData> decodeExifBlock(const unsigned char *data, size_t size)
{
    ensureExiv2Initialised();
    if (data == nullptr)
        return std::nullopt;
    // HEIF stores a 4-byte offset to the TIFF header before the block; JPEG's APP1 form
    // begins with "Exif\0\0". Find the TIFF header in the first bytes in either case.
    size_t start = 0;
    for (size_t i = 0; i + 4 <= size && i < 16; ++i) {
        if ((std::memcmp(data + i, "MM\0*", 4) == 0) || (std::memcmp(data + i, "II*\0", 4) == 0)) {
            start = i;
            break;
        }
    }
    if (start >= size)
        return std::nullopt;
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, data + start, static_cast<uint32_t>(size - start));
        return exif;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ExifContents> readExif(const QString &path)
{
    ensureExiv2Initialised();
    ExifContents contents;
    bool opened = false;
    try {
        auto image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()));
        if (image.get() != nullptr) {
            image->readMetadata();
            contents.exif = image->exifData();
            contents.pixelWidth = image->pixelWidth();
            contents.pixelHeight = image->pixelHeight();
            opened = true;
        }
    } catch (...) {
        // Unknown or damaged files make exiv2 throw; the HEIF fallback below may still read.
    }
    if (contents.exif.empty() && looksLikeHeif(path)) {
        if (const auto info = readHeifInfo(path)) {
            if (!info->exif.isEmpty()) {
                if (auto exif = decodeExifBlock(reinterpret_cast<const unsigned char *>(info->exif.constData()),
                                                static_cast<size_t>(info->exif.size())))
                    contents.exif = std::move(*exif);
            }
            contents.pixelWidth = info->displaySize.width();
            contents.pixelHeight = info->displaySize.height();
            opened = true;
        }
    }
    if (!opened)
        return std::nullopt;
    return contents;
}

} // namespace vellomar::media
