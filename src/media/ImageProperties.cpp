/*
 * Merges what up to three readers know about one picture into a single record. Exif comes first
 * and supplies the camera facts and perhaps a size. For HEIF, libheif's size then replaces that
 * one and the function returns before any turn; for the rest, Qt's reader is asked for a size only
 * when Exif gave none. The quarter turn comes last, so Exif and Qt sizes both stay in stored
 * orientation until then. A recognised format name alone does not make a file readable.
 */
#include "media/ImageProperties.h"

#include "media/ExifReader.h"
#include "media/HeifFile.h"

#include <QImageReader>
#include <QLocale>

namespace vellomar::media {
namespace {

// An absent key or one without values gives none, but a value made only of NULs gives an empty
// string.
std::optional<QString> exifText(const Exiv2::ExifData &exif, const char *key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end() || found->count() == 0)
        return std::nullopt;
    QString text = QString::fromStdString(found->toString());
    // Exif ASCII values keep their terminating NUL in some writers' output.
    while (text.endsWith(QChar(u'\0')))
        text.chop(1);
    return text;
}

std::optional<qint64> exifFirstInteger(const Exiv2::ExifData &exif, const char *key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end() || found->count() == 0)
        return std::nullopt;
    // The stored type is checked before converting, so a rational or text value gives none instead
    // of a forced number.
    switch (found->typeId()) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        break;
    default:
        return std::nullopt; // not an integer as the rule asks
    }
    return static_cast<qint64>(found->toLong(0));
}

bool hasGpsBlock(const Exiv2::ExifData &exif)
{
    for (const auto &datum : exif) {
        // The pointer tag is matched as well because an empty block has no GPSInfo entries to
        // find.
        if (datum.groupName() == "GPSInfo" || datum.key() == "Exif.Image.GPSTag")
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> cameraModelText(const QString &make, const QString &model)
{
    const QString trimmedMake = make.trimmed();
    const QString trimmedModel = model.trimmed();
    // Make "Acme" with model "ACME X1" gives "ACME X1", with model "X1" it gives "Acme X1". An
    // empty make must be excluded because every string starts with it, and two empty inputs would
    // then return an empty string instead of none.
    if (!trimmedMake.isEmpty() && trimmedModel.toLower().startsWith(trimmedMake.toLower()))
        return trimmedModel;
    QStringList parts;
    if (!trimmedMake.isEmpty())
        parts << trimmedMake;
    if (!trimmedModel.isEmpty())
        parts << trimmedModel;
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

std::optional<QDateTime> parseExifDateTime(const QString &text)
{
    // The C locale keeps parsing independent of the user's settings. A blank stamp such as
    // "0000:00:00 00:00:00" is no valid date and gives none.
    const QDateTime parsed =
        QLocale::c().toDateTime(text.trimmed(), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!parsed.isValid())
        return std::nullopt;
    return QDateTime(parsed.date(), parsed.time(), Qt::LocalTime);
}

std::optional<ImageProperties> readImageProperties(const QString &path)
{
    ImageProperties properties;
    bool readable = false;

    const QString heifType = heifTypeName(path);
    QImageReader reader(path);
    if (!heifType.isEmpty())
        properties.contentType = heifType;
    else if (const QByteArray format = QImageReader::imageFormat(path); !format.isEmpty())
        properties.contentType = QString::fromLatin1(format).toLower();

    // Any stated integer of 5 or more turns the size a quarter, as the system's image
    // reader does; only 1 to 8 name an orientation.
    bool quarterTurn = false;
    const auto contents = readExif(path);
    if (contents) {
        readable = true;
        const Exiv2::ExifData &exif = contents->exif;
        const auto orientation = exifFirstInteger(exif, "Exif.Image.Orientation");
        quarterTurn = orientation && *orientation >= 5;
        if (orientation && *orientation >= 1 && *orientation <= 8)
            properties.orientation = static_cast<int>(*orientation);
        // Width and height are set only as a pair, which lets the fallback below test the width
        // alone.
        if (contents->pixelWidth > 0 && contents->pixelHeight > 0) {
            properties.pixelWidth = contents->pixelWidth;
            properties.pixelHeight = contents->pixelHeight;
        }
        properties.isoSpeed = exifFirstInteger(exif, "Exif.Photo.ISOSpeedRatings");
        if (const auto date = exifText(exif, "Exif.Photo.DateTimeOriginal"))
            properties.captureDate = parseExifDateTime(*date);
        const auto make = exifText(exif, "Exif.Image.Make");
        const auto model = exifText(exif, "Exif.Image.Model");
        properties.cameraModel = cameraModelText(make.value_or(QString()), model.value_or(QString()));
        properties.hasLocation = hasGpsBlock(exif);
    }

    if (!heifType.isEmpty()) {
        // libheif reports the size after the file's rotation; the Exif orientation of an HEIF
        // is informative only and must not turn it a second time.
        if (const auto info = readHeifInfo(path)) {
            readable = true;
            // When libheif gives no usable size, the Exif size stays as it is, without a turn.
            if (!info->displaySize.isEmpty()) {
                properties.pixelWidth = info->displaySize.width();
                properties.pixelHeight = info->displaySize.height();
            }
        }
        return readable ? std::optional(properties) : std::nullopt;
    }

    if (!properties.pixelWidth) {
        const QSize size = reader.size();
        if (size.isValid() && !size.isEmpty()) {
            readable = true;
            properties.pixelWidth = size.width();
            properties.pixelHeight = size.height();
        }
    }
    if (!readable)
        return std::nullopt;
    // A stored 4032 by 3024 with orientation 6 becomes 3024 by 4032.
    if (quarterTurn && properties.pixelWidth && properties.pixelHeight)
        std::swap(properties.pixelWidth, properties.pixelHeight);
    return properties;
}

} // namespace vellomar::media
