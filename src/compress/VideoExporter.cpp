/*
 * Re-encodes a video into a smaller new file with FFmpeg, as H.264 or HEVC pictures and AAC sound.
 * exportVideo first turns away a source that is already small enough, then runs a single-use
 * Export. Its run opens the input, the output context, the decoders and the encoders in that
 * order, since each encoder reads the output's flags and its decoder's parameters. Packets then go
 * through decodePacket to scaling or resampling, on to sendToEncoder and the muxer, whose bytes
 * reach the disk through one NewFileDescriptor. A result of nullopt means success, and a set
 * cancel flag ends the export between packets.
 */
#include "compress/VideoExporter.h"

#include "compress/FileNames.h"
#include "compress/NewFileWriter.h"
#include "compress/VideoProof.h"
#include "media/AvDecoding.h"
#include "media/AvInput.h"
#include "media/VideoProbe.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace vellomar::compress {
namespace {

constexpr double kAlreadySmallMegabits = 15.0;
constexpr auto kProgressInterval = std::chrono::milliseconds(300);

struct ResamplerDeleter {
    void operator()(SwrContext *context) const { swr_free(&context); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo *fifo) const { av_audio_fifo_free(fifo); }
};
// The output's I/O is the export's own (a NewFileDescriptor), freed apart from it.
struct OutputDeleter {
    void operator()(AVFormatContext *context) const { avformat_free_context(context); }
};
// avio_context_free leaves the buffer alone, and FFmpeg may have swapped it for another since it
// was allocated, so it is freed through the context and not through the pointer first passed in.
struct IoDeleter {
    void operator()(AVIOContext *io) const
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

constexpr int kIoBufferSize = 256 * 1024;

// AVIO's write callback: it reports the whole block as written or an error. The system's error
// code also stays in the descriptor, where Export::failed looks for it.
int writeToDescriptor(void *opaque, uint8_t *data, int size)
{
    auto *file = static_cast<NewFileDescriptor *>(opaque);
    if (!file->write(reinterpret_cast<const char *>(data), size))
        return AVERROR(file->errorCode());
    return size;
}

int64_t seekInDescriptor(void *opaque, int64_t offset, int whence)
{
    auto *file = static_cast<NewFileDescriptor *>(opaque);
    // AVSEEK_SIZE asks for the file's length without moving. AVSEEK_FORCE is a mere hint, masked
    // off so that a plain whence is left.
    if (whence & AVSEEK_SIZE)
        return file->size();
    const int64_t at = file->seek(offset, whence & ~AVSEEK_FORCE);
    return at >= 0 ? at : AVERROR(file->errorCode());
}

struct ScalerDeleter {
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};

using CodecContext = media::AvDecoder; // frees encoders as well
using Frame = media::AvFrame;
using Packet = media::AvPacket;

// The boxes are for landscape pictures; scaledVideoSize turns them for portrait ones.
QSize presetBox(VideoCompressionPreset preset)
{
    switch (preset) {
    case VideoCompressionPreset::p1080: return {1920, 1080};
    case VideoCompressionPreset::p720: return {1280, 720};
    case VideoCompressionPreset::p480: return {960, 540};
    }
    return {};
}

// The extension alone picks the muxer, so it has to agree with the name videoOutputName makes:
// "Trip.mov" gets mov, "Trip.m4v" gets ipod and the rest get mp4.
const char *muxerFor(const QString &newPath)
{
    const QString extension = splitFileName(newPath).extension.toLower();
    if (extension == QLatin1String("mov"))
        return "mov";
    if (extension == QLatin1String("m4v"))
        return "ipod";
    return "mp4";
}

bool isContainerKey(const char *key)
{
    // Brands and the writing application describe the old file, not the new one.
    for (const char *own : {"major_brand", "minor_version", "compatible_brands", "encoder"})
        if (qstrcmp(key, own) == 0)
            return true;
    return false;
}

void copyMetadata(AVDictionary **to, const AVDictionary *from, bool stream)
{
    const AVDictionaryEntry *entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the last one back
    // moves on to the next. av_dict_set copies both strings, so the two dictionaries stay
    // independent.
    while ((entry = av_dict_get(from, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        // A stream's legacy "rotate" tag would be applied on top of the display matrix.
        if (isContainerKey(entry->key) || (stream && qstrcmp(entry->key, "rotate") == 0))
            continue;
        av_dict_set(to, entry->key, entry->value, 0);
    }
}

// Good for one run, since the counters and stream positions are not reset. The cancel flag and the
// progress function are held by reference and must outlive the object; an empty progress function
// is allowed.
class Export {
public:
    Export(const QString &originalPath, const QString &newPath, VideoCompressionPreset preset,
           const std::atomic<bool> &cancel, const std::function<void(double)> &progress)
        : m_originalPath(originalPath), m_newPath(newPath), m_name(splitFileName(originalPath).name),
          m_preset(preset), m_cancel(cancel), m_progress(progress)
    {
    }

    StepResult run();
    // How long the original's video lasts by its packets, as this export read them.
    [[nodiscard]] double originalVideoSeconds() const
    {
        // Zero until run has found the video stream, and complete only once its read loop has
        // reached the end of the file.
        return m_input && m_videoIndex >= 0 ? m_originalVideo.seconds(m_input->streams[m_videoIndex]->time_base) : 0;
    }

private:
    // `code`, FFmpeg's own, names no cause a user can act on; the text says which file.
    StepResult failed([[maybe_unused]] int code) const
    {
        // A write the disk refused is the new file's failure, with the disk's own reason.
        if (m_file.errorCode() != 0)
            return newFileWriteError(platform::Error{m_file.errorCode(), {}}, m_name);
        return CompressionError::exportFailed(QStringLiteral("Vellomar couldn’t re-encode %1.").arg(m_name));
    }
    StepResult openDecoders();
    StepResult openVideoEncoder();
    StepResult openAudioEncoder();
    StepResult openOutput();
    // These helpers return a negative FFmpeg code on failure, which run turns into a StepResult
    // through failed.
    int decodePacket(AVPacket *packet);
    int encodeVideoFrame(AVFrame *decoded);
    int encodeAudioFrame(AVFrame *decoded);
    int drainAudioFifo(bool flush);
    int sendToEncoder(AVCodecContext *encoder, AVFrame *frame, AVStream *stream);
    void reportProgress(int64_t pts, AVRational timeBase);

    QString m_originalPath;
    QString m_newPath;
    QString m_name;
    VideoCompressionPreset m_preset;
    const std::atomic<bool> &m_cancel;
    const std::function<void(double)> &m_progress;

    media::AvInput m_input;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    CodecContext m_videoDecoder;
    CodecContext m_audioDecoder;
    CodecContext m_videoEncoder;
    CodecContext m_audioEncoder;
    // The order of the next three members matters: they are destroyed from the last to the first,
    // so the muxer context goes before the I/O context it points to, and that one before the
    // descriptor its callbacks use.
    NewFileDescriptor m_file;
    std::unique_ptr<AVIOContext, IoDeleter> m_io;
    std::unique_ptr<AVFormatContext, OutputDeleter> m_output;
    // Both streams belong to m_output and are valid as long as it is.
    AVStream *m_videoOut = nullptr;
    AVStream *m_audioOut = nullptr;
    std::unique_ptr<SwsContext, ScalerDeleter> m_scaler;
    std::unique_ptr<SwrContext, ResamplerDeleter> m_resampler;
    std::unique_ptr<AVAudioFifo, FifoDeleter> m_fifo;
    Frame m_scaled;
    QSize m_outputSize;
    VideoPacketSpan m_originalVideo;
    // The last time given to the video encoder, in its own time base; AV_NOPTS_VALUE until the
    // first frame.
    int64_t m_lastVideoPts = AV_NOPTS_VALUE;
    // Together with m_audioStartPts this gives the time of the next audio frame, counted in
    // samples.
    int64_t m_audioSamplesSent = 0;
    int64_t m_audioStartPts = AV_NOPTS_VALUE;
    // The container's length in seconds; it stays 0 when unknown, and reportProgress is then
    // silent.
    double m_duration = 0;
    std::chrono::steady_clock::time_point m_lastReport;
};

StepResult Export::openDecoders()
{
    for (int index : {m_videoIndex, m_audioIndex}) {
        if (index < 0)
            continue;
        const AVStream *stream = m_input->streams[index];
        const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
        // A video without a decoder makes the file unsupported; an audio track without one fails
        // the export, so the sound is not dropped unnoticed.
        if (codec == nullptr)
            return index == m_videoIndex ? StepResult(CompressionError::unsupported(m_name)) : failed(0);
        CodecContext context(avcodec_alloc_context3(codec));
        if (!context)
            return failed(AVERROR(ENOMEM));
        int code = avcodec_parameters_to_context(context.get(), stream->codecpar);
        // The time base and the thread count have to be in place before avcodec_open2, which sets
        // up the decoder from them.
        context->pkt_timebase = stream->time_base;
        context->thread_count = 0; // as many as the machine has
        if (code >= 0)
            code = avcodec_open2(context.get(), codec, nullptr);
        if (code < 0)
            return failed(code);
        (index == m_videoIndex ? m_videoDecoder : m_audioDecoder) = std::move(context);
    }
    return std::nullopt;
}

StepResult Export::openVideoEncoder()
{
    // HEVC for the two larger sizes where x265 is there; H.264 for 480p and as the fallback.
    const AVCodec *codec = m_preset == VideoCompressionPreset::p480 ? nullptr : avcodec_find_encoder_by_name("libx265");
    if (codec == nullptr)
        codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr)
        return CompressionError::unsupported(m_name);
    const AVStream *in = m_input->streams[m_videoIndex];
    // This is the size as stored, before any rotation; the display matrix copied further down
    // turns the picture on playback.
    m_outputSize = scaledVideoSize(QSize(m_videoDecoder->width, m_videoDecoder->height), m_preset);
    if (m_outputSize.isEmpty())
        return CompressionError::unsupported(m_name);

    CodecContext encoder(avcodec_alloc_context3(codec));
    if (!encoder)
        return failed(AVERROR(ENOMEM));
    // The rate becomes the time base, so it must be positive; 30 frames a second stands in when
    // the file gives no usable one.
    AVRational rate = av_guess_frame_rate(m_input.get(), const_cast<AVStream *>(in), nullptr);
    if (rate.num <= 0 || rate.den <= 0)
        rate = AVRational{30, 1};
    encoder->width = m_outputSize.width();
    encoder->height = m_outputSize.height();
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->framerate = rate;
    // One tick is one frame: at 30000/1001 frames a second the time base is 1001/30000.
    // encodeVideoFrame relies on this when it adds 1 to reach the next slot.
    encoder->time_base = av_inv_q(rate);
    encoder->sample_aspect_ratio = m_videoDecoder->sample_aspect_ratio;
    encoder->color_primaries = m_videoDecoder->color_primaries;
    encoder->color_trc = m_videoDecoder->color_trc;
    encoder->colorspace = m_videoDecoder->colorspace;
    // Full-range sources are converted to the video range by the scaler.
    encoder->color_range = AVCOL_RANGE_MPEG;
    encoder->chroma_sample_location = m_videoDecoder->chroma_sample_location;
    // MP4-style files keep the codec's parameter sets in their header, and the encoder must know
    // that before it is opened, or they would go into the packets instead.
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (qstrcmp(codec->name, "libx265") == 0)
        av_opt_set(encoder->priv_data, "x265-params", "log-level=error", 0);
    if (const int code = avcodec_open2(encoder.get(), codec, nullptr); code < 0)
        return failed(code);

    m_videoOut = avformat_new_stream(m_output.get(), nullptr);
    if (m_videoOut == nullptr)
        return failed(AVERROR(ENOMEM));
    if (const int code = avcodec_parameters_from_context(m_videoOut->codecpar, encoder.get()); code < 0)
        return failed(code);
    // Apple's players take HEVC in these containers under the tag hvc1, not under hev1, which the
    // muxer would choose. Set after the parameters are copied, since the copy overwrites the tag.
    if (encoder->codec_id == AV_CODEC_ID_HEVC)
        m_videoOut->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    // A hint only: avformat_write_header may pick another time base, which is why sendToEncoder
    // rescales each packet.
    m_videoOut->time_base = encoder->time_base;
    m_videoOut->avg_frame_rate = rate;
    size_t matrixSize = 0;
    // The pixels are encoded unrotated, so without this matrix a phone's portrait clip would play
    // on its side.
    if (const uint8_t *matrix = av_stream_get_side_data(in, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize)) {
        if (uint8_t *copy = av_stream_new_side_data(m_videoOut, AV_PKT_DATA_DISPLAYMATRIX, matrixSize))
            std::memcpy(copy, matrix, matrixSize);
    }
    copyMetadata(&m_videoOut->metadata, in->metadata, true);
    m_videoEncoder = std::move(encoder);
    m_scaled.reset(av_frame_alloc());
    if (!m_scaled)
        return failed(AVERROR(ENOMEM));
    m_scaled->format = AV_PIX_FMT_YUV420P;
    m_scaled->width = m_outputSize.width();
    m_scaled->height = m_outputSize.height();
    if (const int code = av_frame_get_buffer(m_scaled.get(), 0); code < 0)
        return failed(code);
    return std::nullopt;
}

StepResult Export::openAudioEncoder()
{
    // A source without sound is exported as video alone; m_audioEncoder then stays empty, and run
    // checks that before flushing it.
    if (!m_audioDecoder)
        return std::nullopt;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr)
        return failed(0);
    CodecContext encoder(avcodec_alloc_context3(codec));
    if (!encoder)
        return failed(AVERROR(ENOMEM));
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = m_audioDecoder->sample_rate;
    // A layout in native order names its speakers and is kept. For other orders the default layout
    // with the same number of channels is used, at least one.
    if (m_audioDecoder->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        av_channel_layout_copy(&encoder->ch_layout, &m_audioDecoder->ch_layout);
    else
        av_channel_layout_default(&encoder->ch_layout, std::max(1, m_audioDecoder->ch_layout.nb_channels));
    // One tick is one sample, so drainAudioFifo gets its times by counting samples.
    encoder->time_base = AVRational{1, encoder->sample_rate};
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int code = avcodec_open2(encoder.get(), codec, nullptr); code < 0)
        return failed(code);

    SwrContext *resampler = nullptr;
    // The sample rate is the same on both sides, so only the sample format and, where needed, the
    // channel layout are converted.
    int code = swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                                   &m_audioDecoder->ch_layout, m_audioDecoder->sample_fmt,
                                   m_audioDecoder->sample_rate, 0, nullptr);
    // Taken over before the result is checked, so a failure in swr_init still frees it.
    m_resampler.reset(resampler);
    if (code >= 0)
        code = swr_init(resampler);
    if (code < 0)
        return failed(code);
    // Room for one sample is enough to start with, as av_audio_fifo_write grows the queue when
    // needed.
    m_fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, 1));
    if (!m_fifo)
        return failed(AVERROR(ENOMEM));

    m_audioOut = avformat_new_stream(m_output.get(), nullptr);
    if (m_audioOut == nullptr)
        return failed(AVERROR(ENOMEM));
    if (const int result = avcodec_parameters_from_context(m_audioOut->codecpar, encoder.get()); result < 0)
        return failed(result);
    m_audioOut->time_base = encoder->time_base;
    copyMetadata(&m_audioOut->metadata, m_input->streams[m_audioIndex]->metadata, true);
    m_audioEncoder = std::move(encoder);
    return std::nullopt;
}

StepResult Export::openOutput()
{
    AVFormatContext *output = nullptr;
    const QByteArray path = QFile::encodeName(m_newPath);
    // This only sets up the context in memory; run opens the file itself later. The path goes
    // along because the muxer reopens the file by name.
    if (const int code = avformat_alloc_output_context2(&output, nullptr, muxerFor(m_newPath), path.constData());
        code < 0 || output == nullptr)
        return failed(code);
    m_output.reset(output);
    return std::nullopt;
}

// Sends one frame, or null to start draining, and writes out every packet that is ready. Emptying
// the encoder each time keeps avcodec_send_frame from answering EAGAIN for the next frame.
int Export::sendToEncoder(AVCodecContext *encoder, AVFrame *frame, AVStream *stream)
{
    int code = avcodec_send_frame(encoder, frame);
    if (code < 0 && code != AVERROR_EOF)
        return code;
    Packet packet(av_packet_alloc());
    if (!packet)
        return AVERROR(ENOMEM);
    while (true) {
        code = avcodec_receive_packet(encoder, packet.get());
        // EAGAIN means the encoder wants another frame, EOF that it is drained; both are a normal
        // end here.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return 0;
        if (code < 0)
            return code;
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes over the packet's data and leaves the packet blank for the next round.
        // It may hold packets back to interleave audio and video by time.
        if ((code = av_interleaved_write_frame(m_output.get(), packet.get())) < 0)
            return code;
    }
}

int Export::encodeVideoFrame(AVFrame *decoded)
{
    if (decoded == nullptr)
        return sendToEncoder(m_videoEncoder.get(), nullptr, m_videoOut);
    // Built at the first frame: only then are the decoder's pixel format and size certain.
    if (!m_scaler) {
        m_scaler.reset(sws_getContext(decoded->width, decoded->height, static_cast<AVPixelFormat>(decoded->format),
                                      m_outputSize.width(), m_outputSize.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                      nullptr, nullptr, nullptr));
        if (!m_scaler)
            return AVERROR(EINVAL);
    }
    // The encoder may still hold a reference to the previous picture; in that case this gives
    // m_scaled a new buffer, so the earlier frame isn't overwritten.
    if (const int code = av_frame_make_writable(m_scaled.get()); code < 0)
        return code;
    sws_scale(m_scaler.get(), decoded->data, decoded->linesize, 0, decoded->height, m_scaled->data,
              m_scaled->linesize);

    const AVStream *in = m_input->streams[m_videoIndex];
    int64_t pts = decoded->best_effort_timestamp;
    // A frame without a time stamp takes the slot after the last one, or 0 when it is the first.
    int64_t outputPts = m_lastVideoPts == AV_NOPTS_VALUE ? 0 : m_lastVideoPts + 1;
    if (pts != AV_NOPTS_VALUE) {
        const int64_t start = in->start_time != AV_NOPTS_VALUE ? in->start_time : 0;
        // Times count from the stream's start. With a 1/600 time base, a start of 600 and 30
        // frames a second, stamp 620 lands in slot 1; stamp 625 also rounds to 1 and is moved to 2
        // below.
        outputPts = av_rescale_q(pts - start, in->time_base, m_videoEncoder->time_base);
        reportProgress(pts - start, in->time_base);
    }
    // The encoder needs strictly rising times; a repeated or early stamp takes the next slot.
    if (m_lastVideoPts != AV_NOPTS_VALUE && outputPts <= m_lastVideoPts)
        outputPts = m_lastVideoPts + 1;
    m_lastVideoPts = outputPts;
    m_scaled->pts = outputPts;
    return sendToEncoder(m_videoEncoder.get(), m_scaled.get(), m_videoOut);
}

// Cuts the queued samples into frames of the size the encoder asks for. With 2500 samples queued
// and frames of 1024, two frames go out and 452 samples wait for more input; only with `flush`
// does a shorter last frame follow.
int Export::drainAudioFifo(bool flush)
{
    const int frameSize = m_audioEncoder->frame_size > 0 ? m_audioEncoder->frame_size : 1024;
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (flush && av_audio_fifo_size(m_fifo.get()) > 0)) {
        const int samples = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
        Frame frame(av_frame_alloc());
        if (!frame)
            return AVERROR(ENOMEM);
        frame->nb_samples = samples;
        frame->format = m_audioEncoder->sample_fmt;
        frame->sample_rate = m_audioEncoder->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &m_audioEncoder->ch_layout);
        if (const int code = av_frame_get_buffer(frame.get(), 0); code < 0)
            return code;
        if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void **>(frame->data), samples) < samples)
            return AVERROR(EIO);
        // From a start of 0 and frames of 1024 samples, the times run 0, 1024, 2048 and so on,
        // without overlap.
        frame->pts = (m_audioStartPts == AV_NOPTS_VALUE ? 0 : m_audioStartPts) + m_audioSamplesSent;
        m_audioSamplesSent += samples;
        if (const int code = sendToEncoder(m_audioEncoder.get(), frame.get(), m_audioOut); code < 0)
            return code;
    }
    return 0;
}

int Export::encodeAudioFrame(AVFrame *decoded)
{
    // The end of the sound: the short rest in the queue has to go out before the null frame,
    // because the encoder takes no frames once draining has begun.
    if (decoded == nullptr) {
        if (const int code = drainAudioFifo(true); code < 0)
            return code;
        return sendToEncoder(m_audioEncoder.get(), nullptr, m_audioOut);
    }
    // Set once, at the first decoded frame. A missing stamp, or one before the stream's start,
    // counts as 0.
    if (m_audioStartPts == AV_NOPTS_VALUE) {
        const AVStream *in = m_input->streams[m_audioIndex];
        const int64_t start = in->start_time != AV_NOPTS_VALUE ? in->start_time : 0;
        m_audioStartPts = decoded->best_effort_timestamp != AV_NOPTS_VALUE
            ? std::max<int64_t>(0, av_rescale_q(decoded->best_effort_timestamp - start, in->time_base,
                                                m_audioEncoder->time_base))
            : 0;
    }
    // An upper bound, not the exact count; swr_convert returns how many samples were really made.
    // At least one is allocated, since a buffer for zero samples is refused.
    const int capacity = swr_get_out_samples(m_resampler.get(), decoded->nb_samples);
    if (capacity < 0)
        return capacity;
    uint8_t **converted = nullptr;
    int code = av_samples_alloc_array_and_samples(&converted, nullptr, m_audioEncoder->ch_layout.nb_channels,
                                                  std::max(capacity, 1), m_audioEncoder->sample_fmt, 0);
    if (code < 0)
        return code;
    const int produced = swr_convert(m_resampler.get(), converted, std::max(capacity, 1),
                                     const_cast<const uint8_t **>(decoded->extended_data), decoded->nb_samples);
    // A negative count is an error code. It is kept in `code` and returned only after the buffers
    // below are freed.
    code = produced;
    if (produced > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void **>(converted), produced) < produced)
        code = AVERROR(ENOMEM);
    // The samples of all planes lie in one block that starts at the first plane, so two frees
    // release the block and then the array of pointers.
    av_freep(&converted[0]);
    av_freep(&converted);
    if (code < 0)
        return code;
    return drainAudioFifo(false);
}

// Decodes one packet and passes each frame on at once. Taking every ready frame before returning
// means the decoder has room for the next packet. The caller must have checked that the packet's
// stream has a decoder.
int Export::decodePacket(AVPacket *packet)
{
    const bool isVideo = packet == nullptr ? false : packet->stream_index == m_videoIndex;
    AVCodecContext *decoder = isVideo ? m_videoDecoder.get() : m_audioDecoder.get();
    int code = avcodec_send_packet(decoder, packet);
    // A damaged packet doesn't end the export; the loop below still collects whatever the decoder
    // has ready.
    if (code < 0 && code != AVERROR_EOF && code != AVERROR_INVALIDDATA)
        return code;
    Frame frame(av_frame_alloc());
    if (!frame)
        return AVERROR(ENOMEM);
    while (true) {
        code = avcodec_receive_frame(decoder, frame.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return 0;
        if (code == AVERROR_INVALIDDATA)
            continue; // a damaged frame is skipped, as players do
        if (code < 0)
            return code;
        code = isVideo ? encodeVideoFrame(frame.get()) : encodeAudioFrame(frame.get());
        // The frame is reused, so its buffers are let go before the result is checked.
        av_frame_unref(frame.get());
        if (code < 0)
            return code;
    }
}

void Export::reportProgress(int64_t pts, AVRational timeBase)
{
    if (!m_progress || m_duration <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Limits the calls to one per 300 milliseconds, however fast frames arrive. run starts the
    // clock just before its read loop and sends the final 1.0 itself, outside this limit.
    if (now - m_lastReport < kProgressInterval)
        return;
    m_lastReport = now;
    m_progress(std::clamp(static_cast<double>(pts) * av_q2d(timeBase) / m_duration, 0.0, 1.0));
}

StepResult Export::run()
{
    m_input = media::openAvInput(m_originalPath);
    if (!m_input)
        return CompressionError::unreadable(m_name);
    m_videoIndex = media::firstVideoStreamIndex(m_input.get());
    if (m_videoIndex < 0)
        return CompressionError::unsupported(m_name);
    // Prefers the audio that belongs to the chosen video. A negative result means no usable audio,
    // and openDecoders skips that index.
    m_audioIndex = av_find_best_stream(m_input.get(), AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, nullptr, 0);
    // FFmpeg gives the container's duration in units of AV_TIME_BASE, a millionth of a second.
    if (m_input->duration != AV_NOPTS_VALUE && m_input->duration > 0)
        m_duration = static_cast<double>(m_input->duration) / AV_TIME_BASE;

    // The output context comes first, because the encoders read its format flags and add their
    // streams to it.
    if (auto failure = openOutput())
        return failure;
    if (auto failure = openDecoders())
        return failure;
    if (auto failure = openVideoEncoder())
        return failure;
    if (auto failure = openAudioEncoder())
        return failure;
    copyMetadata(&m_output->metadata, m_input->metadata, false);

    // Written through one descriptor whose every write, the sync and the close are checked;
    // the muxer reopens the file by name only to read it back for the index-first layout.
    if (const platform::Status opened = m_file.open(m_newPath); !opened.ok())
        return newFileWriteError(opened.error(), m_name);
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
    if (buffer == nullptr)
        return failed(AVERROR(ENOMEM));
    m_io.reset(avio_alloc_context(buffer, kIoBufferSize, 1, &m_file, nullptr, writeToDescriptor, seekInDescriptor));
    // Until avio_alloc_context succeeds the buffer is still ours to free; afterwards IoDeleter
    // takes care of it.
    if (!m_io) {
        av_free(buffer);
        return failed(AVERROR(ENOMEM));
    }
    m_output->pb = m_io.get();
    // Tells libavformat that the I/O context is not its own to close.
    m_output->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary *options = nullptr;
    // The index goes first so the file plays while it downloads; the metadata keys are kept
    // as written (com.apple.quicktime.content.identifier…).
    av_dict_set(&options, "movflags", "+faststart+use_metadata_tags", 0);
    // Both streams must have been added by now, as the header fixes them. Options the muxer didn't
    // use are left in the dictionary, so it is freed on success and failure alike.
    const int header = avformat_write_header(m_output.get(), &options);
    av_dict_free(&options);
    if (header < 0)
        return failed(header);

    Packet packet(av_packet_alloc());
    if (!packet)
        return failed(AVERROR(ENOMEM));
    m_lastReport = std::chrono::steady_clock::now();
    while (true) {
        // Checked once per packet, and once more before the encoders are flushed.
        if (m_cancel.load())
            return Cancelled{};
        const int read = av_read_frame(m_input.get(), packet.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            return failed(read);
        int code = 0;
        // Recorded before decoding, so the measured length also takes in packets that turn out to
        // be damaged.
        if (packet->stream_index == m_videoIndex)
            m_originalVideo.add(*packet);
        if (packet->stream_index == m_videoIndex || (m_audioDecoder && packet->stream_index == m_audioIndex))
            code = decodePacket(packet.get());
        av_packet_unref(packet.get());
        if (code < 0)
            return failed(code);
    }
    // Flush the decoders, then the encoders.
    if (const int code = avcodec_send_packet(m_videoDecoder.get(), nullptr); code < 0 && code != AVERROR_EOF)
        return failed(code);
    Frame frame(av_frame_alloc());
    while (avcodec_receive_frame(m_videoDecoder.get(), frame.get()) >= 0) {
        const int code = encodeVideoFrame(frame.get());
        av_frame_unref(frame.get());
        if (code < 0)
            return failed(code);
    }
    if (m_audioDecoder) {
        avcodec_send_packet(m_audioDecoder.get(), nullptr);
        while (avcodec_receive_frame(m_audioDecoder.get(), frame.get()) >= 0) {
            const int code = encodeAudioFrame(frame.get());
            av_frame_unref(frame.get());
            if (code < 0)
                return failed(code);
        }
    }
    if (m_cancel.load())
        return Cancelled{};
    // Only now may the encoders be told that the input has ended, since the frames just taken from
    // the decoders had to reach them first.
    if (const int code = encodeVideoFrame(nullptr); code < 0)
        return failed(code);
    if (m_audioEncoder)
        if (const int code = encodeAudioFrame(nullptr); code < 0)
            return failed(code);
    // Writes the index and, with faststart, moves the media data to make room for it at the front,
    // so both encoders must be drained by this point.
    if (const int code = av_write_trailer(m_output.get()); code < 0)
        return failed(code);
    // Bytes still in the I/O buffer must reach the descriptor before finish closes it.
    avio_flush(m_io.get());
    if (const platform::Status finished = m_file.finish(); !finished.ok())
        return newFileWriteError(finished.error(), m_name);
    // AVIO remembers a failed write even when the call that caused it reported nothing, so the
    // error is looked at once more before success is declared.
    if (m_io->error < 0)
        return failed(m_io->error);
    if (m_progress)
        m_progress(1.0);
    return std::nullopt;
}

} // namespace

// Keeps mov and m4v and turns other extensions into mp4: "Trip.MOV" becomes "Trip.mov" and
// "clip.avi" becomes "clip.mp4". muxerFor makes the same choice from the result.
QString videoOutputName(const QString &originalPath)
{
    const FileNameParts parts = splitFileName(originalPath);
    const QString extension = parts.extension.toLower();
    if (extension == QLatin1String("mov"))
        return parts.base + QStringLiteral(".mov");
    if (extension == QLatin1String("m4v"))
        return parts.base + QStringLiteral(".m4v");
    return parts.base + QStringLiteral(".mp4");
}

// Fits the stored size into the preset's box and keeps its shape: 4000 by 3000 at 1080p is scaled
// by 0.36 to 1440 by 1080. An empty size gives an empty result, which openVideoEncoder treats as
// unsupported.
QSize scaledVideoSize(QSize stored, VideoCompressionPreset preset)
{
    if (stored.isEmpty())
        return {};
    QSize box = presetBox(preset);
    if (stored.height() > stored.width())
        box.transpose();
    // The 1.0 keeps a small video from being enlarged.
    const double scale = std::min({1.0, double(box.width()) / stored.width(), double(box.height()) / stored.height()});
    // The 4:2:0 pixel format needs even sides, so an odd one is rounded down: 853 by 480 becomes
    // 852 by 480. No side goes below 2.
    const auto even = [](double side) { return std::max(2, static_cast<int>(side / 2) * 2); };
    return {even(stored.width() * scale + 0.5), even(stored.height() * scale + 0.5)};
}

bool isAlreadyThatSmall(QSize displaySize, qint64 videoBitsPerSecond, VideoCompressionPreset preset)
{
    // Comparing the longer edge gives the same answer for portrait and landscape. Both tests must
    // hold, so a small picture at 15 megabits a second or more is still re-encoded.
    const int longEdge = std::max(std::abs(displaySize.width()), std::abs(displaySize.height()));
    return longEdge > 0 && longEdge <= longEdgeLimit(preset)
        && static_cast<double>(videoBitsPerSecond) / 1'000'000.0 < kAlreadySmallMegabits;
}

StepResult exportVideo(const QString &originalPath, const QString &newPath, VideoCompressionPreset preset,
                       const std::atomic<bool> &cancel, const std::function<void(double)> &progress,
                       double *originalVideoSeconds)
{
    const QString name = splitFileName(originalPath).name;
    const auto probe = media::probeVideo(originalPath);
    if (!probe)
        return CompressionError::unreadable(name);
    if (probe->hasVideo) {
        // The video's own bit rate is preferred, then that of the whole file. With neither, 0 is
        // used, and the picture's size alone decides.
        const qint64 rate = probe->videoBitRate.value_or(probe->bitRate.value_or(0));
        if (isAlreadyThatSmall(probe->displaySize(), rate, preset))
            return CompressionError::alreadyThatSmall(name, label(preset));
    }
    Export exported(originalPath, newPath, preset, cancel, progress);
    StepResult result = exported.run();
    // An empty result is success; after a failure or a cancel the caller's variable is left
    // untouched.
    if (!result && originalVideoSeconds != nullptr)
        *originalVideoSeconds = exported.originalVideoSeconds();
    return result;
}

} // namespace vellomar::compress
