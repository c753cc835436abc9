// The Quarantine screen opened for the first time with a video focused: the detail pane's
// inline player loads the media backend, prepares the file and shows its first frame. Each
// run has a fresh home, so GStreamer also builds its plugin registry: the first showing after
// an installation or an upgrade.
#include "StallsBenchCases.h"
#include "StallsBenchData.h"
#include "StallsBenchFlow.h"

#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "media/AvDecoding.h"
#include "previews/FirstFramePoster.h"
#include "previews/InlineMediaPreview.h"
#include "previews/MediaPlayerModel.h"
#include "quarantine/QuarantineView.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace vellomar::bench::stalls {
namespace {

using namespace flow;

// A 5-second 1920 × 1080 H.264 clip at 30 frames a second with stereo sound, in QuickTime, as a
// phone or camera writes one. False on failure.
bool writeClip(const QString &path)
{
    constexpr int kWidth = 1920, kHeight = 1080, kRate = 30, kSeconds = 5, kSampleRate = 48000;
    const QByteArray fileName = QFile::encodeName(path);
    AVFormatContext *output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "mov", fileName.constData()) < 0)
        return false;
    std::unique_ptr<AVFormatContext, decltype(&avformat_free_context)> outputGuard(output, avformat_free_context);
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr)
        return false;
    media::AvDecoder encoder(avcodec_alloc_context3(codec));
    encoder->width = kWidth;
    encoder->height = kHeight;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{1, kRate};
    encoder->framerate = AVRational{kRate, 1};
    encoder->bit_rate = 12'000'000;
    encoder->gop_size = kRate;
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0)
        return false;
    AVStream *video = avformat_new_stream(output, nullptr);
    avcodec_parameters_from_context(video->codecpar, encoder.get());
    video->time_base = encoder->time_base;
    AVStream *audio = avformat_new_stream(output, nullptr);
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    audio->codecpar->sample_rate = kSampleRate;
    av_channel_layout_default(&audio->codecpar->ch_layout, 2);
    audio->codecpar->bits_per_coded_sample = 16;
    audio->codecpar->block_align = 4;
    audio->time_base = AVRational{1, kSampleRate};
    if (avio_open(&output->pb, fileName.constData(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(output, nullptr) < 0)
        return false;

    media::AvFrame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    av_frame_get_buffer(frame.get(), 0);
    media::AvPacket packet(av_packet_alloc());
    const auto drain = [&](AVFrame *input) {
        avcodec_send_frame(encoder.get(), input);
        while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
            av_packet_rescale_ts(packet.get(), encoder->time_base, video->time_base);
            packet->stream_index = video->index;
            av_interleaved_write_frame(output, packet.get());
        }
    };
    const int samplesPerFrame = kSampleRate / kRate;
    for (int i = 0; i < kRate * kSeconds; ++i) {
        av_frame_make_writable(frame.get());
        // A bright panning pattern: its first frame is far from black.
        for (int y = 0; y < kHeight; ++y) {
            uint8_t *line = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
            for (int x = 0; x < kWidth; ++x)
                line[x] = static_cast<uint8_t>(150 + 60 * std::sin((x + 8 * i) / 90.0) * std::cos(y / 70.0));
        }
        for (int plane = 1; plane <= 2; ++plane)
            for (int y = 0; y < kHeight / 2; ++y) {
                uint8_t *line = frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane];
                for (int x = 0; x < kWidth / 2; ++x)
                    line[x] = static_cast<uint8_t>(plane == 1 ? 100 + (x + 4 * i) % 20 : 150 - y % 16);
            }
        frame->pts = i;
        drain(frame.get());
        media::AvPacket sound(av_packet_alloc());
        av_new_packet(sound.get(), samplesPerFrame * 4);
        auto *samples = reinterpret_cast<int16_t *>(sound->data);
        for (int s = 0; s < samplesPerFrame; ++s) {
            const double t = double(i * samplesPerFrame + s) / kSampleRate;
            samples[2 * s] = samples[2 * s + 1] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 440 * t));
        }
        sound->stream_index = audio->index;
        sound->pts = sound->dts = int64_t(i) * samplesPerFrame;
        sound->duration = samplesPerFrame;
        av_packet_rescale_ts(sound.get(), AVRational{1, kSampleRate}, audio->time_base);
        av_interleaved_write_frame(output, sound.get());
    }
    drain(nullptr);
    return av_write_trailer(output) == 0 && avio_closep(&output->pb) == 0;
}

} // namespace

CaseOutcome quarantineVideoFirstShown(CaseContext &context)
{
    constexpr int kRecords = 2000;
    QString storeHome;
    QString manifestPath;
    {
        const core::QuarantineStore probe;
        storeHome = probe.homePath();
        manifestPath = probe.manifestPath();
    }
    QList<core::QuarantineRecord> records
        = writeQuarantine(storeHome, manifestPath, context.home + QStringLiteral("/Pictures"), kRecords);
    if (records.isEmpty())
        return failed(QStringLiteral("could not write the Quarantine"));
    // The newest record, the one the screen focuses first, is a video.
    core::QuarantineRecord &video = records.last();
    video.fileName = QStringLiteral("Holiday.mov");
    video.originalPath = QFileInfo(video.originalPath).path() + QStringLiteral("/Holiday.mov");
    QFile::remove(video.quarantinePath);
    video.quarantinePath = storeHome + QLatin1Char('/') + core::QuarantineStore::defaultStoreName(video.id, video.fileName);
    video.kindRaw = QStringLiteral("video");
    if (!writeClip(video.quarantinePath))
        return failed(QStringLiteral("could not write the video (needs libx264)"));
    video.byteSize = QFileInfo(video.quarantinePath).size();
    if (!core::QuarantineManifest::write(records, manifestPath).ok())
        return failed(QStringLiteral("could not write the manifest"));
    auto state = startState();
    if (!state || state->quarantine().size() != kRecords)
        return failed(QStringLiteral("the state did not load the Quarantine"));
    Window window(*state);

    Measurement measurement(context.application);
    const auto player = [&window]() -> previews::InlineMediaPreview * {
        auto *preview = window.content.findChild<previews::InlineMediaPreview *>(QStringLiteral("quarantineDetailPreview"));
        return preview && preview->isVisible() ? preview : nullptr;
    };
    const auto firstFrameShown = [&player] {
        const auto *poster = player() ? player()->findChild<previews::FirstFramePoster *>() : nullptr;
        return poster && poster->isVisible() && !poster->frame().isNull();
    };
    const bool done = serveUntil([&] { state->setSelectedSection(app::AppSection::quarantine); },
                                 [&] { return player() && player()->model().player() && firstFrameShown(); }, kLongWaitMs);
    // What the first showing starts (thumbnails, the player's first frame) is measured too.
    serveFor(1500);
    CaseOutcome outcome = measurement.finish(done);
    const auto *screen = window.screen<quarantine::QuarantineView>();
    const std::optional<core::QuarantineRecord> focused = screen ? screen->focusedRecord() : std::nullopt;
    outcome.detail = QStringLiteral("%1 records; focused %2; player %3; first frame %4")
                         .arg(kRecords)
                         .arg(focused ? focused->fileName : QStringLiteral("nothing"))
                         .arg(player() && player()->model().player() ? QStringLiteral("ready") : QStringLiteral("not made"))
                         .arg(firstFrameShown() ? QStringLiteral("shown") : QStringLiteral("not shown"));
    return outcome;
}

} // namespace vellomar::bench::stalls
