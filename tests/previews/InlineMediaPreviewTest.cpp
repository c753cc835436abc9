#include "../media/MediaFixtures.h"
#include "AnimationFixtures.h"

#include "core/MediaKind.h"
#include "previews/FirstFramePoster.h"

#include "previews/InlineMediaPreview.h"
#include "previews/MediaPlayerModel.h"
#include "support/ScreenTestSupport.h"

#include <QFile>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWindow>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace vellomar::previews;
using vellomar::core::MediaKind;
namespace fixtures = vellomar::media::testing;

namespace {

// A mono 16-bit WAV of a quiet tone.
bool writeTone(const QString &path, double seconds)
{
    constexpr int rate = 8000;
    const int samples = int(seconds * rate);
    QByteArray data;
    for (int i = 0; i < samples; ++i) {
        const qint16 sample = qint16(2000 * std::sin(i * 2 * M_PI * 440 / rate));
        data.append(char(sample & 0xff)).append(char((sample >> 8) & 0xff));
    }
    QByteArray out("RIFF");
    const auto put32 = [&out](quint32 v) { char b[4]; qToLittleEndian(v, b); out.append(b, 4); };
    const auto put16 = [&out](quint16 v) { char b[2]; qToLittleEndian(v, b); out.append(b, 2); };
    put32(36 + data.size());
    out.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    out.append("data");
    put32(data.size());
    out.append(data);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

} // namespace

TEST(InlineMediaPreviewTest, PlaysAGeneratedClip)
{
    QTemporaryDir dir;
    fixtures::MovieSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.frames = 60;
    spec.framesPerSecond = 20;
    const QString written = fixtures::writeMovie(dir.filePath("clip.mov"), spec);
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();

    InlineMediaPreview preview(dir.filePath("clip.mov"), MediaKind::video, 260, std::nullopt);
    preview.resize(480, 320);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    MediaPlayerModel &model = preview.model();
    ASSERT_TRUE(QTest::qWaitFor([&model] { return model.player() != nullptr; }));
    EXPECT_FALSE(vellomar::testing::shownChildren(&preview, QStringLiteral("quarantinePlayer")).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&model] { return model.durationSeconds() > 0; }, 30000));
    EXPECT_NEAR(model.durationSeconds(), 3.0, 0.2);
    // Ready to play, its duration and time shown, yet the player has not been given the file:
    // no pipeline is built for a clip that is only looked at.
    auto *time = preview.findChild<QLabel *>(QStringLiteral("quarantinePlayerTime"));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text(), QStringLiteral("0:00 / 0:03"));
    EXPECT_TRUE(model.player()->source().isEmpty());
    EXPECT_EQ(model.player()->mediaStatus(), QMediaPlayer::NoMedia);

    auto *playPause = preview.findChild<QToolButton *>(QStringLiteral("quarantinePlayerPlayPause"));
    ASSERT_NE(playPause, nullptr);
    QTest::mouseClick(playPause, Qt::LeftButton);
    EXPECT_EQ(model.player()->source().toLocalFile().toStdString(), dir.filePath("clip.mov").toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&model] { return model.isPlaying() && model.currentSeconds() > 0.3; }, 30000));

    // Releasing the scrubber lands exactly where it was dragged.
    model.setSeeking(true);
    model.setCurrentSeconds(2.0);
    model.setSeeking(false);
    ASSERT_TRUE(QTest::qWaitFor([&model] { return model.player()->position() >= 2000; }, 30000));

    preview.hide();
    EXPECT_EQ(model.player(), nullptr);
    EXPECT_FALSE(model.isPlaying());
}

// A prepared player that has not played shows the clip's first frame (left half white, right
// half black), not a dark stage; the frame is read off the window's thread.
TEST(InlineMediaPreviewTest, ShowsTheFirstFrameBeforeItPlays)
{
    QTemporaryDir dir;
    fixtures::MovieSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 20;
    const QString written = fixtures::writeMovie(dir.filePath("clip.mp4"), spec);
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();

    InlineMediaPreview preview(dir.filePath("clip.mp4"), MediaKind::video, 260, std::nullopt);
    preview.resize(480, 320);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    MediaPlayerModel &model = preview.model();
    const auto shownPicture = [&preview]() -> QWidget * {
        const auto screens = vellomar::testing::shownChildren(&preview, QStringLiteral("quarantinePlayer"));
        return screens.isEmpty() ? nullptr : screens.first();
    };
    const auto brightness = [](const QImage &image, double across) {
        return qGray(image.pixel(int(image.width() * across), image.height() / 2));
    };
    // Waits for the picture itself: the player and the frame are made independently.
    QImage picture;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget *screen = shownPicture();
            if (!model.player() || !screen)
                return false;
            picture = screen->grab().toImage();
            return brightness(picture, 0.25) > 200;
        },
        30000))
        << "the player shows no first frame";
    EXPECT_LT(brightness(picture, 0.75), 60);
    EXPECT_FALSE(model.isPlaying());

    // Playing gives the player its file, which takes a moment to load: until the player has a
    // picture of its own, the first frame stays, never an empty stage.
    auto *video = preview.findChild<QVideoWidget *>(QStringLiteral("quarantinePlayerVideo"));
    auto *poster = preview.findChild<QWidget *>(QStringLiteral("quarantinePlayerFirstFrame"));
    ASSERT_NE(video, nullptr);
    ASSERT_NE(poster, nullptr);
    model.play();
    bool posterKeptUntilAPicture = true;
    const bool pictured = QTest::qWaitFor(
        [&] {
            const bool hasPicture = video->videoSink()->videoFrame().isValid();
            if (!hasPicture && !poster->isVisibleTo(&preview))
                posterKeptUntilAPicture = false;
            return hasPicture;
        },
        30000);
    EXPECT_TRUE(posterKeptUntilAPicture) << "the stage went empty while the file loaded";
    if (pictured) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return video->isVisibleTo(&preview); }, 5000));
    }
}

TEST(InlineMediaPreviewTest, AudioPanelPlaysAndShowsItsTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeTone(dir.filePath("tone.wav"), 2.0));
    InlineMediaPreview preview(dir.filePath("tone.wav"), MediaKind::audio, 0, std::nullopt);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    MediaPlayerModel &model = preview.model();
    auto *scrubber = preview.findChild<QSlider *>(QStringLiteral("quarantineScrubber"));
    ASSERT_NE(scrubber, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&model] { return model.player() != nullptr; }));
    EXPECT_TRUE(scrubber->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&model] { return model.durationSeconds() > 0; }, 30000));
    EXPECT_EQ(scrubber->maximum(), 2000);

    QTest::mouseClick(preview.findChild<QToolButton *>(QStringLiteral("quarantinePlayButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&model] { return model.currentSeconds() > 0.5; }, 30000));
    EXPECT_TRUE(model.timeText().endsWith(QStringLiteral(" / 0:02")));
}

TEST(InlineMediaPreviewTest, OtherKindsShowNothingAndMakeNoPlayer)
{
    InlineMediaPreview preview(QStringLiteral("/nowhere/photo.jpg"), MediaKind::photo, 260, 400);
    preview.show();
    // A prepare would be loading from the moment the preview is shown.
    EXPECT_FALSE(preview.model().isLoading());
    EXPECT_EQ(preview.size(), QSize(0, 0));
    EXPECT_EQ(preview.model().player(), nullptr);
}

// A clip of each container the scan counts as video (those libavformat here can write): the
// stage shows the clip's first frame, read off the window's thread, as soon as it is decoded,
// while the player is still being made. Here it never is, as when the media backend's first
// load takes many seconds on a fresh start: the frame, not a busy indicator, is what the stage
// shows meanwhile. The poster never asks for a translucent window of its own: in the
// application it is a native window beside the video widget's, and under X11 a translucent
// child window shows what was under it instead of the frame.
TEST(InlineMediaPreviewTest, EachVideoContainerShowsItsFirstFrameWhileThePlayerIsMade)
{
    QTemporaryDir dir;
    QStringList extensions = vellomar::core::videoExtensions().values();
    extensions.sort();
    QStringList shown;
    QStringList unwritable;
    for (const QString &extension : std::as_const(extensions)) {
        SCOPED_TRACE(extension.toStdString());
        const QString clip = dir.filePath(QStringLiteral("clip.") + extension);
        // 176 × 144: a size every codec takes, H.263 (3GP) included.
        if (const QString why = vellomar::previews::testing::writeContainerClip(clip, QSize(176, 144), 0.4); !why.isEmpty()) {
            unwritable.append(extension + QStringLiteral(": ") + why);
            continue;
        }
        InlineMediaPreview preview(clip, MediaKind::video, 200, 240, nullptr, [](const QString &) -> QMediaPlayer * {
            return nullptr;
        });
        preview.resize(320, 240);
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        auto *poster = preview.findChild<FirstFramePoster *>(QStringLiteral("quarantinePlayerFirstFrame"));
        ASSERT_NE(poster, nullptr);
        const bool framed = QTest::qWaitFor([&] { return !poster->frame().isNull(); }, 10000);
        ASSERT_TRUE(framed) << "no first frame read";
        EXPECT_TRUE(preview.model().isLoading());
        EXPECT_EQ(preview.model().player(), nullptr);
        EXPECT_TRUE(poster->isVisibleTo(&preview)) << "the frame is hidden while the player is made";
        EXPECT_FALSE(vellomar::testing::shownChildren(&preview, QStringLiteral("quarantinePlayer")).isEmpty());
        const QImage picture = poster->grab().toImage();
        const auto brightness = [&picture](double across) {
            return qGray(picture.pixel(int(picture.width() * across), picture.height() / 2));
        };
        EXPECT_GT(brightness(0.3), 200);
        EXPECT_LT(brightness(0.7), 60);

        poster->winId();
        ASSERT_NE(poster->windowHandle(), nullptr);
        EXPECT_FALSE(poster->windowHandle()->requestedFormat().hasAlpha()) << "the poster asks for a translucent window";
        shown.append(extension);
    }
    std::printf("first frames shown for %s; not written here: %s\n", qPrintable(shown.join(QStringLiteral(", "))),
                qPrintable(unwritable.isEmpty() ? QStringLiteral("none") : unwritable.join(QStringLiteral("; "))));
    // The containers of the clips users reported at least.
    EXPECT_TRUE(shown.contains(QStringLiteral("mp4")));
    EXPECT_TRUE(shown.contains(QStringLiteral("mkv")));
}
