/*
 * Writes animated pictures, multi-page TIFFs and short clips to disk for tests. TIFF, GIF and PNG
 * are assembled byte by byte in one buffer and written in a single call, with small helpers
 * appending integers in the byte order the format wants. WebP and the container clips go through
 * FFmpeg in a fixed order: muxer, encoder, streams, header, frames with their packets, flush,
 * trailer. The byte-built writers report failure as false, the FFmpeg ones as a reason string that
 * is empty on success.
 */
#include "AnimationFixtures.h"

#include "../media/MediaFixtures.h"

#include "media/AvDecoding.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace vellomar::previews::testing {
namespace {

// An existing file is truncated, and a short write counts as failure just as a failed open does.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Keeps the low 16 bits, low byte first: 300 becomes 0x2c, 0x01. Larger values lose their upper
// bits.
void put16le(QByteArray &out, int value)
{
    out.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
}

// The bit-reflected CRC-32 that PNG chunks carry. The table holds the remainder for each byte
// value and is built on the first call, so the main loop needs one lookup per byte. Empty input
// gives 0, as the start value and the final inversion cancel out.
quint32 crc32(const QByteArray &bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

void put32be(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// The length counts the data alone, while the checksum covers the type and the data. `type` must
// have at least four characters. A chunk without data, such as IEND, still takes 12 bytes.
void putChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    put32be(out, quint32(data.size()));
    QByteArray typed(type, 4);
    typed.append(data);
    out.append(typed);
    put32be(out, crc32(typed));
}

// Zlib data of RGBA rows, each led by filter byte 0.
QByteArray solidRgbaData(QSize size, const QColor &color)
{
    // One row is 1 + 4 × width bytes. The picture is a single colour, so the same row serves for
    // the full height.
    QByteArray row(1, '\0');
    for (int x = 0; x < size.width(); ++x)
        row.append(char(color.red())).append(char(color.green())).append(char(color.blue())).append(char(color.alpha()));
    QByteArray raw;
    for (int y = 0; y < size.height(); ++y)
        raw.append(row);
    // qCompress puts the length in 4 bytes before a plain zlib stream.
    return qCompress(raw).mid(4);
}

void put32le(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// An entry is always 12 bytes: 2 + 2 + 4 + 4. `value` is the number itself when it fits the last
// four bytes; otherwise it must be a file offset. Three SHORTs need 6 bytes, so the
// bits-per-sample entry passes an offset.
void putTiffEntry(QByteArray &out, int tag, int type, quint32 count, quint32 value)
{
    put16le(out, tag);
    put16le(out, type);
    put32le(out, count);
    // A SHORT value sits in the entry's first two bytes.
    if (type == 3 && count == 1) {
        // The value goes in front and the zero pads the entry to its full 12 bytes.
        put16le(out, int(value));
        put16le(out, 0);
    } else {
        put32le(out, value);
    }
}

} // namespace

bool writeMultiPageTiff(const QString &path, QSize size, const QList<QColor> &pages, int damagedPage)
{
    constexpr int kShort = 3;
    constexpr int kLong = 4;
    // Must equal the number of putTiffEntry calls below, because the offsets of the data behind
    // the directory are computed from it. The entries also have to stay in ascending tag order, as
    // TIFF requires.
    constexpr int kEntries = 10;
    const quint32 pixelBytes = quint32(size.width() * size.height() * 3);
    QByteArray out("II", 2);
    put16le(out, 42);
    // The first directory starts at byte 8, right after this header of 2 + 2 + 4 bytes.
    put32le(out, 8);
    for (qsizetype page = 0; page < pages.size(); ++page) {
        // This page's IFD, its bits-per-sample triple, then its pixels; the next IFD follows.
        const quint32 ifd = quint32(out.size());
        // A directory is a 2-byte count, its entries and a 4-byte link. For the first page that
        // gives ifd 8, bits 8 + 2 + 120 + 4 = 134 and pixels 140. With a 4 × 2 picture the pixels
        // take 24 bytes, so the next directory starts at 164. A link of 0 ends the chain.
        const quint32 bits = ifd + 2 + kEntries * 12 + 4;
        const quint32 pixels = bits + 6;
        const quint32 next = page + 1 < pages.size() ? pixels + pixelBytes : 0;
        // A damaged page points its strip far past the end of the file.
        const quint32 strip = page == damagedPage ? 0x7fff0000u : pixels;
        put16le(out, kEntries);
        putTiffEntry(out, 256, kLong, 1, quint32(size.width()));
        putTiffEntry(out, 257, kLong, 1, quint32(size.height()));
        putTiffEntry(out, 258, kShort, 3, bits);
        putTiffEntry(out, 259, kShort, 1, 1);
        putTiffEntry(out, 262, kShort, 1, 2);
        putTiffEntry(out, 273, kLong, 1, strip);
        putTiffEntry(out, 277, kShort, 1, 3);
        putTiffEntry(out, 278, kLong, 1, quint32(size.height()));
        putTiffEntry(out, 279, kLong, 1, pixelBytes);
        putTiffEntry(out, 284, kShort, 1, 1);
        put32le(out, next);
        for (int i = 0; i < 3; ++i)
            put16le(out, 8);
        // The pixels are written for a damaged page too, which keeps the offsets of the pages
        // after it correct.
        const QColor color = pages.at(page);
        for (quint32 i = 0; i < pixelBytes / 3; ++i)
            out.append(char(color.red())).append(char(color.green())).append(char(color.blue()));
    }
    return writeFile(path, out);
}

bool writeAnimatedGif(const QString &path, QSize size, const QList<SolidFrame> &frames)
{
    QByteArray out("GIF89a");
    put16le(out, size.width());
    put16le(out, size.height());
    // The low three bits of the flag byte are 7 and give the table size as 2^(7 + 1) = 256
    // entries, so the loop below has to write all 256 colours however few frames there are.
    out.append(char(0xf7)).append('\0').append('\0'); // global table of 256 colours
    for (int i = 0; i < 256; ++i) {
        // Table entry i holds the colour of frame i, and the unused rest is black.
        const QColor color = i < frames.size() ? frames.at(i).color : QColor(Qt::black);
        out.append(char(color.red())).append(char(color.green())).append(char(color.blue()));
    }
    for (qsizetype i = 0; i < frames.size(); ++i) {
        // The control block applies to the image that follows it, so it has to come first. Its 4
        // bytes of content are the flags, the delay and a transparent index that is not in use; a
        // zero byte closes it. `delayDenominator` plays no part here.
        out.append(char(0x21)).append(char(0xf9)).append(char(4)).append(char(0x04)); // keep the frame
        put16le(out, frames.at(i).delayNumerator);
        out.append('\0').append('\0');
        out.append(',');
        put16le(out, 0);
        put16le(out, 0);
        put16le(out, size.width());
        put16le(out, size.height());
        out.append('\0').append(char(8));
        // Every pixel holds the frame's own number, which selects its colour from the global
        // table. The 8 written just before is the LZW minimum code size, matching one-byte
        // indexes.
        out.append(media::testing::gifImageData(QByteArray(qsizetype(size.width()) * size.height(), char(i))));
    }
    out.append(';');
    return writeFile(path, out);
}

bool writeAnimatedPng(const QString &path, QSize size, const QList<SolidFrame> &frames)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    put32be(header, quint32(size.width()));
    put32be(header, quint32(size.height()));
    header.append(char(8)).append(char(6)).append('\0').append('\0').append('\0'); // 8-bit RGBA
    putChunk(out, "IHDR", header);
    QByteArray control;
    // The frame count has to be known before any picture data, because acTL must stand ahead of
    // the first IDAT.
    put32be(control, quint32(frames.size()));
    put32be(control, 0); // loop for ever
    putChunk(out, "acTL", control);
    // fcTL and fdAT chunks share this one counter, and IDAT takes no number. Three frames run fcTL
    // 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4; a gap or repeat would break the order readers
    // expect.
    quint32 sequence = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const SolidFrame &frame = frames.at(i);
        QByteArray frameControl;
        put32be(frameControl, sequence++);
        put32be(frameControl, quint32(size.width()));
        put32be(frameControl, quint32(size.height()));
        put32be(frameControl, 0);
        put32be(frameControl, 0);
        // The delay is a fraction of a second in two 16-bit big-endian halves: 10 over 100 is 0.1
        // s.
        frameControl.append(char(frame.delayNumerator >> 8)).append(char(frame.delayNumerator & 0xff));
        frameControl.append(char(frame.delayDenominator >> 8)).append(char(frame.delayDenominator & 0xff));
        frameControl.append('\0').append('\0'); // no disposal, replace the area
        putChunk(out, "fcTL", frameControl);
        const QByteArray data = solidRgbaData(size, frame.color);
        if (i == 0) {
            putChunk(out, "IDAT", data);
        } else {
            // Frames after the first carry the same kind of zlib data as IDAT, led by the sequence
            // number.
            QByteArray frameData;
            put32be(frameData, sequence++);
            frameData.append(data);
            putChunk(out, "fdAT", frameData);
        }
    }
    putChunk(out, "IEND", {});
    return writeFile(path, out);
}

QString writeAnimatedWebp(const QString &path, QSize size, const QList<SolidFrame> &frames)
{
    const QByteArray fileName = QFile::encodeName(path);
    AVFormatContext *rawOutput = nullptr;
    if (avformat_alloc_output_context2(&rawOutput, nullptr, "webp", fileName.constData()) < 0 || !rawOutput)
        return QStringLiteral("no webp muxer");
    // Owning the context here lets every early return below clean up. `pb` stays null until
    // avio_open succeeds, so the file is closed only if it was opened.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> output(rawOutput, [](AVFormatContext *c) {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    });
    const AVCodec *codec = avcodec_find_encoder_by_name("libwebp_anim");
    if (!codec)
        return QStringLiteral("no libwebp_anim encoder");
    const media::AvDecoder encoder(avcodec_alloc_context3(codec));
    encoder->width = size.width();
    encoder->height = size.height();
    // RGB32 is a native-endian 32-bit ARGB pixel, the same layout as QRgb, which is why the rows
    // below can be filled with rgba() values directly.
    encoder->pix_fmt = AV_PIX_FMT_RGB32;
    // One tick is a millisecond, so the delays can be added to the timestamps unchanged.
    encoder->time_base = AVRational{1, 1000};
    av_opt_set(encoder->priv_data, "lossless", "1", 0);
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0)
        return QStringLiteral("encoder does not open");
    AVStream *stream = avformat_new_stream(output.get(), nullptr);
    // Copied after the encoder is open, since opening can fill in fields that the muxer needs.
    avcodec_parameters_from_context(stream->codecpar, encoder.get());
    stream->time_base = encoder->time_base;
    if (avio_open(&output->pb, fileName.constData(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(output.get(), nullptr) < 0)
        return QStringLiteral("cannot write the header");

    const media::AvPacket packet(av_packet_alloc());
    // Takes every packet the encoder has ready; the loop ends both when it wants more input and
    // when it is fully flushed. Timestamps are rescaled because writing the header may have
    // changed the stream's time base. The interleaved write takes over the packet's contents and
    // leaves it blank, so one packet serves throughout.
    const auto drain = [&]() {
        while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(output.get(), packet.get());
        }
    };
    int64_t pts = 0;
    for (const SolidFrame &solid : frames) {
        // A new frame for each picture, because the encoder may keep a reference to the buffer
        // after the send.
        const media::AvFrame frame(av_frame_alloc());
        frame->format = AV_PIX_FMT_RGB32;
        frame->width = size.width();
        frame->height = size.height();
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return QStringLiteral("no frame buffer");
        for (int y = 0; y < size.height(); ++y) {
            // Rows are found through linesize, which may be larger than width × 4 because of
            // alignment.
            auto *row = reinterpret_cast<QRgb *>(frame->data[0] + y * frame->linesize[0]);
            std::fill(row, row + size.width(), solid.color.rgba());
        }
        // A frame starts where the delays before it end: delays of 100, 200 and 50 give starts of
        // 0, 100 and 300.
        frame->pts = pts;
        pts += solid.delayNumerator;
        if (avcodec_send_frame(encoder.get(), frame.get()) < 0)
            return QStringLiteral("frame refused");
        drain();
    }
    // A null frame tells the encoder that the input is over. What it held back has to be drained
    // before the trailer is written.
    avcodec_send_frame(encoder.get(), nullptr);
    drain();
    if (av_write_trailer(output.get()) < 0)
        return QStringLiteral("cannot write the trailer");
    return {};
}

QString writeContainerClip(const QString &path, QSize size, double seconds, bool withSound)
{
    constexpr int kRate = 25;
    constexpr int kSampleRate = 44100;
    // The encoders report every clip they write.
    av_log_set_level(AV_LOG_ERROR);
    const QByteArray fileName = QFile::encodeName(path);
    AVFormatContext *rawOutput = nullptr;
    if (avformat_alloc_output_context2(&rawOutput, nullptr, nullptr, fileName.constData()) < 0 || !rawOutput)
        return QStringLiteral("no muxer for the name");
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> output(rawOutput, [](AVFormatContext *c) {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    });
    const AVCodecID videoCodec = output->oformat->video_codec;
    // H.264 asks for libx264 by name because the preset set further down is an option of that
    // encoder.
    const AVCodec *codec = videoCodec == AV_CODEC_ID_H264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(videoCodec);
    if (!codec)
        return QStringLiteral("no %1 encoder").arg(QString::fromLatin1(avcodec_get_name(videoCodec)));
    const media::AvDecoder encoder(avcodec_alloc_context3(codec));
    encoder->width = size.width();
    encoder->height = size.height();
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{1, kRate};
    encoder->framerate = AVRational{kRate, 1};
    encoder->gop_size = kRate;
    encoder->bit_rate = 400'000;
    // Some containers, MP4 among them, keep the codec headers in the file header instead of the
    // stream. The encoder has to know this before it is opened.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (videoCodec == AV_CODEC_ID_H264)
        av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
    if (videoCodec == AV_CODEC_ID_VP8 || videoCodec == AV_CODEC_ID_VP9) {
        av_opt_set(encoder->priv_data, "deadline", "realtime", 0);
        av_opt_set_int(encoder->priv_data, "cpu-used", 8, 0);
    }
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0)
        return QStringLiteral("the %1 encoder does not open").arg(QString::fromLatin1(codec->name));
    AVStream *video = avformat_new_stream(output.get(), nullptr);
    avcodec_parameters_from_context(video->codecpar, encoder.get());
    video->time_base = encoder->time_base;

    // Stays empty without sound, and the later steps test it to decide whether there is a sound
    // track to feed and flush.
    std::optional<media::AvDecoder> soundEncoder;
    AVStream *audio = nullptr;
    if (withSound) {
        const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        // Only a definite yes passes: the query can also answer no, or a negative value when the
        // container's support is unknown.
        if (!aac || avformat_query_codec(output->oformat, AV_CODEC_ID_AAC, FF_COMPLIANCE_NORMAL) != 1)
            return QStringLiteral("no AAC sound in this container");
        soundEncoder.emplace(avcodec_alloc_context3(aac));
        AVCodecContext *sound = soundEncoder->get();
        sound->sample_fmt = AV_SAMPLE_FMT_FLTP;
        sound->sample_rate = kSampleRate;
        av_channel_layout_default(&sound->ch_layout, 2);
        sound->bit_rate = 128'000;
        sound->time_base = AVRational{1, kSampleRate};
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(sound, aac, nullptr) < 0)
            return QStringLiteral("the AAC encoder does not open");
        // Both streams have to exist before the header is written, as the header describes them.
        audio = avformat_new_stream(output.get(), nullptr);
        avcodec_parameters_from_context(audio->codecpar, sound);
        audio->time_base = sound->time_base;
    }
    if (avio_open(&output->pb, fileName.constData(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(output.get(), nullptr) < 0)
        return QStringLiteral("cannot write the header");

    const media::AvPacket packet(av_packet_alloc());
    const auto drain = [&](AVCodecContext *from, AVStream *to) {
        while (avcodec_receive_packet(from, packet.get()) == 0) {
            av_packet_rescale_ts(packet.get(), from->time_base, to->time_base);
            packet->stream_index = to->index;
            av_interleaved_write_frame(output.get(), packet.get());
        }
    };
    const media::AvFrame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return QStringLiteral("no frame buffer");
    int64_t soundPts = 0;
    // Fractions of a frame are cut off, so 0.5 s gives 12 frames, and a length of zero still gives
    // one.
    const int frames = std::max(1, static_cast<int>(seconds * kRate));
    for (int i = 0; i < frames; ++i) {
        // One frame is reused for the whole clip. If the encoder still refers to its buffer, this
        // gives the frame a buffer of its own, so the writes below cannot alter a picture already
        // sent.
        av_frame_make_writable(frame.get());
        for (int y = 0; y < size.height(); ++y) {
            uint8_t *line = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
            // 235 and 16 are white and black luma in limited-range YUV.
            for (int x = 0; x < size.width(); ++x)
                line[x] = x < size.width() / 2 ? 235 : 16;
        }
        // The two chroma planes have half the width and height in 4:2:0, and 128 is neutral, so
        // the picture has no tint.
        for (int plane = 1; plane <= 2; ++plane)
            for (int y = 0; y < size.height() / 2; ++y)
                std::fill_n(frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane], size.width() / 2, 128);
        frame->pts = i;
        if (avcodec_send_frame(encoder.get(), frame.get()) < 0)
            return QStringLiteral("frame refused");
        drain(encoder.get(), video);
        if (soundEncoder) {
            // By the end of picture i the sound must reach (i + 1) × 1764 samples. With frames of
            // 1024 samples, picture 0 sends two and reaches 2048, and picture 3 needs just one,
            // from 6144 to 7168.
            AVCodecContext *sound = soundEncoder->get();
            // As many whole AAC frames as keep the sound up with the picture.
            while (soundPts < static_cast<int64_t>(i + 1) * kSampleRate / kRate) {
                const media::AvFrame samples(av_frame_alloc());
                samples->format = sound->sample_fmt;
                samples->sample_rate = kSampleRate;
                // The encoder sets its frame size when it is opened. Format, sample count and
                // channel layout must all be in place before the buffer is allocated.
                samples->nb_samples = sound->frame_size;
                av_channel_layout_copy(&samples->ch_layout, &sound->ch_layout);
                if (av_frame_get_buffer(samples.get(), 0) < 0)
                    return QStringLiteral("no sound buffer");
                for (int channel = 0; channel < 2; ++channel) {
                    auto *values = reinterpret_cast<float *>(samples->data[channel]);
                    // Planar float keeps one plane per channel. Counting from soundPts carries the
                    // 440 Hz sine across frame borders without a jump.
                    for (int s = 0; s < sound->frame_size; ++s)
                        values[s] = 0.2F * static_cast<float>(std::sin(2 * M_PI * 440 * double(soundPts + s) / kSampleRate));
                }
                samples->pts = soundPts;
                soundPts += sound->frame_size;
                if (avcodec_send_frame(sound, samples.get()) < 0)
                    return QStringLiteral("sound refused");
                drain(sound, audio);
            }
        }
    }
    // Both encoders may still hold packets, so picture and sound are flushed before the trailer
    // closes the file.
    avcodec_send_frame(encoder.get(), nullptr);
    drain(encoder.get(), video);
    if (soundEncoder) {
        avcodec_send_frame(soundEncoder->get(), nullptr);
        drain(soundEncoder->get(), audio);
    }
    if (av_write_trailer(output.get()) < 0)
        return QStringLiteral("cannot write the trailer");
    return {};
}

} // namespace vellomar::previews::testing
