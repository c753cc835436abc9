#include "media/VideoFrameReader.h"

#include "media/AvDecoding.h"
#include "media/AvInput.h"

#include <QTransform>

#include <cmath>

namespace vellomar::media {
namespace {

// A damaged stream can feed packets for ever without a frame; stop after this many.
constexpr int kMaxPacketsAfterSeek = 2000;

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
    const AvDecoder decoder = openStreamDecoder(stream);
    if (!decoder)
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

    const AvFrame frame(av_frame_alloc());
    const AvFrame kept(av_frame_alloc());
    const AvPacket packet(av_packet_alloc());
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
    QImage image = avFrameToImage(*kept, maxPixelSize);
    if (const int rotation = streamRotationDegrees(stream); rotation != 0 && !image.isNull())
        image = image.transformed(QTransform().rotate(rotation));
    return image;
}

} // namespace vellomar::media
