#include "compress/PhotoEncoder.h"

#include "compress/FileNames.h"
#include "compress/HeicWriter.h"
#include "compress/JpegSoundness.h"
#include "compress/JpegTranscoder.h"
#include "compress/NewFileWriter.h"
#include "compress/PhotoMetadata.h"
#include "compress/PhotoOutput.h"
#include "media/HeifFile.h"
#include "platform/FileOps.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace vellomar::compress {
namespace {

struct DecodedPhoto {
    QImage picture;
    bool upright = false; // the pixels are already turned as the photo is shown
};

// The primary picture. A HEIF original always comes upright (libheif applies its rotation);
// other originals are turned only when `upright` is asked, so a JPEG kept as JPEG keeps its
// stored pixels and orientation tag.
std::optional<DecodedPhoto> decodePrimary(const QString &path, bool upright)
{
    if (media::looksLikeHeif(path)) {
        QImage picture = media::decodeHeif(path);
        if (picture.isNull())
            return std::nullopt;
        if (const auto info = media::readHeifInfo(path); info && !info->iccProfile.isEmpty())
            picture.setColorSpace(QColorSpace::fromIccProfile(info->iccProfile));
        return DecodedPhoto{picture, true};
    }
    QImageReader reader(path);
    reader.setAutoTransform(upright);
    const QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    return DecodedPhoto{picture, upright};
}

std::optional<QByteArray> encodeJpeg(const QImage &picture, double quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(static_cast<int>(std::lround(quality * 100)));
    if (!writer.write(picture))
        return std::nullopt;
    return bytes;
}

// A JPEG original that is not transcoded is still proven whole before it is decoded: Qt's
// reader fills a damaged or cut-short picture with grey and only warns.
bool isDamagedJpeg(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false; // the decoder reports what cannot be opened
    if (!looksLikeJpeg(file.peek(3)))
        return false;
    return !jpegPictureIsWhole(file.readAll());
}

} // namespace

StepResult encodePhoto(const QString &originalPath, const QString &newPath, PhotoTreatment treatment,
                       const CompressionSettings &settings)
{
    const QString name = splitFileName(originalPath).name;
    const ImageType output = photoOutputType(originalPath, settings.photoFormat);
    const double quality =
        treatment == PhotoTreatment::stillOnly ? 0.95 : std::clamp(settings.photoQuality, 0.0, 1.0);
    PhotoMetadata metadata = PhotoMetadata::read(originalPath);
    metadata.dropThumbnail();
    if (settings.removeIdentifyingMetadata)
        metadata.stripIdentifying();

    // A JPEG kept as JPEG keeps its stored pixels, so it can go plane by plane without RGB.
    std::optional<QByteArray> encoded;
    const bool heifOriginal = media::looksLikeHeif(originalPath);
    if (output == ImageType::jpeg && !heifOriginal) {
        const JpegTranscode transcoded = transcodeJpeg(originalPath, quality);
        switch (transcoded.outcome) {
        case JpegTranscode::Outcome::unreadable:
            return CompressionError::unreadable(name);
        case JpegTranscode::Outcome::failed:
            return CompressionError::writeFailed(name);
        case JpegTranscode::Outcome::written:
            encoded = metadata.intoJpeg(transcoded.bytes);
            if (!encoded)
                return CompressionError::writeFailed(name);
            break;
        case JpegTranscode::Outcome::notApplicable:
            break;
        }
    }

    if (!encoded) {
        if (!heifOriginal && isDamagedJpeg(originalPath))
            return CompressionError::unreadable(name);
        const auto decoded = decodePrimary(originalPath, output == ImageType::heic);
        if (!decoded)
            return CompressionError::unreadable(name);
        // JPEG has no transparency; writing it would change the picture.
        if (output == ImageType::jpeg && decoded->picture.hasAlphaChannel())
            return CompressionError::unsupported(name);
        if (decoded->upright)
            metadata.markUpright();
        if (output == ImageType::heic) {
            encoded = encodeHeic(decoded->picture, quality, HeicExtras{metadata.exifBlock(), metadata.xmpPacket()});
        } else if (const auto plain = encodeJpeg(decoded->picture, quality)) {
            encoded = metadata.intoJpeg(*plain);
        }
        if (!encoded)
            return CompressionError::writeFailed(name);
    }

    if (const platform::Status written = writeNewFile(newPath, *encoded); !written.ok())
        return newFileWriteError(written.error(), name);
    return std::nullopt;
}

} // namespace vellomar::compress
