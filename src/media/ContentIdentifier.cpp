/*
 * Fetches the content identifier of a still by way of exiv2 and the Apple maker-note parser, and
 * that of a movie by way of libavformat metadata, giving none as soon as a step fails.
 */
#include "media/ContentIdentifier.h"

#include "media/AppleMakerNote.h"
#include "media/AvInput.h"
#include "media/ExifReader.h"

#include <vector>

namespace vellomar::media {

std::optional<QString> stillContentIdentifier(const QString &path)
{
    const auto contents = readExif(path);
    if (!contents)
        return std::nullopt;
    // exiv2 0.27 does not decode Apple's maker note and keeps it as raw bytes.
    const auto found = contents->exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote"));
    if (found == contents->exif.end())
        return std::nullopt;
    const long size = found->size();
    if (size <= 0)
        return std::nullopt;
    std::vector<Exiv2::byte> bytes(static_cast<size_t>(size));
    // The note is copied as plain bytes, so no byte order applies here; appleMakerNoteText takes
    // the order from the note itself.
    found->copy(bytes.data(), Exiv2::invalidByteOrder);
    return appleMakerNoteText(
        QByteArrayView(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())),
        kAppleContentIdentifierTag);
}

std::optional<QString> movieContentIdentifier(const QString &path)
{
    const AvInput input = openAvInput(path);
    if (!input)
        return std::nullopt;
    return quickTimeContentIdentifier(input.get());
}

} // namespace vellomar::media
