/*
 * Recognises HEIF files and reads their pictures and metadata through libheif. Type detection
 * looks only at the first bytes, while decoding and info reading both go through openPrimary,
 * which yields a context together with its primary image handle. A bounded decode prefers an
 * embedded thumbnail, falls back to the primary image and then shrinks the result. The libheif
 * objects sit in unique_ptr owners, so early returns release them.
 */
#include "media/HeifFile.h"

#include "media/ImageScaling.h"

#include <QFile>

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <vector>

namespace vellomar::media {
namespace {

struct ContextDeleter {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;
using ImagePtr = std::unique_ptr<heif_image, ImageDeleter>;

// Members are destroyed in reverse order, so with the context declared first the handle is
// released before the context it came from.
struct OpenedHeif {
    ContextPtr context;
    HandlePtr primary;
};

std::optional<OpenedHeif> openPrimary(const QString &path)
{
    ContextPtr context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle *handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok || handle == nullptr)
        return std::nullopt;
    return OpenedHeif{std::move(context), HandlePtr(handle)};
}

// The smallest embedded thumbnail that still covers `maxPixelSize`, so a tile or a hash never
// pays for decoding a 12-megapixel primary image when the file carries a 320-pixel preview.
HandlePtr thumbnailCovering(heif_image_handle *primary, int maxPixelSize)
{
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    // Without a bound no thumbnail can be judged large enough, so the null handle sends decodeHeif
    // to the primary image.
    if (maxPixelSize <= 0 || count <= 0)
        return {};
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    HandlePtr best;
    int bestSide = 0;
    for (int i = 0; i < listed; ++i) {
        heif_image_handle *thumb = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[static_cast<size_t>(i)], &thumb).code != heif_error_Ok
            || thumb == nullptr)
            continue;
        // Taking ownership at once means a thumbnail that is not chosen is released at the end of
        // its iteration.
        HandlePtr candidate(thumb);
        const int side = std::max(heif_image_handle_get_width(thumb), heif_image_handle_get_height(thumb));
        // A bestSide of 0 means nothing is chosen yet. For a bound of 300 and thumbnails of 160,
        // 640 and 320, the first is too small, 640 is taken, and 320 then replaces it.
        if (side >= maxPixelSize && (bestSide == 0 || side < bestSide)) {
            best = std::move(candidate);
            bestSide = side;
        }
    }
    return best;
}

// Decodes a primary or thumbnail handle into a QImage with its own pixels, since the libheif image
// is released on return. The alpha flag picks the libheif chroma, the bytes per pixel and the
// QImage format, and these three must stay in step or the row copy would misread the pixels.
QImage decodeHandle(heif_image_handle *handle)
{
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    if (!options)
        return {};
    options->ignore_transformations = 0; // rotation and mirroring applied by libheif
    heif_image *raw = nullptr;
    const heif_error error = heif_decode_image(handle, &raw, heif_colorspace_RGB,
                                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                               options.get());
    // Wrapped before the error is checked, so whatever the call stored in raw is released on
    // either path.
    ImagePtr image(raw);
    if (error.code != heif_error_Ok || !image)
        return {};
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int bytesPerPixel = alpha ? 4 : 3;
    // Each row copy reads width * bytesPerPixel bytes, so a smaller stride would make it run
    // beyond its row.
    if (plane == nullptr || width <= 0 || height <= 0 || stride < width * bytesPerPixel)
        return {};
    QImage result(width, height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (result.isNull())
        return {};
    // Rows are copied one at a time because the two buffers may pad differently: QImage aligns
    // lines to 4 bytes, so 101 RGB pixels take 303 bytes in a 304-byte line.
    for (int y = 0; y < height; ++y)
        std::memcpy(result.scanLine(y), plane + static_cast<ptrdiff_t>(y) * stride,
                    static_cast<size_t>(width) * bytesPerPixel);
    return result;
}

} // namespace

QString heifTypeName(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(64);
    const auto *data = reinterpret_cast<const uint8_t *>(head.constData());
    const int length = static_cast<int>(head.size());
    const heif_filetype_result kind = heif_check_filetype(data, length);
    // A type that libheif recognises but cannot decode is still named, so a non-empty result does
    // not promise that decodeHeif succeeds.
    if (kind != heif_filetype_yes_supported && kind != heif_filetype_yes_unsupported)
        return {};
    char brand[5] = {};
    heif_brand_to_fourcc(heif_read_main_brand(data, length), brand);
    // The brand is exactly four characters, so the length is given explicitly.
    const QByteArray main(brand, 4);
    if (main == "heic" || main == "heix" || main == "heim" || main == "heis")
        return QStringLiteral("heic");
    if (main == "avif" || main == "avis")
        return QStringLiteral("avif");
    // Other recognised brands, such as the generic "mif1", end up here.
    return QStringLiteral("heif");
}

bool looksLikeHeif(const QString &path)
{
    return !heifTypeName(path).isEmpty();
}

QImage decodeHeif(const QString &path, int maxPixelSize)
{
    auto opened = openPrimary(path);
    if (!opened)
        return {};
    QImage image;
    if (HandlePtr thumb = thumbnailCovering(opened->primary.get(), maxPixelSize))
        image = decodeHandle(thumb.get());
    // Reached with a null image both when no thumbnail was suitable and when the chosen one failed
    // to decode.
    if (image.isNull())
        image = decodeHandle(opened->primary.get());
    // A chosen thumbnail can still exceed the bound, for example 320 pixels for a request of 256.
    return shrinkToFit(image, maxPixelSize);
}

std::optional<HeifInfo> readHeifInfo(const QString &path)
{
    auto opened = openPrimary(path);
    if (!opened)
        return std::nullopt;
    heif_image_handle *handle = opened->primary.get();
    HeifInfo info;
    info.displaySize = QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    info.hasAlpha = heif_image_handle_has_alpha_channel(handle) != 0;
    info.imageCount = heif_context_get_number_of_top_level_images(opened->context.get());
    heif_item_id exifId = 0;
    // There is room for one id, so only the first Exif block is considered.
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &exifId, 1) == 1) {
        const size_t size = heif_image_handle_get_metadata_size(handle, exifId);
        // Bound the copy: a damaged header can claim any size.
        if (size > 0 && size < (64u << 20)) {
            // The buffer starts uninitialised and is kept only if libheif reports that it filled
            // it; otherwise info.exif stays empty.
            QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
            if (heif_image_handle_get_metadata(handle, exifId, bytes.data()).code == heif_error_Ok)
                info.exif = bytes;
        }
    }
    // These two types carry raw ICC bytes. With any other type, iccProfile stays empty.
    if (heif_image_handle_get_color_profile_type(handle) == heif_color_profile_type_prof
        || heif_image_handle_get_color_profile_type(handle) == heif_color_profile_type_rICC) {
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        // Profiles of 16 MiB or more are skipped before anything is allocated, and the rest of the
        // info is still returned.
        if (size > 0 && size < (16u << 20)) {
            QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
            if (heif_image_handle_get_raw_color_profile(handle, bytes.data()).code == heif_error_Ok)
                info.iccProfile = bytes;
        }
    }
    return info;
}

} // namespace vellomar::media
