#include "media/ImageDecoder.h"

#include "media/HeifFile.h"
#include "media/ImageScaling.h"
#include "media/RawDecoder.h"

#include <QFileInfo>
#include <QImageReader>

namespace vellomar::media {
namespace {

// Below Qt's high-quality threshold (50) its JPEG reader picks the fast decoding path.
constexpr int kFastDecodeQuality = 40;

bool isHeifExtension(const QString &suffix)
{
    return suffix == QLatin1String("heic") || suffix == QLatin1String("heif") || suffix == QLatin1String("avif")
        || suffix == QLatin1String("hif");
}

QImage decodeWithQt(const QString &path, const QString &suffix, int maxPixelSize, ScaledDecode scaling)
{
    // The name's suffix guesses the format first, as Qt does for a path that has it; the
    // content decides when the guess is wrong.
    QImageReader reader(path, suffix.toLatin1());
    reader.setAutoTransform(true);
    if (maxPixelSize > 0) {
        // The requested size is in stored orientation, before the transform; a square bound
        // makes that irrelevant. JPEG honours it by decoding DCT-scaled, far cheaper than a
        // full decode followed by a scale.
        const QSize full = reader.size();
        if (full.isValid()) {
            const QSize target = fitWithin(full, maxPixelSize);
            reader.setScaledSize(target);
            // At a quarter size or less JPEG keeps only a few coefficients per block, so the
            // fast integer transform and plain chroma upsampling lose nothing visible and save
            // about a tenth of the decode. Qt's JPEG reader then also ends on a scale that picks
            // pixels, which an averaged decode cannot have.
            if (scaling == ScaledDecode::fast && target.width() * 4 <= full.width())
                reader.setQuality(kFastDecodeQuality);
        }
    }
    QImage image = reader.read();
    // Handlers without scaled decoding return the full picture.
    return shrinkToFit(image, maxPixelSize);
}

} // namespace

QImage decodeImage(const QString &path, int maxPixelSize)
{
    return decodeImageAs(path, QFileInfo(path).suffix(), maxPixelSize);
}

QImage decodeImageAs(const QString &path, const QString &nameSuffix, int maxPixelSize, ScaledDecode scaling)
{
    const QString suffix = nameSuffix.toLower();
    if (isHeifExtension(suffix))
        return decodeHeif(path, maxPixelSize);
    if (isRawExtension(suffix))
        return decodeRaw(path, maxPixelSize);
    QImage image = decodeWithQt(path, suffix, maxPixelSize, scaling);
    // An HEIF picture saved under another extension (a renamed phone photo) still decodes.
    if (image.isNull() && looksLikeHeif(path))
        image = decodeHeif(path, maxPixelSize);
    return image;
}

} // namespace vellomar::media
