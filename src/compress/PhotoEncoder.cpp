#include "compress/PhotoEncoder.h"

#include "compress/FileNames.h"
#include "compress/HeicWriter.h"
#include "compress/JpegTranscoder.h"
#include "compress/PhotoMetadata.h"
#include "compress/PhotoOutput.h"
#include "media/HeifFile.h"
#include "platform/FileOps.h"

#include <QColorSpace>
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

bool writeJpeg(const QImage &picture, double quality, const QString &path)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(static_cast<int>(std::lround(quality * 100)));
    return writer.write(picture);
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
    if (output == ImageType::jpeg && !media::looksLikeHeif(originalPath)) {
        const JpegTranscode transcoded = transcodeJpeg(originalPath, newPath, quality);
        if (transcoded == JpegTranscode::written && metadata.writeIntoJpeg(newPath))
            return std::nullopt;
        if (transcoded != JpegTranscode::notApplicable) {
            (void)platform::removeRegularFile(newPath);
            return CompressionError::writeFailed(name);
        }
    }

    const auto decoded = decodePrimary(originalPath, output == ImageType::heic);
    if (!decoded)
        return CompressionError::unreadable(name);
    // JPEG has no transparency; writing it would change the picture.
    if (output == ImageType::jpeg && decoded->picture.hasAlphaChannel())
        return CompressionError::unsupported(name);
    if (decoded->upright)
        metadata.markUpright();

    const bool written = output == ImageType::heic
        ? writeHeic(decoded->picture, quality, HeicExtras{metadata.exifBlock(), metadata.xmpPacket()}, newPath)
        : writeJpeg(decoded->picture, quality, newPath) && metadata.writeIntoJpeg(newPath);
    if (!written) {
        (void)platform::removeRegularFile(newPath);
        return CompressionError::writeFailed(name);
    }
    return std::nullopt;
}

} // namespace vellomar::compress
