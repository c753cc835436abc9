/*
 * Drives the preview widget through real mouse clicks and reads the result back from its children,
 * which are looked up by object name, and from its model. The fixture writes small pictures into a
 * temporary folder, and a test loads one of them with showLoaded(), which shows the window and
 * waits for the model to stop loading. Sizes and visibility are read after that wait, since the
 * box is fitted to the decoded picture. Later steps in a test build on the turn, mode or clip
 * state left by earlier clicks, so their order matters.
 */
#include "AnimationFixtures.h"

#include "previews/AnimatedImageModel.h"
#include "previews/FittedImagePreview.h"
#include "previews/InlineMediaPreview.h"
#include "support/ScreenTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vellomar::previews;
namespace anim = vellomar::previews::testing;
using vellomar::testing::shownChildren;

namespace {

struct FittedImagePreviewTest : ::testing::Test {
    FittedImagePreviewTest()
    {
        QImage landscape(400, 300, QImage::Format_RGB32);
        landscape.fill(Qt::darkCyan);
        landscape.save(dir.filePath("landscape.png"));
        QImage portrait(300, 600, QImage::Format_RGB32);
        portrait.fill(Qt::darkRed);
        portrait.save(dir.filePath("portrait.png"));
        anim::writeAnimatedGif(dir.filePath("spin.gif"), QSize(40, 30),
                               {{Qt::red, 20}, {Qt::green, 20}, {Qt::blue, 20}, {Qt::yellow, 20}});
        // Plain text under a picture suffix, so that decoding fails while the file itself exists.
        vellomar::testing::writeBytes(dir.filePath("broken.jpg"), "no picture here");
        // These bytes are no movie either. The live photo test looks at which widget is in the
        // box, not at playback.
        vellomar::testing::writeBytes(dir.filePath("clip.mov"), "a clip");
    }

    // Shows `path` in a 600 × 400 preview and waits until it has loaded.
    void showLoaded(const QString &name, const std::optional<QString> &live = std::nullopt)
    {
        preview.setFile(dir.filePath(name), live);
        preview.show();
        // A failed ASSERT leaves this helper but not the test that called it, which then goes on
        // with its own checks.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !preview.model().isLoading(); }));
    }

    [[nodiscard]] QWidget *box() const { return preview.findChild<QWidget *>(QStringLiteral("fittedImagePreview")); }

    // Finds a child by object name whether or not it is visible, and gives null when no child has
    // that name and type. Push buttons are the default; tool buttons and plain widgets need the
    // type spelled out.
    template <typename T = QPushButton>
    [[nodiscard]] T *control(const char *name) const
    {
        return preview.findChild<T *>(QLatin1String(name));
    }

    // Unlike control(), this is false for a child that exists but is hidden.
    [[nodiscard]] bool shown(const char *name) const
    {
        return !shownChildren(&preview, QLatin1String(name)).isEmpty();
    }

    // Declared before the preview so that it is destroyed after it: the folder outlives the widget
    // that reads from it.
    QTemporaryDir dir;
    FittedImagePreview preview{600, 400};
};

} // namespace

TEST_F(FittedImagePreviewTest, PictureFillsTheBoxAndTurnsByQuarterTurns)
{
    showLoaded("landscape.png");
    // 400 × 300 in 600 × 400 is limited by its height: the scale is 400/300, and 400 × 4/3 gives a
    // width of 533.
    EXPECT_EQ(box()->size(), QSize(533, 400));

    QPushButton *left = control("imageRotateLeft");
    QPushButton *right = control("imageRotateRight");
    // Positions are taken in the preview's coordinates before the first turn, because the box is
    // about to change its width and the buttons must not move with it.
    const QPoint leftAt = left->mapTo(&preview, QPoint());
    const QPoint rightAt = right->mapTo(&preview, QPoint());

    QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_EQ(preview.rotationTurns(), 1);
    // Turned, the picture counts as 300 × 400, which fits the height at scale 1.
    EXPECT_EQ(box()->size(), QSize(300, 400));
    EXPECT_EQ(right->mapTo(&preview, QPoint()), rightAt) << "the button stays under the pointer";

    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(left, Qt::LeftButton);
    // The count is signed and does not wrap: 1 - 4 = -3. Three turns left look like one turn
    // right, so the box keeps its 300 × 400.
    EXPECT_EQ(preview.rotationTurns(), -3);
    EXPECT_EQ(box()->size(), QSize(300, 400));
    EXPECT_EQ(left->mapTo(&preview, QPoint()), leftAt);
    EXPECT_FALSE(shown("animatedImagePlaybackMode"));
    EXPECT_FALSE(shown("imagePlayLive"));
}

TEST_F(FittedImagePreviewTest, AnotherFileResetsTheTurn)
{
    showLoaded("landscape.png");
    QTest::mouseClick(control("imageRotateRight"), Qt::LeftButton);
    preview.setFile(dir.filePath("portrait.png"));
    // Checked before the wait: the turn is reset by setFile() itself, not once the new picture has
    // loaded.
    EXPECT_EQ(preview.rotationTurns(), 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !preview.model().isLoading(); }));
    // 300 × 600 is scaled by 400/600 to 200 × 400. Had the turn survived, the box would be 600 ×
    // 300.
    EXPECT_EQ(box()->size(), QSize(200, 400));
}

TEST_F(FittedImagePreviewTest, UndecodableFileShowsThePlaceholderBox)
{
    showLoaded("broken.jpg");
    // Loading ends for a failed decode too, and the null image is what tells it from a success.
    EXPECT_TRUE(preview.model().currentImage().isNull());
    EXPECT_EQ(box()->size(), QSize(420, 260));
    EXPECT_TRUE(shown("imageRotateLeft"));
}

TEST_F(FittedImagePreviewTest, AnimatedPictureHasPickerPlayButtonAndCounter)
{
    showLoaded("spin.gif");
    ASSERT_TRUE(preview.model().isAnimated());
    EXPECT_TRUE(shown("animatedImagePlaybackMode"));
    EXPECT_TRUE(shown("animatedImagePlayButton"));
    EXPECT_GE(control<QWidget>("animatedImagePlaybackMode")->parentWidget()->width(), 460);
    EXPECT_TRUE(preview.model().isPlaying());

    auto *play = control<QToolButton>("animatedImagePlayButton");
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_FALSE(preview.model().isPlaying());

    // Picking a mode restarts from the first frame and plays.
    QTest::mouseClick(control<QToolButton>("animatedImagePlaybackMode-bounce"), Qt::LeftButton);
    EXPECT_EQ(preview.model().playbackMode(), AnimatedImagePlaybackMode::bounce);
    EXPECT_TRUE(preview.model().isPlaying());
    // The first eight characters are "Frame 1/", which leaves the total after the slash out of the
    // comparison.
    EXPECT_EQ(vellomar::testing::labelText(&preview, QStringLiteral("animatedImageFrameLabel")).left(8),
              QStringLiteral("Frame 1/"));
    // isPlaying() alone would also hold for a stuck animation; a later frame index proves that
    // frames advance.
    ASSERT_TRUE(QTest::qWaitFor([this] { return preview.model().frameIndex() > 0; }));

    preview.hide();
    EXPECT_FALSE(preview.model().isPlaying()) << "a hidden preview does not animate";
}

TEST_F(FittedImagePreviewTest, LivePhotoSwapsThePictureForItsClip)
{
    showLoaded("landscape.png", dir.filePath("clip.mov"));
    QPushButton *live = control("imagePlayLive");
    ASSERT_TRUE(shown("imagePlayLive"));
    EXPECT_EQ(live->text(), QStringLiteral("Play Live"));
    EXPECT_TRUE(shown("imageLiveCaption"));
    EXPECT_GE(preview.controlsWidth(), 300);
    const QPoint liveAt = live->mapTo(&preview, QPoint());

    QTest::mouseClick(live, Qt::LeftButton);
    EXPECT_TRUE(preview.showsLiveMotion());
    EXPECT_EQ(live->text(), QStringLiteral("Show photo"));
    EXPECT_FALSE(shown("imageLiveCaption"));
    // The clip's player is created inside the box for as long as the clip is shown.
    EXPECT_EQ(box()->findChildren<InlineMediaPreview *>().size(), 1);
    EXPECT_EQ(live->mapTo(&preview, QPoint()), liveAt);

    QTest::mouseClick(live, Qt::LeftButton);
    EXPECT_FALSE(preview.showsLiveMotion());
    // findChildren() also returns hidden widgets, so the player has to be gone when the click
    // returns; hiding it would fail here.
    EXPECT_TRUE(box()->findChildren<InlineMediaPreview *>().isEmpty());

    // Another file shows its picture, not the clip.
    QTest::mouseClick(live, Qt::LeftButton);
    // The new file comes with a clip as well, so the result below is due to the reset and not to a
    // missing clip.
    preview.setFile(dir.filePath("portrait.png"), dir.filePath("clip.mov"));
    EXPECT_FALSE(preview.showsLiveMotion());
}

// In a narrow pane the playback controls go under the turning buttons instead of cutting their
// titles ("Rotate lef", "ounc").
TEST(FittedImagePreviewNarrow, ControlsKeepTheirWholeTitles)
{
    QTemporaryDir dir;
    anim::writeAnimatedGif(dir.filePath("spin.gif"), QSize(40, 30), {{Qt::red, 20}, {Qt::green, 20}});
    FittedImagePreview preview{260, 200};
    preview.setFile(dir.filePath("spin.gif"), std::nullopt);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.model().isLoading(); }));
    // Lets layout work posted by the end of loading run before widths are measured.
    QCoreApplication::processEvents();
    for (QAbstractButton *button : preview.findChildren<QAbstractButton *>()) {
        // Hidden buttons may never have been laid out, and buttons without text have no title to
        // cut.
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        SCOPED_TRACE(button->text().toStdString());
        // The size hint includes room for the whole text, so a narrower button would clip its
        // title.
        EXPECT_GE(button->width(), button->sizeHint().width());
    }
}
