#include "media/VideoFrameReader.h"

#include "media/AvInput.h"
#include "media/ImageScaling.h"

#include <QTransform>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>

namespace vellomar::media {
namespace {

// A damaged stream can feed packets for ever without a frame; stop after this many.
constexpr int kMaxPacketsAfterSeek = 2000;

struct CodecDeleter {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScaleDeleter {
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// The frame's shown size before rotation: the stored size stretched by its pixel aspect.
QSize shownSize(const AVFrame &frame)
{
    int width = frame.width;
    const AVRational aspect = frame.sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den) {
        const double stretched = std::round(width * av_q2d(aspect));
        if (stretched >= 1 && stretched <= 16384)
            width = static_cast<int>(stretched);
    }
    return {width, frame.height};
}

QImage convertFrame(const AVFrame &frame, int maxPixelSize)
{
    if (frame.width <= 0 || frame.height <= 0)
        return {};
    const QSize target = fitWithin(shownSize(frame), maxPixelSize);
    std::unique_ptr<SwsContext, ScaleDeleter> scaler(
        sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), target.width(),
                       target.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    QImage image(target, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0)
        return {};
    return image;
}

} // namespace

QImage readVideoFrame(const QString &path, double seconds, int maxPixelSize)
{
    const AvInput input = openAvInput(path);
    if (!input)
        return {};
    const int index = firstVideoStreamIndex(input.get());
    if (index < 0)
        return {};
    AVStream *stream = input->streams[index];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr)
        return {};
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return {};
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return {};

    const double target = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    int64_t targetPts = AV_NOPTS_VALUE;
    if (target > 0 && stream->time_base.num > 0 && stream->time_base.den > 0) {
        targetPts = static_cast<int64_t>(target / av_q2d(stream->time_base));
        if (stream->start_time != AV_NOPTS_VALUE)
            targetPts += stream->start_time;
        // Land on the key frame before the time and decode forward from there. A failed seek
        // leaves the reader at the start, which still finds the frame by decoding forward.
        av_seek_frame(input.get(), index, targetPts, AVSEEK_FLAG_BACKWARD);
    }

    FramePtr frame(av_frame_alloc());
    FramePtr kept(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!frame || !kept || !packet)
        return {};
    bool haveFrame = false;
    bool done = false;
    bool draining = false;
    int packets = 0;
    while (!done) {
        if (!draining) {
            const int readResult = av_read_frame(input.get(), packet.get());
            if (readResult < 0) {
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                const bool ours = packet->stream_index == index;
                if (ours)
                    avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
                if (!ours)
                    continue;
                if (++packets > kMaxPacketsAfterSeek)
                    break;
            }
        }
        for (;;) {
            const int result = avcodec_receive_frame(decoder.get(), frame.get());
            if (result == AVERROR(EAGAIN))
                break;
            if (result < 0) {
                done = true; // end of stream, or a stream too damaged to go on
                break;
            }
            av_frame_unref(kept.get());
            av_frame_move_ref(kept.get(), frame.get());
            haveFrame = true;
            const int64_t pts = kept->best_effort_timestamp;
            if (targetPts == AV_NOPTS_VALUE || pts == AV_NOPTS_VALUE || pts >= targetPts) {
                done = true;
                break;
            }
        }
        if (draining && !done)
            done = true;
    }
    if (!haveFrame)
        return {};
    QImage image = convertFrame(*kept, maxPixelSize);
    if (const int rotation = streamRotationDegrees(stream); rotation != 0 && !image.isNull())
        image = image.transformed(QTransform().rotate(rotation));
    return image;
}

} // namespace vellomar::media
