/*
 * Checks reading of movie metadata and still frames against small movies that each test writes for
 * itself. A MovieSpec goes through the fixture's writer into a temporary folder, and the resulting
 * path is handed to probeVideo, movieContentIdentifier and readVideoFrame, whose answers are
 * compared with the spec. Frame orientation is judged by comparing the average brightness of two
 * opposite strips. Bad input, such as noise, a missing file or cut movies, must give an empty
 * result or at least no crash.
 */
#include "media/ContentIdentifier.h"
#include "media/VideoFrameReader.h"
#include "media/VideoProbe.h"

#include "MediaFixtures.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vellomar::media;
using namespace vellomar::media::testing;

namespace {

// Average grey level from 0 to 255 over the area. QRect's bottom() and right() are the last row
// and column inside it, hence the <= in both loops. The area must lie within the image and must
// not be empty, since its pixel count is the divisor.
int brightness(const QImage &image, const QRect &area)
{
    long long sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += qGray(image.pixel(x, y));
    return int(sum / (qint64(area.width()) * area.height()));
}

class VideoTest : public ::testing::Test {
protected:
    // Writes the movie into this test's own folder and returns its path. A failed write is
    // recorded with the writer's reason, but the test goes on, because a gtest ASSERT cannot be
    // used in a function that returns a value.
    QString movie(const QString &name, const MovieSpec &spec)
    {
        const QString path = m_dir.filePath(name);
        const QString reason = writeMovie(path, spec);
        EXPECT_EQ(reason, QString());
        return path;
    }
    // gtest builds a new fixture for each test, so file names may repeat between tests; the folder
    // is deleted with the fixture.
    QTemporaryDir m_dir;
};

TEST_F(VideoTest, ProbeReadsDurationSizeRotationAudioAndIdentifier)
{
    MovieSpec spec;
    spec.width = 96;
    spec.height = 64;
    spec.frames = 25; // 2.5 s at 10 frames per second
    spec.rotationClockwise = 90;
    spec.contentIdentifier = QStringLiteral("1D3E5F70-AAAA-4BBB-8CCC-0123456789AB");
    spec.withAudio = true;
    const QString path = movie(QStringLiteral("IMG_0001.MOV"), spec);
    const auto probe = probeVideo(path);
    ASSERT_TRUE(probe);
    ASSERT_TRUE(probe->durationSeconds);
    // One frame lasts 0.1 s here, so the tolerance allows the container to be off by about one
    // frame.
    EXPECT_NEAR(*probe->durationSeconds, 2.5, 0.15);
    EXPECT_TRUE(probe->hasAudio);
    EXPECT_TRUE(probe->hasVideo);
    EXPECT_EQ(probe->storedSize, QSize(96, 64));
    EXPECT_EQ(probe->rotationDegrees, 90);
    // A quarter turn swaps the sides: stored 96x64 is shown as 64x96.
    EXPECT_EQ(probe->displaySize(), QSize(64, 96));
    EXPECT_EQ(probe->videoCodec, QStringLiteral("mpeg4"));
    ASSERT_TRUE(probe->frameRate);
    EXPECT_NEAR(*probe->frameRate, 10, 0.5);
    EXPECT_EQ(probe->contentIdentifier, spec.contentIdentifier);
    EXPECT_EQ(movieContentIdentifier(path), spec.contentIdentifier);
}

TEST_F(VideoTest, RotationsAndContainers)
{
    const struct {
        const char *name;
        int rotation;
    } cases[] = {{"a.mp4", 0}, {"b.mp4", 90}, {"c.mov", 180}, {"d.m4v", 270}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the rotation is set, so the checks below also show that absent sound and an absent
        // identifier are reported as absent, in each container.
        MovieSpec spec;
        spec.rotationClockwise = c.rotation;
        const QString path = movie(QString::fromLatin1(c.name), spec);
        const auto probe = probeVideo(path);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->rotationDegrees, c.rotation);
        EXPECT_FALSE(probe->hasAudio);
        EXPECT_FALSE(probe->contentIdentifier);
        EXPECT_FALSE(movieContentIdentifier(path));
    }
}

TEST_F(VideoTest, FrameComesOutUprightAndBounded)
{
    // The stored picture is bright on its left. Turned 90 degrees clockwise, the left edge becomes
    // the top and 128x96 becomes 96x128, so a reader that ignored the rotation would fail on both
    // size and brightness.
    const struct {
        int rotation;
        QSize size;
        bool brightOnTop; // else bright on the left
    } cases[] = {{0, {128, 96}, false}, {90, {96, 128}, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rotation);
        MovieSpec spec;
        spec.width = 128;
        spec.height = 96;
        spec.rotationClockwise = c.rotation;
        const QString path = movie(QStringLiteral("r%1.mp4").arg(c.rotation), spec);
        // A limit of 0 means no scaling: the frame must have its full size.
        const QImage frame = readVideoFrame(path, 0.5, 0);
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.size(), c.size);
        const QRect first = c.brightOnTop ? QRect(4, 4, frame.width() - 8, frame.height() / 4)
                                          : QRect(4, 4, frame.width() / 4, frame.height() - 8);
        // The strip opposite the first. For the 96x128 frame, first covers rows 4 to 35 and second
        // rows 96 to 123, both staying 4 pixels clear of the frame's edge.
        const QRect second = c.brightOnTop ? QRect(4, frame.height() * 3 / 4, frame.width() - 8, frame.height() / 4 - 4)
                                           : QRect(frame.width() * 3 / 4, 4, frame.width() / 4 - 4, frame.height() - 8);
        EXPECT_GT(brightness(frame, first), brightness(frame, second) + 100);

        const QImage small = readVideoFrame(path, 0.5, 48);
        // The limit bounds the longer side and keeps the proportions: 128x96 becomes 48x36, and
        // 96x128 becomes 36x48.
        EXPECT_EQ(small.size(), c.size.scaled(48, 48, Qt::KeepAspectRatio));
    }
    // A time past the end gives the last frame rather than nothing.
    EXPECT_FALSE(readVideoFrame(movie(QStringLiteral("short.mp4"), MovieSpec{}), 30.0, 64).isNull());
}

TEST_F(VideoTest, DamagedOrForeignInputGivesNothing)
{
    QByteArray noise(8192, Qt::Uninitialized);
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    QRandomGenerator generator(11);
    for (auto &byte : noise)
        byte = char(generator.bounded(256));
    const QString random = writeBytes(m_dir.filePath(QStringLiteral("noise.mov")), noise);
    EXPECT_FALSE(probeVideo(random));
    EXPECT_FALSE(movieContentIdentifier(random));
    EXPECT_TRUE(readVideoFrame(random, 0.5, 64).isNull());
    EXPECT_FALSE(probeVideo(m_dir.filePath(QStringLiteral("missing.mov"))));

    MovieSpec spec;
    spec.contentIdentifier = QStringLiteral("X");
    const QString whole = movie(QStringLiteral("whole.mov"), spec);
    // Three cuts: the first 64 bytes, a third of the file, and all but its last 40 bytes. The
    // length is part of the copy's name, so each cut has its own file.
    for (qint64 length : {qint64(64), QFileInfo(whole).size() / 3, QFileInfo(whole).size() - 40}) {
        SCOPED_TRACE(length);
        const QString cut = truncatedCopy(whole, m_dir.filePath(QStringLiteral("cut%1.mov").arg(length)), length);
        // Whatever survives the cut, reading it must not crash.
        (void)probeVideo(cut);
        (void)movieContentIdentifier(cut);
        (void)readVideoFrame(cut, 0.5, 64);
    }
}

} // namespace
