/*
 * Fills one VideoProbe from a context opened by openAvInput: container facts first, then the first
 * audio stream's codec, then the facts of the stream that firstVideoStreamIndex picks. Only a
 * failed open gives no result. A duration, size or rate that is not above zero leaves its field at
 * the default, so the caller must expect partial facts.
 */
#include "media/VideoProbe.h"

#include "media/AvInput.h"

#include <cmath>
#include <limits>

namespace vellomar::media {
namespace {

std::optional<double> positiveFinite(double value)
{
    return (std::isfinite(value) && value > 0) ? std::optional(value) : std::nullopt;
}

std::optional<double> durationOf(const AVFormatContext *context)
{
    // AV_TIME_BASE counts microseconds, so a duration of 12,500,000 gives 12.5 seconds.
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        return positiveFinite(static_cast<double>(context->duration) / AV_TIME_BASE);
    // Some containers state the length per stream only.
    double longest = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        // A zero denominator would make av_q2d divide by zero. A stream of 90,000 ticks at
        // 1/30,000 lasts 3 seconds.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && stream->time_base.den != 0)
            longest = std::max(longest, static_cast<double>(stream->duration) * av_q2d(stream->time_base));
    }
    // Still 0 when no stream states a length, which becomes an absent duration.
    return positiveFinite(longest);
}

} // namespace

std::optional<VideoProbe> probeVideo(const QString &path)
{
    const AvInput input = openAvInput(path);
    if (!input)
        return std::nullopt;
    // Borrowed from `input`, which must outlive each use of it below.
    const AVFormatContext *context = input.get();
    VideoProbe probe;
    probe.durationSeconds = durationOf(context);
    if (context->bit_rate > 0)
        probe.bitRate = context->bit_rate;
    probe.containerName = QString::fromUtf8(context->iformat->name);
    probe.contentIdentifier = quickTimeContentIdentifier(context);

    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !probe.hasAudio) {
            probe.hasAudio = true;
            probe.audioCodec = QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id));
        }
    }
    const int videoIndex = firstVideoStreamIndex(context);
    if (videoIndex >= 0) {
        const AVStream *stream = context->streams[videoIndex];
        const AVCodecParameters *parameters = stream->codecpar;
        probe.hasVideo = true;
        probe.videoCodec = QString::fromUtf8(avcodec_get_name(parameters->codec_id));
        if (parameters->width > 0 && parameters->height > 0)
            probe.storedSize = QSize(parameters->width, parameters->height);
        probe.rotationDegrees = streamRotationDegrees(stream);
        // An unknown average is 0/1, so the numerator decides the fallback. 30000/1001 gives about
        // 29.97.
        const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            probe.frameRate = positiveFinite(av_q2d(rate));
        if (parameters->bit_rate > 0)
            probe.videoBitRate = parameters->bit_rate;
    }
    return probe;
}

} // namespace vellomar::media
