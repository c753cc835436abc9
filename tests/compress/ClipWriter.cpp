/*
 * Writes a small test clip with a moving grey pattern and, if asked for, a silent mono audio
 * track, using FFmpeg's encoders and muxers. Encoders are opened first, then their streams are
 * described, the file is created and the header written; frames follow, both encoders are drained,
 * and the trailer ends the file. Each frame goes through one helper that encodes it and hands the
 * resulting packets to the muxer. Owning pointers release everything on the early error returns.
 */
#include "ClipWriter.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace vellomar::compress::testing {
namespace {

struct CodecFree {
    // The free function wants the address of a pointer so that it can null it; here that is the
    // local parameter, which is enough because the owner is letting go anyway.
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
// Freeing the context does not close its file, so the file is closed first, while the context
// still points to it. There is none yet when an error comes before avio_open().
struct OutputFree {
    void operator()(AVFormatContext *context) const
    {
        if (context->pb != nullptr)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// Sends `frame` (null: flush) and writes what comes out.
int encodeAndWrite(AVFormatContext *output, AVCodecContext *encoder, AVStream *stream, AVFrame *frame)
{
    int code = avcodec_send_frame(encoder, frame);
    if (code < 0)
        return code;
    Packet packet(av_packet_alloc());
    // One frame may yield no packet, one or several, so the encoder is emptied after each send.
    // The same packet can be used again because the interleaving writer takes over its contents
    // and leaves it blank.
    while ((code = avcodec_receive_packet(encoder, packet.get())) == 0) {
        // The muxer may choose another time base for the stream when it writes the header, so
        // timestamps are converted from the encoder's units for each packet.
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if ((code = av_interleaved_write_frame(output, packet.get())) < 0)
            return code;
    }
    // EAGAIN means the encoder wants more input and EOF that it is fully drained. Both are the
    // normal end of the loop; other codes are real errors.
    return code == AVERROR(EAGAIN) || code == AVERROR_EOF ? 0 : code;
}

} // namespace

// Returns an empty string on success and a message otherwise. The ending of the path picks the
// container, and .webm also switches both encoders. A failure after the file was created leaves a
// partial file behind.
QString writeClip(const QString &path, const ClipSpec &spec)
{
    const bool webm = path.endsWith(QStringLiteral(".webm"));
    const QByteArray fileName = QFile::encodeName(path);
    AVFormatContext *raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, nullptr, fileName.constData()) < 0 || raw == nullptr)
        return QStringLiteral("no muxer for ") + path;
    std::unique_ptr<AVFormatContext, OutputFree> output(raw);

    const AVCodec *videoCodec = webm ? avcodec_find_encoder_by_name("libvpx") : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (videoCodec == nullptr)
        return QStringLiteral("no video encoder");
    Codec video(avcodec_alloc_context3(videoCodec));
    video->width = spec.width;
    video->height = spec.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = AVRational{1, spec.framesPerSecond};
    video->framerate = AVRational{spec.framesPerSecond, 1};
    video->gop_size = 5;
    video->bit_rate = 2'000'000;
    if (webm) {
        av_opt_set(video->priv_data, "deadline", "realtime", 0);
        av_opt_set_int(video->priv_data, "cpu-used", 8, 0);
    }
    // Such containers keep the codec's setup data in their header and not in the packets. The flag
    // has to be set before the encoder is opened, and the parameters copied afterwards, when that
    // data exists.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(video.get(), videoCodec, nullptr) < 0)
        return QStringLiteral("cannot open the video encoder");
    AVStream *videoStream = avformat_new_stream(output.get(), nullptr);
    avcodec_parameters_from_context(videoStream->codecpar, video.get());
    videoStream->time_base = video->time_base;

    Codec audio;
    AVStream *audioStream = nullptr;
    // A length of zero or less gives a clip without an audio track, and the audio pointer stays
    // null for the later checks.
    if (spec.audioSeconds > 0) {
        const AVCodec *audioCodec =
            webm ? avcodec_find_encoder_by_name("libvorbis") : avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (audioCodec == nullptr)
            return QStringLiteral("no audio encoder");
        audio.reset(avcodec_alloc_context3(audioCodec));
        audio->sample_rate = spec.sampleRate;
        audio->sample_fmt = audioCodec->sample_fmts != nullptr ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&audio->ch_layout, 1);
        audio->time_base = AVRational{1, spec.sampleRate};
        audio->bit_rate = 64000;
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(audio.get(), audioCodec, nullptr) < 0)
            return QStringLiteral("cannot open the audio encoder");
        audioStream = avformat_new_stream(output.get(), nullptr);
        avcodec_parameters_from_context(audioStream->codecpar, audio.get());
        audioStream->time_base = audio->time_base;
    }

    if (avio_open(&output->pb, fileName.constData(), AVIO_FLAG_WRITE) < 0)
        return QStringLiteral("cannot create ") + path;
    if (avformat_write_header(output.get(), nullptr) < 0)
        return QStringLiteral("the muxer refused the header");

    Frame picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = spec.width;
    picture->height = spec.height;
    av_frame_get_buffer(picture.get(), 0);
    // Rounded to the nearest whole frame: 2.5 seconds at 10 frames a second make 25.
    const int frames = static_cast<int>(std::lround(spec.videoSeconds * spec.framesPerSecond));

    Frame sound;
    int samplesPerFrame = 0;
    int64_t samplesLeft = 0;
    if (audio) {
        // PCM encoders take any number of samples and report a frame size of 0, so 1024 is used
        // for them.
        samplesPerFrame = audio->frame_size > 0 ? audio->frame_size : 1024;
        samplesLeft = std::llround(spec.audioSeconds * spec.sampleRate);
        sound.reset(av_frame_alloc());
        sound->format = audio->sample_fmt;
        sound->sample_rate = spec.sampleRate;
        av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        sound->nb_samples = samplesPerFrame;
        av_frame_get_buffer(sound.get(), 0);
    }
    int64_t samplesSent = 0;
    // Both tracks advance together, so the muxer can interleave them as it writes.
    for (int i = 0; i < frames || samplesLeft > 0; ++i) {
        if (i < frames) {
            // The encoder may still hold a reference to the buffer of the last frame. This call
            // makes a private copy in that case, so drawing does not change a picture that is
            // still being encoded.
            av_frame_make_writable(picture.get());
            for (int y = 0; y < spec.height; ++y)
                for (int x = 0; x < spec.width; ++x)
                    picture->data[0][y * picture->linesize[0] + x] = static_cast<uint8_t>((x + y + 4 * i) & 0xFF);
            // The middle value 128 in both colour planes means no colour. They have half the width
            // and height of the brightness plane.
            for (int plane = 1; plane < 3; ++plane)
                for (int y = 0; y < spec.height / 2; ++y)
                    std::memset(picture->data[plane] + y * picture->linesize[plane], 128, spec.width / 2);
            picture->pts = i;
            if (encodeAndWrite(output.get(), video.get(), videoStream, picture.get()) < 0)
                return QStringLiteral("the video encoder failed");
        }
        // The number of samples due by the end of this picture. At 10 frames a second and 8000 Hz
        // the first is 800, so one block of 1024 is sent; the next is 1600, so a second follows.
        // Once the pictures run out, the counter keeps rising and lets the remaining sound
        // through.
        const int64_t audioUntil = std::llround(double(i + 1) / spec.framesPerSecond * spec.sampleRate);
        while (samplesLeft > 0 && samplesSent < audioUntil) {
            av_frame_make_writable(sound.get());
            // The last block may be shorter: 1300 samples go out as 1024 and then 276.
            sound->nb_samples = static_cast<int>(std::min<int64_t>(samplesPerFrame, samplesLeft));
            av_samples_set_silence(sound->data, 0, sound->nb_samples, sound->ch_layout.nb_channels,
                                   static_cast<AVSampleFormat>(sound->format));
            sound->pts = samplesSent;
            if (encodeAndWrite(output.get(), audio.get(), audioStream, sound.get()) < 0)
                return QStringLiteral("the audio encoder failed");
            samplesSent += sound->nb_samples;
            samplesLeft -= sound->nb_samples;
        }
    }
    // Encoders can hold frames back, so both are drained before the trailer; packets still inside
    // them would otherwise be lost.
    if (encodeAndWrite(output.get(), video.get(), videoStream, nullptr) < 0)
        return QStringLiteral("the video encoder failed at its end");
    if (audio && encodeAndWrite(output.get(), audio.get(), audioStream, nullptr) < 0)
        return QStringLiteral("the audio encoder failed at its end");
    if (av_write_trailer(output.get()) < 0)
        return QStringLiteral("the muxer failed at its end");
    return {};
}

} // namespace vellomar::compress::testing
