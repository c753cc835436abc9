/*
 * Runs the video exporter on movies made in a temporary folder and reads each result back from
 * disk. The first test checks the pure rules for output names, target sizes and the already-small
 * decision, with no file involved. The others write an original, pass it to exportVideo with a
 * preset and a cancel flag, then either probe the new file or compare the returned failure. An
 * empty result from exportVideo means success. The helpers look at what the probe does not report:
 * box order, major brand and codec tag.
 */
#include "ClipWriter.h"
#include "CompressTestSupport.h"

#include "compress/VideoExporter.h"
#include "media/AvInput.h"
#include "media/VideoProbe.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace vellomar::compress;
using namespace vellomar::compress::testing;
namespace fixtures = vellomar::media::testing;
using P = VideoCompressionPreset;

namespace {

// A cancel flag that stays down, shared by the exports that are meant to run to their own end.
const std::atomic<bool> kNotCancelled{false};

// The order of the top-level boxes of an MPEG-4/QuickTime file.
QList<QByteArray> topLevelBoxes(const QString &path)
{
    const QByteArray bytes = readAll(path);
    QList<QByteArray> boxes;
    qsizetype offset = 0;
    // Each box opens with a 32-bit big-endian size and a four-byte type, so fewer than 8 bytes
    // left cannot hold another header. The size counts the header too, which is why adding it to
    // the offset lands on the next box.
    while (offset + 8 <= bytes.size()) {
        quint64 size = qFromBigEndian<quint32>(bytes.constData() + offset);
        // A size of 1 means that the real size is a 64-bit number after the type. Large media
        // boxes may use this form, and stepping on by 1 would lose the place.
        if (size == 1 && offset + 16 <= bytes.size())
            size = qFromBigEndian<quint64>(bytes.constData() + offset + 8);
        boxes.append(bytes.mid(offset + 4, 4));
        // A size below 8 cannot cover its own header, and 0 stands for a box that runs to the end
        // of the file. The type is already in the list, and going on with 0 would loop for ever.
        if (size < 8)
            break;
        offset += static_cast<qsizetype>(size);
    }
    return boxes;
}

QString majorBrand(const QString &path)
{
    const vellomar::media::AvInput input = vellomar::media::openAvInput(path);
    const AVDictionaryEntry *entry = input ? av_dict_get(input->metadata, "major_brand", nullptr, 0) : nullptr;
    // Brands are four characters padded with spaces, so QuickTime's "qt  " is compared as "qt". A
    // file that does not open, or that has no brand, gives an empty string.
    return entry ? QString::fromLatin1(entry->value).trimmed() : QString();
}

// Gives 0 when the file does not open or has no video stream, which no real tag equals.
uint32_t videoCodecTag(const QString &path)
{
    const vellomar::media::AvInput input = vellomar::media::openAvInput(path);
    const int index = input ? vellomar::media::firstVideoStreamIndex(input.get()) : -1;
    return index < 0 ? 0 : input->streams[index]->codecpar->codec_tag;
}

} // namespace

TEST(VideoExport, NamesSizesAndTheAlreadySmallTest)
{
    // A QuickTime or M4V name keeps its extension in lower case; another extension, or none,
    // becomes mp4.
    const struct {
        const char *original;
        const char *name;
    } names[] = {{"/v/Trip.MOV", "Trip.mov"}, {"/v/a.m4v", "a.m4v"}, {"/v/b.avi", "b.mp4"}, {"/v/c", "c.mp4"}};
    for (const auto &test : names)
        EXPECT_EQ(videoOutputName(QString::fromLatin1(test.original)), QString::fromLatin1(test.name)) << test.original;

    // The last case is worked by height: 540 / 601 of 1001 is about 899.4, and the even number
    // below is 898. Width is no limit there, since 1001 would only have to shrink to 960.
    const struct {
        QSize stored;
        P preset;
        QSize expected;
    } sizes[] = {
        {{3840, 2160}, P::p720, {1280, 720}},
        {{3840, 2160}, P::p480, {960, 540}},
        // A portrait picture is fitted into the portrait box, not squeezed into the landscape one.
        {{1080, 1920}, P::p720, {720, 1280}},
        // Never scaled up.
        {{640, 360}, P::p1080, {640, 360}},
        // Odd results are made even.
        {{1001, 601}, P::p480, {898, 540}},
    };
    for (const auto &test : sizes)
        EXPECT_EQ(scaledVideoSize(test.stored, test.preset), test.expected);

    // Both the picture and its bit rate must be low enough: 1920 x 1080 counts as small for 1080p
    // at 10 Mbit/s but not at 20. An unknown size of 0 x 0 is not taken as small, however low the
    // rate.
    const struct {
        QSize display;
        qint64 rate;
        P preset;
        bool small;
    } rates[] = {
        {{1920, 1080}, 10'000'000, P::p1080, true},
        {{1920, 1080}, 20'000'000, P::p1080, false},
        {{1080, 1920}, 10'000'000, P::p1080, true}, // portrait: the long edge is the height
        {{1920, 1080}, 10'000'000, P::p720, false},
        {{1280, 720}, 14'999'999, P::p720, true},
        {{0, 0}, 1'000, P::p480, false},
    };
    for (const auto &test : rates)
        EXPECT_EQ(isAlreadyThatSmall(test.display, test.rate, test.preset), test.small);
}

TEST(VideoExport, H264At480pKeepsTurnSoundAndIdentifierWithTheIndexFirst)
{
    auto folder = makeFolder();
    fixtures::MovieSpec spec;
    spec.width = 1280;
    spec.height = 720;
    spec.frames = 12;
    // The turn is kept as metadata, not drawn into the pixels: the stored picture stays landscape
    // at 960 x 540 while the displayed one is 540 x 960.
    spec.rotationClockwise = 90;
    spec.contentIdentifier = QStringLiteral("0A1B2C3D-AAAA-BBBB-CCCC-DDDDEEEEFFFF");
    spec.withAudio = true;
    const QString original = folder->filePath(QStringLiteral("Clip.MOV"));
    ASSERT_EQ(fixtures::writeMovie(original, spec), QString());
    const QString output = folder->filePath(videoOutputName(original));
    ASSERT_EQ(output, folder->filePath(QStringLiteral("Clip.mov")));

    ASSERT_EQ(exportVideo(original, output, P::p480, kNotCancelled, {}), std::nullopt);
    const auto before = vellomar::media::probeVideo(original);
    const auto probe = vellomar::media::probeVideo(output);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(probe->storedSize, QSize(960, 540));
    EXPECT_EQ(probe->rotationDegrees, before->rotationDegrees);
    EXPECT_EQ(probe->displaySize(), QSize(540, 960));
    EXPECT_EQ(probe->audioCodec, QStringLiteral("aac"));
    EXPECT_EQ(probe->contentIdentifier, spec.contentIdentifier);
    EXPECT_EQ(majorBrand(output), QStringLiteral("qt"));
    const QList<QByteArray> boxes = topLevelBoxes(output);
    ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat"));
    // With the index (moov) ahead of the media data (mdat), a player can start before it has the
    // whole file.
    EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat"));
}

TEST(VideoExport, HevcTaggedForQuickTimeInAnMpeg4Container)
{
    auto folder = makeFolder();
    fixtures::MovieSpec spec;
    spec.width = 1600;
    spec.height = 900;
    spec.frames = 6;
    const QString original = folder->filePath(QStringLiteral("old.avi"));
    ASSERT_EQ(fixtures::writeMovie(original, spec), QString());
    const QString output = folder->filePath(videoOutputName(original));
    ASSERT_EQ(exportVideo(original, output, P::p720, kNotCancelled, {}), std::nullopt);
    const auto probe = vellomar::media::probeVideo(output);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->videoCodec, QStringLiteral("hevc"));
    EXPECT_EQ(probe->storedSize, QSize(1280, 720));
    // Apple's players expect HEVC in this container under the tag hvc1, so the codec name alone
    // would not prove that the file plays there.
    EXPECT_EQ(videoCodecTag(output), MKTAG('h', 'v', 'c', '1'));
    EXPECT_EQ(majorBrand(output), QStringLiteral("isom"));
}

TEST(VideoExport, RefusalsAndCancellation)
{
    auto folder = makeFolder();
    fixtures::MovieSpec small;
    // 320 x 240 is already inside the 480p box, so the export is refused before it encodes.
    small.width = 320;
    small.height = 240;
    const QString original = folder->filePath(QStringLiteral("small.mov"));
    ASSERT_EQ(fixtures::writeMovie(original, small), QString());
    const StepResult refused = exportVideo(original, folder->filePath(QStringLiteral("out.mov")), P::p480, kNotCancelled, {});
    ASSERT_TRUE(refused);
    EXPECT_EQ(failureMessage(*refused),
              QStringLiteral("small.mov is already 480p or smaller, so re-encoding it at 480p would make it bigger. "
                             "Choose a smaller size to shrink it."));

    // Larger than the 480p box, so that the already-small refusal cannot answer in place of the
    // cancellation.
    fixtures::MovieSpec large = small;
    large.width = 1280;
    large.height = 720;
    const QString big = folder->filePath(QStringLiteral("big.mov"));
    ASSERT_EQ(fixtures::writeMovie(big, large), QString());
    const std::atomic<bool> cancelled{true};
    const StepResult stopped = exportVideo(big, folder->filePath(QStringLiteral("big-out.mov")), P::p480, cancelled, {});
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(std::holds_alternative<Cancelled>(*stopped));

    const QString noise = fixtures::writeBytes(folder->filePath(QStringLiteral("noise.mp4")), QByteArray(4096, 'x'));
    const StepResult unreadable = exportVideo(noise, folder->filePath(QStringLiteral("noise-out.mp4")), P::p480, kNotCancelled, {});
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(failureMessage(*unreadable), QStringLiteral("noise.mp4 couldn’t be read, so it was left alone."));
}

// An export that fails for a reason other than a write (here the sound encoder refuses the
// original's sample rate) names the file, not FFmpeg's code; a refused write keeps the disk's
// reason (ScratchFullDiskTest).
TEST(VideoExport, AFailedExportThatIsNoWriteFailureSaysItCouldNotReEncode)
{
    auto folder = makeFolder();
    const QString clip = folder->filePath(QStringLiteral("odd rate.mkv"));
    ClipSpec spec;
    spec.audioSeconds = 3;
    spec.sampleRate = 5000; // no rate the AAC encoder takes
    const QString made = writeClip(clip, spec);
    // An empty string from writeClip means that the clip was made. A build of FFmpeg without the
    // needed encoders skips the test, as that says nothing about the exporter.
    if (!made.isEmpty())
        GTEST_SKIP() << "this FFmpeg cannot make the clip: " << made.toStdString();
    const StepResult failed = exportVideo(clip, folder->filePath(QStringLiteral("out.mp4")), P::p480, kNotCancelled, {});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failureMessage(*failed), QStringLiteral("Vellomar couldn’t re-encode odd rate.mkv."));
}
