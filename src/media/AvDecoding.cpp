/*
 * Opens FFmpeg decoders and turns decoded frames into QImages. A frame's stored size is corrected
 * for non-square pixels, then fitted to the requested bound, and a single swscale pass does both
 * the resizing and the conversion to RGB. A step that fails returns an empty handle or a null
 * image, while unique_ptr owners release what was already allocated.
 */
#include "media/AvDecoding.h"

#include "media/ImageScaling.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>

namespace vellomar::media {
namespace {

struct ScaleDeleter {
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};

// The frame's shown size: the stored size stretched by its pixel aspect.
QSize shownSize(const AVFrame &frame)
{
    int width = frame.width;
    const AVRational aspect = frame.sample_aspect_ratio;
    // An aspect with a zero part counts as unset. A 720-wide frame with aspect 16:15 becomes 768
    // wide; a result outside 1 to 16384 is dropped and the stored width stays.
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den) {
        const double stretched = std::round(width * av_q2d(aspect));
        if (stretched >= 1 && stretched <= 16384)
            width = static_cast<int>(stretched);
    }
    return {width, frame.height};
}

} // namespace

void AvDecoderCloser::operator()(AVCodecContext *context) const
{
    avcodec_free_context(&context);
}

void AvFrameFreer::operator()(AVFrame *frame) const
{
    av_frame_free(&frame);
}

void AvPacketFreer::operator()(AVPacket *packet) const
{
    av_packet_free(&packet);
}

AvDecoder openStreamDecoder(const AVStream *stream)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr)
        return {};
    AvDecoder decoder(avcodec_alloc_context3(codec));
    // The stream's parameters must be in the context before it is opened, because decoders may
    // need them, extradata included, to initialise.
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return {};
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return {};
    return decoder;
}

QImage avFrameToImage(const AVFrame &frame, int maxPixelSize, bool keepAlpha)
{
    if (frame.width <= 0 || frame.height <= 0)
        return {};
    const QSize target = fitWithin(shownSize(frame), maxPixelSize);
    std::unique_ptr<SwsContext, ScaleDeleter> scaler(
        sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), target.width(),
                       target.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    // AV_PIX_FMT_RGB32 is native-endian ARGB, the memory layout of both QImage formats.
    QImage image(target, keepAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // The RGB output is packed, so only the first plane and stride are used. Rows land directly in
    // the image's own buffer, and bytesPerLine accounts for any row padding.
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0)
        return {};
    return image;
}

} // namespace vellomar::media
