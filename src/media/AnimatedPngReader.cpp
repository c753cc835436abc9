#include "media/AnimatedPngReader.h"

#include "media/AvDecoding.h"
#include "media/AvInput.h"

#include <QFile>
#include <QtEndian>

namespace vellomar::media {
namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
// Chunks before the image data are few and small; a file that wanders further is no APNG.
constexpr int kMaxChunksBeforeImage = 64;

// Packets without a frame; a damaged stream stops here instead of running on.
constexpr int kMaxFruitlessPackets = 200;

// Calls `visit` with the type and data of each chunk of a PNG file (data only for the types
// in `wanted`) until it returns false, the file ends or a chunk is damaged. False when the
// file is no PNG.
bool walkPngChunks(const QString &path, const QList<QByteArray> &wanted,
                   const std::function<bool(const QByteArray &, const QByteArray &)> &visit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.read(8) != QByteArray(kPngSignature, 8))
        return false;
    for (;;) {
        const QByteArray header = file.read(8);
        if (header.size() != 8)
            return true;
        const quint32 length = qFromBigEndian<quint32>(header.constData());
        const QByteArray type = header.mid(4, 4);
        QByteArray data;
        if (wanted.contains(type)) {
            data = file.read(qMin<qint64>(length, 64));
            if (!file.seek(file.pos() + qint64(length) - data.size()))
                return true;
        } else if (!file.seek(file.pos() + qint64(length))) {
            return true;
        }
        if (!visit(type, data) || type == "IEND" || !file.seek(file.pos() + 4))
            return true;
    }
}

// The delay of every frame control chunk in order, in seconds (0 where none is given).
QList<double> animatedPngFrameDelays(const QString &path)
{
    QList<double> delays;
    walkPngChunks(path, {QByteArrayLiteral("fcTL")}, [&delays](const QByteArray &type, const QByteArray &data) {
        if (type == "fcTL" && data.size() >= 26) {
            const quint16 numerator = qFromBigEndian<quint16>(data.constData() + 20);
            quint16 denominator = qFromBigEndian<quint16>(data.constData() + 22);
            // A denominator of 0 means hundredths of a second.
            if (denominator == 0)
                denominator = 100;
            delays.append(double(numerator) / denominator);
        }
        return true;
    });
    return delays;
}

} // namespace

bool isAnimatedPng(const QString &path)
{
    bool animated = false;
    int chunks = 0;
    walkPngChunks(path, {}, [&animated, &chunks](const QByteArray &type, const QByteArray &) {
        if (type == "acTL")
            animated = true;
        return !animated && type != "IDAT" && ++chunks < kMaxChunksBeforeImage;
    });
    return animated;
}

int readAnimatedPngFrames(const QString &path, const std::function<bool(const QImage &, double)> &sink)
{
    if (!isAnimatedPng(path))
        return 0;
    const AvInput input = openAvInput(path);
    if (!input || input->nb_streams < 1 || input->streams[0]->codecpar->codec_id != AV_CODEC_ID_APNG)
        return 0;
    AVStream *stream = input->streams[0];
    const AvDecoder decoder = openStreamDecoder(stream);
    const AvFrame frame(av_frame_alloc());
    const AvPacket packet(av_packet_alloc());
    if (!decoder || !frame || !packet)
        return 0;
    // FFmpeg's demuxer replaces a zero delay by its own frame rate; the file's delays are read
    // from the frame control chunks instead.
    const QList<double> delays = animatedPngFrameDelays(path);

    int handed = 0;
    qsizetype decoded = 0;
    int fruitless = 0;
    bool draining = false;
    while (fruitless < kMaxFruitlessPackets) {
        if (!draining) {
            if (av_read_frame(input.get(), packet.get()) < 0) {
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                const bool ours = packet->stream_index == 0;
                if (ours)
                    avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
                if (!ours)
                    continue;
            }
        }
        bool gotFrame = false;
        for (;;) {
            const int result = avcodec_receive_frame(decoder.get(), frame.get());
            if (result < 0) {
                if (result != AVERROR(EAGAIN))
                    return handed; // end of stream, or too damaged to go on
                break;
            }
            gotFrame = true;
            const double delay = decoded < delays.size() ? delays.at(decoded) : 0;
            ++decoded;
            const QImage image = avFrameToImage(*frame, 0, true);
            av_frame_unref(frame.get());
            if (image.isNull())
                continue;
            ++handed;
            if (!sink(image, delay))
                return handed;
        }
        if (draining && !gotFrame)
            break;
        fruitless = gotFrame ? 0 : fruitless + 1;
    }
    return handed;
}

} // namespace vellomar::media
