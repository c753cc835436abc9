/*
 * Generates camera-like JPEGs and an H.264 clip with a steady tone, computing every pixel from an
 * index or seed so that repeated runs get the same pictures. Photos are drawn in memory, saved,
 * then reopened to receive their Exif tags. The clip is built frame by frame: each picture goes
 * through the encoder, and its packets join a matching slice of raw sound in the interleaving
 * muxer. Both kinds draw their grain from one small generator, whose results depend on pixels
 * being visited in a fixed order.
 */
#include "CompressBenchFixtures.h"

#include "media/AvDecoding.h"
#include "media/ExifReader.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstdio>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace vellomar::bench {
namespace {

// A small linear congruential generator: fast, and the same pictures on every machine.
struct Noise {
    uint32_t state;
    int next(int amplitude)
    {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte, since the low bits of such a generator repeat in short cycles. With
        // amplitude 2 a byte of 203 gives 203 % 5 = 3, less 2 is 1; results run from -2 to 2.
        return static_cast<int>((state >> 24) % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
    }
};

// Without this, a sum of 260 would wrap to 4 when cast to a byte and leave a dark speck in a
// bright area.
int clamp8(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

// Sky, a horizon, soft shapes and sensor grain: smooth regions and fine texture as in a photo.
QImage photoLike(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB888);
    // The unsigned product wraps and spreads neighbouring seeds far apart, so consecutive photos
    // do not start with similar grain.
    Noise noise{static_cast<uint32_t>(seed) * 2654435761u};
    // Lies between 35% and 55% of the height: rows 1050 to 1650 of 3000.
    const double horizon = height * (0.45 + 0.1 * std::sin(seed));
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double wave = 20 * std::sin((x + seed * 97) / 180.0) * std::cos(y / 140.0);
            int r, g, b;
            if (y < horizon + wave) {
                // Integer gradients over the full height. Row 1500 of 3000 gives 130, 170, 200.
                r = 90 + y * 80 / height;
                g = 140 + y * 60 / height;
                b = 220 - y * 40 / height;
            } else {
                r = 70 + static_cast<int>(40 * std::sin(x / 37.0 + seed));
                g = 110 + static_cast<int>(30 * std::cos(y / 23.0));
                // At 4000 × 3000 the product stays below 12 million, well within int.
                b = 50 + (x * y / 7919 + seed) % 40;
            }
            // One value for all three channels varies the brightness, not the tint.
            const int grain = noise.next(2);
            line[3 * x] = static_cast<uchar>(clamp8(r + grain));
            line[3 * x + 1] = static_cast<uchar>(clamp8(g + grain));
            line[3 * x + 2] = static_cast<uchar>(clamp8(b + grain));
        }
    }
    return image;
}

bool addCameraExif(const QString &path, int index)
{
    media::ensureExiv2Initialised();
    // Exiv2 reports errors by throwing; any of them becomes false, so one bad file does not end
    // the loop over the photos.
    try {
        auto image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()));
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Vellomar Bench";
        exif["Exif.Image.Model"] = "Camera 12";
        exif["Exif.Image.Orientation"] = uint16_t(1);
        exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 12:00:00";
        exif["Exif.Photo.ExposureTime"] = "1/250";
        exif["Exif.Photo.FNumber"] = "28/10";
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(100 + index);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        exif["Exif.GPSInfo.GPSLatitude"] = "52/1 22/1 0/1";
        image->setExifData(exif);
        // setExifData changes only the object in memory; this call puts the tags into the file.
        image->writeMetadata();
        return true;
    } catch (...) {
        return false;
    }
}


} // namespace

QStringList writeBenchPhotos(const QString &folder, int count)
{
    QStringList paths;
    for (int i = 1; i <= count; ++i) {
        const QString path = folder + QStringLiteral("/photo-%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        // Added before the checks, so kept photos are in the returned list too.
        paths.append(path);
        if (QFile::exists(path))
            continue;
        QImageWriter writer(path, "jpeg");
        writer.setQuality(92);
        // The tags are tried only once the picture has been written.
        if (!writer.write(photoLike(4000, 3000, i)) || !addCameraExif(path, i))
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    }
    return paths;
}

bool writeBenchClip(const QString &path)
{
    return writeClip(path, ClipShape{});
}

bool writeClip(const QString &path, const ClipShape &shape)
{
    const int kWidth = shape.width, kHeight = shape.height, kRate = shape.rate, kSeconds = shape.seconds;
    constexpr int kSampleRate = 48000;
    const int seed = shape.seed;
    // Seed 0 is the benchmark's 4K clip as it always was.
    const double xWave = 90.0 + (seed * 37) % 61;
    // Seed 0 gives 90 and 70, seed 2 gives 103 and 82, so the pattern's scale changes with the
    // seed.
    const double yWave = 70.0 + (seed * 53) % 47;
    const QByteArray fileName = QFile::encodeName(path);
    AVFormatContext *output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "mov", fileName.constData()) < 0)
        return false;
    // Frees the context on every return from here on.
    std::unique_ptr<AVFormatContext, decltype(&avformat_free_context)> outputGuard(output, avformat_free_context);
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        std::fprintf(stderr, "no libx264 encoder\n");
        return false;
    }
    vellomar::media::AvDecoder encoder(avcodec_alloc_context3(codec));
    encoder->width = kWidth;
    encoder->height = kHeight;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per frame, so a frame's timestamp is simply its number.
    encoder->time_base = AVRational{1, kRate};
    encoder->framerate = AVRational{kRate, 1};
    encoder->bit_rate = shape.bitRate;
    encoder->rc_max_rate = shape.bitRate;
    // Two seconds' worth of data at the peak rate, which equals the average, to hold the clip near
    // the wanted bit rate.
    encoder->rc_buffer_size = 2 * shape.bitRate;
    encoder->gop_size = kRate;
    // Puts the codec's parameter sets in the stream header, where QuickTime keeps them. It must be
    // set before the encoder opens, and the parameters copied to the stream after.
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0)
        return false;
    AVStream *video = avformat_new_stream(output, nullptr);
    avcodec_parameters_from_context(video->codecpar, encoder.get());
    video->time_base = encoder->time_base;
    AVStream *audio = avformat_new_stream(output, nullptr);
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    // Raw PCM needs no encoder: two channels of 16 bits make the 4 bytes of block_align.
    audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    audio->codecpar->sample_rate = kSampleRate;
    av_channel_layout_default(&audio->codecpar->ch_layout, 2);
    audio->codecpar->bits_per_coded_sample = 16;
    audio->codecpar->block_align = 4;
    audio->time_base = AVRational{1, kSampleRate};
    if (avio_open(&output->pb, fileName.constData(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(output, nullptr) < 0)
        return false;

    vellomar::media::AvFrame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    av_frame_get_buffer(frame.get(), 0);
    vellomar::media::AvPacket packet(av_packet_alloc());
    // One frame in may give no packet or several, because the encoder holds frames back. A null
    // frame makes it release the rest.
    const auto drain = [&](AVFrame *input) {
        avcodec_send_frame(encoder.get(), input);
        while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
            // The muxer may choose another time base when it writes the header. With 1/15360,
            // frame 30 at 30 per second moves from 30 to 15360.
            av_packet_rescale_ts(packet.get(), encoder->time_base, video->time_base);
            packet->stream_index = video->index;
            av_interleaved_write_frame(output, packet.get());
        }
    };
    Noise noise{12345u + static_cast<uint32_t>(seed)};
    // At 30 frames per second this is 1600. Sound and picture stay in step when the rate divides
    // 48,000.
    const int samplesPerFrame = kSampleRate / kRate;
    for (int i = 0; i < kRate * kSeconds; ++i) {
        // The encoder may still refer to the last picture's buffer; drawing into it would alter a
        // frame not yet coded.
        av_frame_make_writable(frame.get());
        // A panning landscape with grain, so every frame has new detail to code.
        for (int y = 0; y < kHeight; ++y) {
            uint8_t *line = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
            for (int x = 0; x < kWidth; ++x)
                line[x] = static_cast<uint8_t>(
                    clamp8(110 + static_cast<int>(60 * std::sin((x + 8 * i) / xWave) * std::cos(y / yWave)) + noise.next(10)));
        }
        for (int plane = 1; plane <= 2; ++plane)
            for (int y = 0; y < kHeight / 2; ++y) {
                // Rows are reached by linesize, which can exceed the visible width because of
                // padding.
                uint8_t *line = frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane];
                for (int x = 0; x < kWidth / 2; ++x)
                    line[x] = static_cast<uint8_t>(plane == 1 ? 118 + (x + 4 * i + 5 * seed) % 20 : 136 - (y + seed) % 16);
            }
        frame->pts = i;
        drain(frame.get());
        vellomar::media::AvPacket sound(av_packet_alloc());
        av_new_packet(sound.get(), samplesPerFrame * 4);
        auto *samples = reinterpret_cast<int16_t *>(sound->data);
        for (int s = 0; s < samplesPerFrame; ++s) {
            // Time runs on from the clip's start, so the tone has no click between slices.
            const double t = double(i * samplesPerFrame + s) / kSampleRate;
            samples[2 * s] = samples[2 * s + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
        }
        sound->pts = sound->dts = int64_t(i) * samplesPerFrame;
        sound->duration = samplesPerFrame;
        sound->stream_index = audio->index;
        av_interleaved_write_frame(output, sound.get());
    }
    // Has to come before the trailer, or the frames still held by the encoder would be missing
    // from the clip.
    drain(nullptr);
    av_write_trailer(output);
    avio_closep(&output->pb);
    return true;
}

} // namespace vellomar::bench
