#include "compress/VideoProof.h"

#include "media/AvDecoding.h"
#include "media/AvInput.h"

#include <algorithm>
#include <cmath>

namespace vellomar::compress {
namespace {

// An export keeps every frame; what it may lose is a fraction of a frame at either end.
constexpr double kLengthSlackSeconds = 0.5;

double streamSeconds(const AVFormatContext *input, const AVStream *stream)
{
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        return static_cast<double>(input->duration) / AV_TIME_BASE;
    return 0;
}

// Reads every packet; none when one of the stream's packets is short or reading fails.
std::optional<VideoPacketSpan> readEveryPacket(AVFormatContext *input, int index)
{
    media::AvPacket packet(av_packet_alloc());
    if (!packet)
        return std::nullopt;
    VideoPacketSpan span;
    while (true) {
        const int code = av_read_frame(input, packet.get());
        if (code == AVERROR_EOF)
            break;
        if (code < 0)
            return std::nullopt;
        if (packet->stream_index == index) {
            if (packet->flags & AV_PKT_FLAG_CORRUPT) {
                av_packet_unref(packet.get());
                return std::nullopt;
            }
            span.add(*packet);
        }
        av_packet_unref(packet.get());
    }
    if (span.isEmpty() || span.lastKeyPts() == AV_NOPTS_VALUE)
        return std::nullopt;
    return span;
}

// The latest time among the frames decoded from the last key frame to the end; none when
// no frame decodes there.
std::optional<int64_t> lastFrameTime(AVFormatContext *input, int index, int64_t lastKeyPts)
{
    AVStream *stream = input->streams[index];
    media::AvDecoder decoder = media::openStreamDecoder(stream);
    media::AvPacket packet(av_packet_alloc());
    media::AvFrame frame(av_frame_alloc());
    if (!decoder || !packet || !frame)
        return std::nullopt;
    if (av_seek_frame(input, index, lastKeyPts, AVSEEK_FLAG_BACKWARD) < 0)
        return std::nullopt;
    std::optional<int64_t> latest;
    const auto receive = [&]() -> bool {
        while (true) {
            const int code = avcodec_receive_frame(decoder.get(), frame.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0)
                return false;
            // A frame the decoder had to patch up is no proof.
            if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT))
                return false;
            const int64_t time = frame->best_effort_timestamp;
            if (time != AV_NOPTS_VALUE)
                latest = latest ? std::max(*latest, time) : time;
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input, packet.get()) >= 0) {
        const bool ours = packet->stream_index == index;
        const int sent = ours ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
        av_packet_unref(packet.get());
        if (sent < 0 || (ours && !receive()))
            return std::nullopt;
    }
    if (avcodec_send_packet(decoder.get(), nullptr) < 0 || !receive())
        return std::nullopt;
    return latest;
}

} // namespace

void VideoPacketSpan::add(const AVPacket &packet)
{
    const int64_t pts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    // A packet the edit list leaves out is read but never shown.
    if (pts == AV_NOPTS_VALUE || (packet.flags & AV_PKT_FLAG_DISCARD))
        return;
    m_start = m_start == AV_NOPTS_VALUE ? pts : std::min(m_start, pts);
    m_lastPts = m_lastPts == AV_NOPTS_VALUE ? pts : std::max(m_lastPts, pts);
    const int64_t end = pts + std::max<int64_t>(0, packet.duration);
    m_end = m_end == AV_NOPTS_VALUE ? end : std::max(m_end, end);
    if (packet.flags & AV_PKT_FLAG_KEY)
        m_lastKeyPts = m_lastKeyPts == AV_NOPTS_VALUE ? pts : std::max(m_lastKeyPts, pts);
}

double VideoPacketSpan::seconds(AVRational timeBase) const
{
    if (isEmpty())
        return 0;
    return static_cast<double>(m_end - m_start) * av_q2d(timeBase);
}

bool videoPlaysToItsEnd(const QString &path, std::optional<double> expectedSeconds)
{
    const media::AvInput input = media::openAvInput(path);
    if (!input)
        return false;
    const int index = media::firstVideoStreamIndex(input.get());
    if (index < 0)
        return false;
    const AVStream *stream = input->streams[index];
    const double recorded = streamSeconds(input.get(), stream);
    if (recorded <= 0)
        return false;
    const auto span = readEveryPacket(input.get(), index);
    if (!span)
        return false;
    const double reached = span->seconds(stream->time_base);
    // Shorter than the original, measured the same way: frames were lost.
    if (expectedSeconds && reached < *expectedSeconds - kLengthSlackSeconds)
        return false;
    // Packets that stop short of the recorded length: the end of the data is missing.
    const double oneFrame = stream->avg_frame_rate.num > 0 ? 1.0 / av_q2d(stream->avg_frame_rate) : 0.1;
    if (reached < recorded - std::max(oneFrame * 1.5, 0.05))
        return false;
    const auto last = lastFrameTime(input.get(), index, span->lastKeyPts());
    return last && *last >= span->lastPts();
}

} // namespace vellomar::compress
