/*
 * Encodes a QImage to HEIC bytes in memory through libheif. encodeHeic sets up a context and an
 * HEVC encoder, has toHeifImage copy the pixels and colour profile into a libheif image, encodes
 * that, attaches the metadata to the resulting handle, and finally lets the context write itself
 * out through appendTo. Nearly every libheif call is checked by ok, and a failed check ends in an
 * empty result, so no partial file is returned.
 */
#include "compress/HeicWriter.h"

#include <QColorSpace>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace vellomar::compress {
namespace {

// libheif hands out raw pointers, each kind with its own release function. These deleters let
// unique_ptr release them on every early return.
struct ContextDeleter {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct EncoderDeleter {
    void operator()(heif_encoder *encoder) const { heif_encoder_release(encoder); }
};
struct ImageDeleter {
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct HandleDeleter {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct OptionsDeleter {
    void operator()(heif_encoding_options *options) const { heif_encoding_options_free(options); }
};

bool ok(const heif_error &error) { return error.code == heif_error_Ok; }

// The picture as one interleaved 8-bit RGB or RGBA plane, as the HEVC encoder takes it.
std::unique_ptr<heif_image, ImageDeleter> toHeifImage(const QImage &picture)
{
    const bool alpha = picture.hasAlphaChannel();
    const QImage rgb = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    heif_image *raw = nullptr;
    if (!ok(heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &raw)))
        return {};
    std::unique_ptr<heif_image, ImageDeleter> image(raw);
    if (!ok(heif_image_add_plane(image.get(), heif_channel_interleaved, rgb.width(), rgb.height(), 8)))
        return {};
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    // Rows are copied one at a time because the two sides may pad them differently. An RGB row 101
    // pixels wide holds 303 bytes, which QImage pads to 304, while libheif chooses its own stride;
    // only the 303 pixel bytes are copied.
    const size_t rowBytes = static_cast<size_t>(rgb.width()) * (alpha ? 4 : 3);
    if (plane == nullptr || static_cast<size_t>(stride) < rowBytes)
        return {};
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + static_cast<ptrdiff_t>(y) * stride, rgb.constScanLine(y), rowBytes);
    // A picture without a valid colour space gets no profile rather than an assumed one.
    const QByteArray icc = picture.colorSpace().isValid() ? picture.colorSpace().iccProfile() : QByteArray();
    if (!icc.isEmpty())
        heif_image_set_raw_color_profile(image.get(), "prof", icc.constData(), static_cast<size_t>(icc.size()));
    return image;
}

// Called by heif_context_write, possibly several times; userdata is the QByteArray that encodeHeic
// passes along with the writer.
heif_error appendTo(heif_context *, const void *data, size_t size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), static_cast<qsizetype>(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

std::optional<QByteArray> encodeHeic(const QImage &picture, double quality, const HeicExtras &extras)
{
    if (picture.isNull())
        return std::nullopt;
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    heif_encoder *rawEncoder = nullptr;
    if (!context || !ok(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder)))
        return std::nullopt;
    std::unique_ptr<heif_encoder, EncoderDeleter> encoder(rawEncoder);
    // Rounded, not truncated: 0.29 * 100 is slightly below 29 in floating point and would
    // otherwise become 28. Values outside 0 to 1 are clamped first, so 1.5 gives 100.
    const int percent = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    if (!ok(heif_encoder_set_lossy_quality(encoder.get(), percent)))
        return std::nullopt;

    auto image = toHeifImage(picture);
    if (!image)
        return std::nullopt;
    std::unique_ptr<heif_encoding_options, OptionsDeleter> options(heif_encoding_options_alloc());
    heif_image_handle *rawHandle = nullptr;
    if (!ok(heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &rawHandle)))
        return std::nullopt;
    // The handle names the encoded image inside the context; the metadata calls below need it to
    // tie their data to that image.
    std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
    // Empty metadata is skipped, but metadata that cannot be added fails the whole encode, so the
    // caller never gets a file that silently lacks it.
    if (!extras.exif.isEmpty()
        && !ok(heif_context_add_exif_metadata(context.get(), handle.get(), extras.exif.constData(),
                                              static_cast<int>(extras.exif.size()))))
        return std::nullopt;
    if (!extras.xmp.isEmpty()
        && !ok(heif_context_add_XMP_metadata(context.get(), handle.get(), extras.xmp.constData(),
                                             static_cast<int>(extras.xmp.size()))))
        return std::nullopt;
    QByteArray bytes;
    // The 1 is the version of libheif's writer interface, followed by its write callback.
    heif_writer writer{1, appendTo};
    if (!ok(heif_context_write(context.get(), &writer, &bytes)))
        return std::nullopt;
    return bytes;
}

} // namespace vellomar::compress
