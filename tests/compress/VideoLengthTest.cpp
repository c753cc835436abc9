// The proof of a new video measures the original's video as the export read it, by its
// packets, and the new file's the same way: a container that records no length per track
// (Matroska, WebM) and sound that runs longer than the picture no longer fail a good export.
#include "ClipWriter.h"
#include "CompressTestSupport.h"

#include "compress/OutputCheck.h"
#include "compress/VideoExporter.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vellomar::compress;
using namespace vellomar::compress::testing;
using vellomar::core::MediaKind;
namespace fixtures = vellomar::media::testing;

TEST(VideoLength, ClipsWhoseSoundIsLongerShorterOrMissingAreCompressed)
{
    const struct {
        const char *name;
        double audioSeconds;
    } sounds[] = {{"sound longer than the picture", 5}, {"sound shorter than the picture", 2}, {"no sound", 0}};
    for (const char *container : {"mkv", "webm"}) {
        for (const auto &sound : sounds) {
            SCOPED_TRACE(std::string(container) + ", " + sound.name);
            auto folder = makeFolder();
            const QString clip = folder->filePath(QStringLiteral("clip.%1").arg(QLatin1String(container)));
            ClipSpec spec;
            spec.videoSeconds = 3;
            spec.audioSeconds = sound.audioSeconds;
            const QString made = writeClip(clip, spec);
            if (!made.isEmpty())
                GTEST_SKIP() << "this FFmpeg cannot make the clip: " << made.toStdString();
            CompressionSettings settings = settingsWith(CompressionOriginalPolicy::keep);
            settings.videoPreset = VideoCompressionPreset::p480;
            CompressionController controller(settings);
            controller.add({clip});
            ASSERT_TRUE(runToEnd(controller));
            const CompressionOutcome row = controller.outcomes().first();
            EXPECT_EQ(row.status.kind, CompressionStatus::Kind::finished) << row.statusText().toStdString();
            EXPECT_TRUE(QFileInfo::exists(folder->filePath(QStringLiteral("clip-compressed.mp4"))));
        }
    }
}

// The check that a new file is not cut short stays: measured against the original's video as
// the export read it, a copy missing its end, or one shorter than the original, fails.
TEST(VideoLength, ANewFileCutShortStillFails)
{
    auto folder = makeFolder();
    const QString clip = folder->filePath(QStringLiteral("long-sound.mkv"));
    ClipSpec spec;
    spec.videoSeconds = 3;
    spec.audioSeconds = 5;
    const QString made = writeClip(clip, spec);
    if (!made.isEmpty())
        GTEST_SKIP() << "this FFmpeg cannot make the clip: " << made.toStdString();
    const QString movie = folder->filePath(QStringLiteral("new.mp4"));
    const std::atomic<bool> cancel = false;
    double seconds = 0;
    ASSERT_EQ(exportVideo(clip, movie, VideoCompressionPreset::p480, cancel, {}, &seconds), std::nullopt);
    EXPECT_NEAR(seconds, 3, 0.15);
    const QString whole = movie + QStringLiteral(".copy");
    ASSERT_TRUE(QFile::copy(movie, whole));
    EXPECT_EQ(verifyOutput(whole, MediaKind::video, QStringLiteral("long-sound.mkv"), seconds), std::nullopt);

    const qint64 size = QFileInfo(movie).size();
    for (const int percent : {97, 80, 50}) {
        SCOPED_TRACE(std::to_string(percent) + " %");
        const QString cut = fixtures::truncatedCopy(movie, movie + QStringLiteral(".cut"), size * percent / 100);
        EXPECT_EQ(verifyOutput(cut, MediaKind::video, QStringLiteral("long-sound.mkv"), seconds),
                  StepResult(CompressionError::writeFailed(QStringLiteral("long-sound.mkv"))));
    }
    // Whole, but a second shorter than the original's picture.
    EXPECT_EQ(verifyOutput(movie, MediaKind::video, QStringLiteral("long-sound.mkv"), seconds + 1),
              StepResult(CompressionError::writeFailed(QStringLiteral("long-sound.mkv"))));
}
