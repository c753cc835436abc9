/*
 * Checks that picture files of several formats decode into a list of frames and an equally long
 * list of delays in seconds. The tests write small files with known colours and timings into a
 * temporary folder, decode them, and compare sizes, delays and centre pixels. Stills come back as
 * one frame, damaged files keep what can be read, and files that are no pictures give an empty
 * result. The last tests cover the memory limit, first through the decoder and then on FrameBudget
 * directly.
 */
#include "AnimationFixtures.h"

#include "../media/MediaFixtures.h"

#include "previews/AnimatedFrames.h"
#include "previews/FrameBudget.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vellomar::previews;
namespace anim = vellomar::previews::testing;
using anim::SolidFrame;
namespace fixtures = vellomar::media::testing;

namespace {

struct AnimatedFramesTest : ::testing::Test {
    [[nodiscard]] QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// The written animation frames are of one colour, so a single pixel away from the edges is enough
// to identify a frame.
QRgb centre(const QImage &image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

} // namespace

TEST_F(AnimatedFramesTest, GifGivesEveryFrameWithItsDelay)
{
    // A zero delay falls back to 0.08 s; a tiny one is kept as the file gives it.
    ASSERT_TRUE(anim::writeAnimatedGif(path("spin.gif"), QSize(20, 10),
                                          {{Qt::red, 0}, {Qt::green, 1}, {Qt::blue, 25}}));
    // GIF delays are counted in hundredths of a second, so 1 becomes 0.01 s and 25 becomes 0.25 s.
    const auto decoded = decodeAnimatedFrames(path("spin.gif"));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->frames.size(), 3);
    EXPECT_EQ(decoded->delays, (QList<double>{0.08, 0.01, 0.25}));
    EXPECT_EQ(decoded->frames.at(0).size(), QSize(20, 10));
    // Setting the alpha bits on the decoded pixel limits the comparison to the colour.
    EXPECT_EQ(qRgb(255, 0, 0), centre(decoded->frames.at(0)) | 0xff000000);
    EXPECT_EQ(qRgb(0, 255, 0), centre(decoded->frames.at(1)) | 0xff000000);
    EXPECT_EQ(qRgb(0, 0, 255), centre(decoded->frames.at(2)) | 0xff000000);
}

TEST_F(AnimatedFramesTest, AnimatedPngPlaysThroughItsOwnDecoder)
{
    // The two numbers after each colour are a fraction of a second: 3/100 gives 0.03 s, 1/2 gives
    // 0.5 s, and 0/100 falls back to 0.08 s.
    ASSERT_TRUE(anim::writeAnimatedPng(path("wave.png"), QSize(16, 12),
                                          {{QColor(255, 0, 0), 0, 100},
                                           {QColor(0, 255, 0), 3, 100},
                                           {QColor(0, 0, 255, 128), 1, 2}}));
    const auto decoded = decodeAnimatedFrames(path("wave.png"));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->frames.size(), 3);
    ASSERT_EQ(decoded->delays.size(), 3);
    EXPECT_DOUBLE_EQ(decoded->delays.at(0), 0.08);
    EXPECT_NEAR(decoded->delays.at(1), 0.03, 1e-6);
    EXPECT_NEAR(decoded->delays.at(2), 0.5, 1e-6);
    EXPECT_EQ(decoded->frames.at(1).size(), QSize(16, 12));
    EXPECT_EQ(qGreen(centre(decoded->frames.at(1))), 255);
    EXPECT_EQ(qAlpha(centre(decoded->frames.at(2))), 128) << "transparency survives";
}

TEST_F(AnimatedFramesTest, WebpGivesEveryFrameWithItsDelay)
{
    // The writer returns an error text, empty on success. Its delays are in milliseconds, so 40
    // becomes 0.04 s.
    const QString written = anim::writeAnimatedWebp(path("loop.webp"), QSize(24, 16),
                                                    {{Qt::red, 40}, {Qt::green, 120}, {Qt::blue, 60}});
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    const auto decoded = decodeAnimatedFrames(path("loop.webp"));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->frames.size(), 3);
    EXPECT_DOUBLE_EQ(decoded->delays.at(0), 0.04);
    EXPECT_DOUBLE_EQ(decoded->delays.at(1), 0.12);
    EXPECT_EQ(decoded->frames.at(0).size(), QSize(24, 16));
    EXPECT_EQ(qGreen(centre(decoded->frames.at(1))), 255);
    EXPECT_EQ(qBlue(centre(decoded->frames.at(2))), 255);
}

TEST_F(AnimatedFramesTest, OneFrameGifIsAStill)
{
    ASSERT_TRUE(anim::writeAnimatedGif(path("one.gif"), QSize(8, 8), {{Qt::red, 50}}));
    const auto decoded = decodeAnimatedFrames(path("one.gif"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frames.size(), 1);
}

TEST_F(AnimatedFramesTest, LargeStillIsBoundedAndTurnedUpright)
{
    ASSERT_TRUE(fixtures::writeImage(path("big.jpg"), fixtures::detailedImage(6000, 4000), "jpeg"));
    ASSERT_TRUE(fixtures::writeImage(path("turned.jpg"), fixtures::detailedImage(300, 200), "jpeg"));
    // Orientation 6 means the picture has to be turned a quarter clockwise for display, so 300 ×
    // 200 comes out as 200 × 300.
    ASSERT_TRUE(fixtures::setExif(path("turned.jpg"), {{"Exif.Image.Orientation", "6"}}));

    const auto big = decodeAnimatedFrames(path("big.jpg"));
    ASSERT_TRUE(big);
    ASSERT_EQ(big->frames.size(), 1);
    // The longer side is brought down to 2400, a factor of 0.4, and the shorter one follows from
    // 4000 to 1600.
    EXPECT_EQ(big->frames.at(0).size(), QSize(2400, 1600));

    const auto turned = decodeAnimatedFrames(path("turned.jpg"));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->frames.at(0).size(), QSize(200, 300));
}

TEST_F(AnimatedFramesTest, HeicThatQtCannotReadIsOneFrameWithTheFallbackDelay)
{
    const QString written = fixtures::writeHeic(path("photo.heic"), fixtures::detailedImage(64, 48));
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    const auto decoded = decodeAnimatedFrames(path("photo.heic"));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->frames.size(), 1);
    EXPECT_EQ(decoded->delays, QList<double>{kFallbackStillDelay});
}

TEST_F(AnimatedFramesTest, FilesThatAreNoPicturesGiveNothing)
{
    // The contents decide, not the extension: plain text named .gif is turned down like an empty
    // or a missing file.
    fixtures::writeBytes(path("notes.gif"), "not a picture at all");
    fixtures::writeBytes(path("empty.png"), {});
    EXPECT_FALSE(decodeAnimatedFrames(path("notes.gif")));
    EXPECT_FALSE(decodeAnimatedFrames(path("empty.png")));
    EXPECT_FALSE(decodeAnimatedFrames(path("missing.gif")));
}

TEST_F(AnimatedFramesTest, DamagedAnimationKeepsTheFramesBeforeTheDamage)
{
    ASSERT_TRUE(anim::writeAnimatedGif(path("whole.gif"), QSize(32, 32),
                                          {{Qt::red, 10}, {Qt::green, 10}, {Qt::blue, 10}, {Qt::yellow, 10}}));
    const qint64 size = QFileInfo(path("whole.gif")).size();
    // Two fifths of the file should hold at least the first of four frames but not all of them.
    // The exact number depends on where the cut falls, so only its bounds are checked.
    fixtures::truncatedCopy(path("whole.gif"), path("cut.gif"), size * 2 / 5);
    const auto decoded = decodeAnimatedFrames(path("cut.gif"));
    ASSERT_TRUE(decoded);
    EXPECT_GE(decoded->frames.size(), 1);
    EXPECT_LT(decoded->frames.size(), 4);
    EXPECT_EQ(decoded->frames.size(), decoded->delays.size());
}

TEST_F(AnimatedFramesTest, EveryPageOfAMultiPageTiffIsAFrame)
{
    ASSERT_TRUE(anim::writeMultiPageTiff(path("scan.tif"), QSize(24, 16), {Qt::red, Qt::green, Qt::blue}));
    const auto decoded = decodeAnimatedFrames(path("scan.tif"));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->frames.size(), 3);
    EXPECT_EQ(centre(decoded->frames.at(0)), QColor(Qt::red).rgb());
    EXPECT_EQ(centre(decoded->frames.at(1)), QColor(Qt::green).rgb());
    EXPECT_EQ(centre(decoded->frames.at(2)), QColor(Qt::blue).rgb());
    // The pages are written without any timing, so each gets the default delay.
    EXPECT_EQ(decoded->delays, QList<double>(3, kDefaultFrameDelay));
}

TEST_F(AnimatedFramesTest, ADamagedMiddlePageIsLeftOutAndTheRestPlays)
{
    // The last argument is the index of the page to damage, counted from 0, so green drops out and
    // blue moves up to second place.
    ASSERT_TRUE(
        anim::writeMultiPageTiff(path("scan.tif"), QSize(24, 16), {Qt::red, Qt::green, Qt::blue, Qt::yellow}, 1));
    const auto decoded = decodeAnimatedFrames(path("scan.tif"));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->frames.size(), 3);
    EXPECT_EQ(centre(decoded->frames.at(0)), QColor(Qt::red).rgb());
    EXPECT_EQ(centre(decoded->frames.at(1)), QColor(Qt::blue).rgb());
    EXPECT_EQ(centre(decoded->frames.at(2)), QColor(Qt::yellow).rgb());
    EXPECT_EQ(decoded->delays.size(), 3);
}

TEST_F(AnimatedFramesTest, LongAnimationIsHeldWithinTheMemoryCap)
{
    // 60 frames of 200 × 200 need 9.6 MB at full size; with a cap of 2 MB every frame is
    // still there, each smaller.
    QList<SolidFrame> frames;
    // Hues run from 0 to 354 in steps of 6, so no two frames have the same colour.
    for (int i = 0; i < 60; ++i)
        frames.append({QColor::fromHsv(i * 6, 255, 255), 4});
    ASSERT_TRUE(anim::writeAnimatedGif(path("long.gif"), QSize(200, 200), frames));
    // Halving each side would not be enough: 60 frames of 100 × 100 at 4 bytes a pixel still need
    // 2.4 MB.
    constexpr qint64 cap = 2 * 1024 * 1024;
    const auto decoded = decodeAnimatedFrames(path("long.gif"), cap);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frames.size(), 60);
    qint64 held = 0;
    for (const QImage &frame : decoded->frames)
        held += frame.sizeInBytes();
    EXPECT_LE(held, cap);
    // Frames held before the cap was reached must shrink along with the later ones, or the picture
    // would change size while playing.
    EXPECT_EQ(decoded->frames.first().size(), decoded->frames.last().size());
    EXPECT_LT(decoded->frames.first().width(), 200);
}

TEST(FrameBudgetTest, RefusesFramesOnceTheSmallestSizeIsFull)
{
    // Each 96 × 96 frame is 36 KiB; at its smallest (48 × 48) 9 KiB.
    QImage frame(96, 96, QImage::Format_ARGB32);
    frame.fill(Qt::red);
    // The first frame fits at 36 KiB. A second would make 72, so both are halved to 9 KiB each,
    // and the next two bring the total to 27 and 36. A fifth would need 45 of the 40 KiB, and
    // frames cannot get smaller.
    FrameBudget budget(40 * 1024);
    EXPECT_TRUE(budget.add(frame, 0.1));
    EXPECT_EQ(budget.divisor(), 1);
    EXPECT_TRUE(budget.add(frame, 0.1));
    EXPECT_EQ(budget.divisor(), 2);
    EXPECT_TRUE(budget.add(frame, 0.1));
    EXPECT_TRUE(budget.add(frame, 0.1));
    EXPECT_FALSE(budget.add(frame, 0.1));
    EXPECT_LE(budget.bytesHeld(), 40 * 1024);
    // The refused frame costs nothing already held: the four earlier ones are still handed over,
    // including the first, which was added at full size and reduced later.
    const DecodedFrames kept = budget.take();
    EXPECT_EQ(kept.frames.size(), 4);
    EXPECT_EQ(kept.frames.first().size(), QSize(48, 48));
}
