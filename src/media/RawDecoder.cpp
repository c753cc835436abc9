/*
 * Tries the camera's embedded preview first and develops the sensor data only when the preview is
 * missing, broken or too small. Both routes take their pixels from memory blocks that libraw
 * allocates and end as a QImage of their own. The preview has to be turned by the camera's flip
 * here, whereas the developed picture arrives already turned.
 */
#include "media/RawDecoder.h"

#include "media/ImageScaling.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QSet>

#include <libraw/libraw.h>

#include <cstring>
#include <memory>

namespace vellomar::media {
namespace {

// Without a size request, an embedded preview this large stands in for the sensor data.
constexpr int kUsefulPreviewSide = 1024;

// The block comes from libraw's own allocator, so it must go back through libraw rather than
// through delete.
struct ProcessedDeleter {
    void operator()(libraw_processed_image_t *image) const { LibRaw::dcraw_clear_mem(image); }
};
using ProcessedPtr = std::unique_ptr<libraw_processed_image_t, ProcessedDeleter>;

// libraw's flip: 3 = 180°, 5 = 90° counter-clockwise, 6 = 90° clockwise; as an Exif orientation.
int exifOrientationFromFlip(int flip)
{
    switch (flip) {
    case 3: return 3;
    case 5: return 8;
    case 6: return 6;
    default: return 1;
    }
}

QImage bitmapToImage(const libraw_processed_image_t &bitmap)
{
    if (bitmap.type != LIBRAW_IMAGE_BITMAP || bitmap.bits != 8 || bitmap.width == 0 || bitmap.height == 0)
        return {};
    // Rows are packed without padding. Checking the total against the block's stated size keeps
    // the copy below from reading past its end.
    const size_t rowBytes = static_cast<size_t>(bitmap.width) * bitmap.colors;
    if (static_cast<size_t>(bitmap.data_size) < rowBytes * bitmap.height)
        return {};
    QImage::Format format;
    if (bitmap.colors == 3)
        format = QImage::Format_RGB888;
    else if (bitmap.colors == 1)
        format = QImage::Format_Grayscale8;
    else
        return {};
    QImage image(bitmap.width, bitmap.height, format);
    if (image.isNull())
        return {};
    // Copied row by row because QImage pads each line to a multiple of 4 bytes: a 5 pixel RGB row
    // has 15 bytes here but takes 16 there.
    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy(image.scanLine(y), bitmap.data + rowBytes * y, rowBytes);
    return image;
}

QImage decodeEmbeddedJpeg(const libraw_processed_image_t &thumb, int maxPixelSize)
{
    // This wraps the preview's bytes without copying them, so the thumb must outlive the reader;
    // it does, as decoding finishes before the return.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(thumb.data),
                                               static_cast<qsizetype>(thumb.data_size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The camera's flip is applied below; a preview's own Exif orientation would double it.
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    if (full.isValid())
        reader.setScaledSize(fitWithin(full, maxPixelSize));
    return reader.read();
}

QImage previewImage(LibRaw &raw, int maxPixelSize)
{
    if (raw.unpack_thumb() != LIBRAW_SUCCESS)
        return {};
    const auto &thumbnail = raw.imgdata.thumbnail;
    // With a request for 512, a preview of 160 is skipped before any decoding; with no request the
    // bar is 1024.
    const int side = std::max<int>(thumbnail.twidth, thumbnail.theight);
    // A preview of unknown size (0) is tried; one known to be too small is not.
    if (side > 0 && side < (maxPixelSize > 0 ? maxPixelSize : kUsefulPreviewSide))
        return {};
    int error = 0;
    ProcessedPtr thumb(raw.dcraw_make_mem_thumb(&error));
    if (!thumb || error != LIBRAW_SUCCESS)
        return {};
    QImage image = thumb->type == LIBRAW_IMAGE_JPEG ? decodeEmbeddedJpeg(*thumb, maxPixelSize) : bitmapToImage(*thumb);
    if (image.isNull())
        return {};
    // The decoded size is checked again, since the stated one may have been 0. A larger JPEG
    // scaled down to the request still passes: 6000 by 4000 at 512 arrives as 512 by 341.
    if (maxPixelSize > 0 && std::max(image.width(), image.height()) < maxPixelSize)
        return {};
    // Shrinking first leaves fewer pixels to turn, and a square bound holds in either orientation.
    return applyExifOrientation(shrinkToFit(image, maxPixelSize), exifOrientationFromFlip(raw.imgdata.sizes.flip));
}

QImage halfSizeImage(LibRaw &raw)
{
    // These must be set before processing. Half size makes one pixel from each 2 by 2 sensor block
    // and so avoids full interpolation; 8 bits per sample is the only depth bitmapToImage accepts.
    raw.imgdata.params.half_size = 1;
    raw.imgdata.params.use_camera_wb = 1;
    raw.imgdata.params.output_bps = 8;
    if (raw.unpack() != LIBRAW_SUCCESS || raw.dcraw_process() != LIBRAW_SUCCESS)
        return {};
    int error = 0;
    // dcraw_make_mem_image already turns the picture by the camera's flip.
    ProcessedPtr processed(raw.dcraw_make_mem_image(&error));
    if (!processed || error != LIBRAW_SUCCESS)
        return {};
    return bitmapToImage(*processed);
}

} // namespace

bool isRawExtension(const QString &lowerCaseSuffix)
{
    // The lookup is case-sensitive, so "CR2" is not found unless the caller lowers it first.
    static const QSet<QString> extensions = {QStringLiteral("raw"), QStringLiteral("cr2"), QStringLiteral("nef"),
                                             QStringLiteral("dng"), QStringLiteral("orf"), QStringLiteral("arw"),
                                             QStringLiteral("rw2"), QStringLiteral("srw"), QStringLiteral("pef")};
    return extensions.contains(lowerCaseSuffix);
}

QImage decodeRaw(const QString &path, int maxPixelSize)
{
    // LibRaw holds large buffers inline; keep it off the stack.
    auto raw = std::make_unique<LibRaw>();
    if (raw->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS)
        return {};
    QImage image = previewImage(*raw, maxPixelSize);
    if (image.isNull()) {
        // Drops the state left by the preview attempt, so that the sensor data is read from a
        // freshly opened file.
        raw->recycle();
        if (raw->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS)
            return {};
        image = halfSizeImage(*raw);
        // A null image passes through unchanged, and a developed picture smaller than the request
        // is not enlarged.
        image = shrinkToFit(image, maxPixelSize);
    }
    return image;
}

} // namespace vellomar::media
