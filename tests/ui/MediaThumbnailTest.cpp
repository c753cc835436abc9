/*
 * Checks the square cropping function on plain images, then the tile widget that loads its picture
 * on a pool thread. A tile starts loading when shown, reports the end through loadFinished, and
 * hands out a null picture until a load has succeeded. Results reach the tile through the event
 * loop, so the tests must wait on signals or run events before they look at the picture. The
 * fixture supplies a temporary folder for the picture files.
 */
#include "support/ScreenTestSupport.h"

#include "ui/MediaThumbnail.h"
#include "ui/ThumbnailImage.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace vellomar::testing {
namespace {

using ui::makeAspectFillThumbnail;
using ui::MediaThumbnail;

// Left third red, middle third green, right third blue.
QImage stripes(int width, int height)
{
    // The borders come from integer division: a width of 300 gives red for columns 0 to 99, green
    // for 100 to 199 and blue from 200 on.
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        const QRgb colour = x < width / 3 ? qRgb(255, 0, 0) : x < 2 * width / 3 ? qRgb(0, 255, 0) : qRgb(0, 0, 255);
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, colour);
    }
    return image;
}

TEST(MakeAspectFillThumbnailTest, ALandscapePictureFillsTheSquareCutEquallyOnBothSides)
{
    // To fill 60 by 60, a 300 by 100 picture shrinks to 180 by 60 and loses 60 columns on each
    // side, which leaves columns 60 to 119: the green third. The colour limits are loose because
    // scaling may blend a little of the neighbours into the edge.
    const QImage filled = ui::makeAspectFillThumbnail(stripes(300, 100), QSize(60, 60));
    ASSERT_EQ(filled.size(), QSize(60, 60));
    // Only the middle third survives: green at both edges and the centre.
    for (const QPoint point : {QPoint(1, 30), QPoint(30, 30), QPoint(58, 30), QPoint(30, 1)}) {
        SCOPED_TRACE(point.x());
        const QColor colour = filled.pixelColor(point);
        EXPECT_GT(colour.green(), 200);
        EXPECT_LT(colour.red(), 60);
        EXPECT_LT(colour.blue(), 60);
    }
}

TEST(MakeAspectFillThumbnailTest, APictureWithoutAreaPassesThroughUnchanged)
{
    const QImage empty;
    EXPECT_TRUE(ui::makeAspectFillThumbnail(empty, QSize(40, 40)).isNull());
    // Here the picture is valid and the target is not: a default QSize is -1 by -1.
    const QImage picture = stripes(30, 10);
    EXPECT_EQ(ui::makeAspectFillThumbnail(picture, QSize()), picture);
}

class MediaThumbnailTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with a missing
    // folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString savePicture(const QString &name, const QImage &image)
    {
        // The file format follows from the suffix in `name`. The save is checked with EXPECT
        // because ASSERT cannot be used in a function that returns a value.
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return path;
    }

    static bool waitForLoad(ui::MediaThumbnail &tile)
    {
        // qWaitFor keeps the event loop running, which a finished load needs to reach the tile,
        // and gives false after 30 seconds.
        return QTest::qWaitFor([&tile] { return !tile.isLoading(); }, 30000);
    }

    QTemporaryDir m_dir{testHomeDirectory() + QStringLiteral("/thumbs-XXXXXX")};
};

TEST_F(MediaThumbnailTest, APhotoIsDecodedInTheBackgroundAtTwiceTheTileSide)
{
    QImage big(1600, 1200, QImage::Format_RGB32);
    big.fill(qRgb(20, 200, 40));
    const QString path = savePicture(QStringLiteral("big.png"), big);
    ui::MediaThumbnail tile(path, core::MediaKind::photo, 56);
    QSignalSpy finished(&tile, &ui::MediaThumbnail::loadFinished);
    EXPECT_FALSE(tile.isLoading()) << "nothing loads before the tile is shown";
    tile.show();
    EXPECT_TRUE(tile.isLoading());
    // The spy's wait counts only signals that arrive from here on. That is enough, since the tile
    // was still loading on the line before.
    ASSERT_TRUE(finished.wait(30000));
    ASSERT_FALSE(tile.picture().isNull());
    // Twice the side of 56 is 112, and the 4:3 photo is cut to that square. One flat colour saved
    // as PNG keeps its exact green of 200.
    EXPECT_EQ(tile.picture().size(), QSize(112, 112));
    EXPECT_EQ(tile.picture().pixelColor(56, 56).green(), 200);
}

TEST_F(MediaThumbnailTest, OtherKindsShowASymbolAndNeverLoad)
{
    // The file is a readable picture, so an empty tile can only come from its kind.
    const QString path = savePicture(QStringLiteral("cover.png"), stripes(30, 30));
    for (const auto kind : {core::MediaKind::audio, core::MediaKind::document, core::MediaKind::code,
                            core::MediaKind::other}) {
        SCOPED_TRACE(core::rawValue(kind).toStdString());
        ui::MediaThumbnail tile(path, kind, 56);
        tile.show();
        EXPECT_FALSE(tile.isLoading());
        EXPECT_TRUE(tile.picture().isNull());
        EXPECT_FALSE(tile.grab().isNull());
    }
}

TEST_F(MediaThumbnailTest, AFileThatIsNoPictureLeavesThePlaceholder)
{
    const QString path = m_dir.filePath(QStringLiteral("broken.jpg"));
    writeBytes(path, QByteArray("this is not a jpeg"));
    for (const auto kind : {core::MediaKind::photo, core::MediaKind::video}) {
        SCOPED_TRACE(core::rawValue(kind).toStdString());
        ui::MediaThumbnail tile(path, kind, 56);
        QSignalSpy finished(&tile, &ui::MediaThumbnail::loadFinished);
        tile.show();
        // loadFinished also comes after a failed load; otherwise this wait would time out.
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_TRUE(tile.picture().isNull());
    }
}

TEST_F(MediaThumbnailTest, ATileWhoseFileChangedNeverShowsTheOldPicture)
{
    QImage red(400, 400, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(40, 40, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QString redPath = savePicture(QStringLiteral("red.png"), red);
    const QString bluePath = savePicture(QStringLiteral("blue.png"), blue);

    ui::MediaThumbnail tile(redPath, core::MediaKind::photo, 40);
    QSignalSpy finished(&tile, &ui::MediaThumbnail::loadFinished);
    tile.show();
    // The red load is in flight when the file changes: its result must be dropped.
    tile.setFile(bluePath, core::MediaKind::photo);
    ASSERT_TRUE(waitForLoad(tile));
    // The dropped red load must not announce itself either: one signal, for blue.
    ASSERT_EQ(finished.size(), 1);
    ASSERT_FALSE(tile.picture().isNull());
    // With a tile side of 40 the picture is 80 by 80, so this is its centre.
    EXPECT_EQ(tile.picture().pixelColor(40, 40), QColor(Qt::blue));
    // Let the abandoned red load finish and deliver whatever it queued.
    auto *pool = QCoreApplication::instance()->findChild<QThreadPool *>(QStringLiteral("thumbnailPool"));
    ASSERT_NE(pool, nullptr);
    // This ends the work on the pool threads, but a result may still be queued for this thread.
    // The two rounds of events deliver it, the second taking what the first may have posted.
    pool->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(tile.picture().pixelColor(40, 40), QColor(Qt::blue));

    // A loaded picture goes the moment the file changes, before the next load lands.
    tile.setFile(redPath, core::MediaKind::photo);
    EXPECT_TRUE(tile.picture().isNull());
    ASSERT_TRUE(waitForLoad(tile));
    EXPECT_EQ(tile.picture().pixelColor(40, 40), QColor(Qt::red));
}

} // namespace
} // namespace vellomar::testing
