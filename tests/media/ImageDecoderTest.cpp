/*
 * Checks that image files decode to the right size, the right way round, both in full and with a
 * limit on the longer side, and that damaged files yield a null image or, for a JPEG cut in its
 * picture data, possibly a whole-sized one. Each test writes a generated picture into a temporary
 * directory, decodes it and compares the result's size. Orientation is judged by brightness: the
 * fixture picture is bright on its left, so the side on which the bright half ends up tells which
 * turn was applied.
 */
#include "media/ImageDecoder.h"

#include "MediaFixtures.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vellomar::media;
using namespace vellomar::media::testing;

namespace {

// Average brightness of a region given in fractions of the image.
int brightness(const QImage &image, double x0, double y0, double x1, double y1)
{
    // Bounds are truncated to whole pixels and the upper one is excluded: on a 320x240 image, 0.05
    // to 0.2 across and 0.05 to 0.95 down covers columns 16 to 63 and rows 12 to 227.
    long long sum = 0;
    long long count = 0;
    for (int y = int(y0 * image.height()); y < int(y1 * image.height()); ++y)
        for (int x = int(x0 * image.width()); x < int(x1 * image.width()); ++x) {
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    // A region that holds no pixel, as in a very small image, gives -1, which is below any real
    // grey value and avoids dividing by zero.
    return count > 0 ? int(sum / count) : -1;
}

// The fixture's bright half, after the picture has been turned upright, lies on this side.
enum class BrightSide { left, right, top, bottom };

// Compares a strip near the expected bright edge with the strip near the opposite edge. It returns
// void because ASSERT macros need that; a failed assertion leaves only this helper, and the
// calling test goes on.
void expectBrightSide(const QImage &image, BrightSide side)
{
    ASSERT_FALSE(image.isNull());
    int bright = 0;
    int dark = 0;
    switch (side) {
    case BrightSide::left:
        bright = brightness(image, 0.05, 0.05, 0.2, 0.95), dark = brightness(image, 0.8, 0.05, 0.95, 0.95);
        break;
    case BrightSide::right:
        bright = brightness(image, 0.8, 0.05, 0.95, 0.95), dark = brightness(image, 0.05, 0.05, 0.2, 0.95);
        break;
    case BrightSide::top:
        bright = brightness(image, 0.05, 0.05, 0.95, 0.2), dark = brightness(image, 0.05, 0.8, 0.95, 0.95);
        break;
    case BrightSide::bottom:
        bright = brightness(image, 0.05, 0.8, 0.95, 0.95), dark = brightness(image, 0.05, 0.05, 0.95, 0.2);
        break;
    }
    // Grey values run from 0 to 255, so a dark strip averaging 90 needs a bright one of at least
    // 151. The margin keeps small differences from compression or a reduced palette from deciding
    // the result.
    EXPECT_GT(bright, dark + 60);
}

class ImageDecoderTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test starts with an empty
    // directory, which is deleted with the object. File names may therefore repeat between tests.
    QTemporaryDir m_dir;
};

TEST_F(ImageDecoderTest, DecodesEveryQtFormatAtFullAndBoundedSize)
{
    const QImage source = detailedImage(320, 240);
    const struct {
        const char *name;
        const char *format;
    } cases[] = {{"a.jpg", "jpeg"}, {"b.png", "png"}, {"c.gif", "gif"}, {"d.webp", "webp"},
                 {"e.tiff", "tiff"}, {"f.bmp", "bmp"}, {"g.JPEG", "jpeg"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(QString::fromLatin1(c.name));
        // Qt can read GIF but has no writer for it, so that one format goes through a separate
        // fixture function.
        ASSERT_TRUE(qstrcmp(c.format, "gif") == 0 ? writeGif(path, source) : writeImage(path, source, c.format));
        const QImage full = decodeImage(path);
        EXPECT_EQ(full.size(), QSize(320, 240));
        expectBrightSide(full, BrightSide::left);
        // The limit applies to the longer side and the shape is kept: 320x240 limited to 64 is
        // scaled by 0.2 to 64x48.
        const QImage small = decodeImage(path, 64);
        EXPECT_EQ(small.size(), QSize(64, 48));
        expectBrightSide(small, BrightSide::left);
    }
}

TEST_F(ImageDecoderTest, AppliesExifOrientationToJpeg)
{
    // Exif orientation 3 is a half turn, so the bright left half lands on the right. Orientation 6
    // is shown turned clockwise, which brings left to top, and 8 counterclockwise, which brings
    // left to bottom; both swap width and height.
    const struct {
        int orientation;
        QSize size;
        BrightSide side;
    } cases[] = {{1, {320, 240}, BrightSide::left}, {3, {320, 240}, BrightSide::right},
                 {6, {240, 320}, BrightSide::top}, {8, {240, 320}, BrightSide::bottom}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.orientation);
        const QString path = m_dir.filePath(QStringLiteral("o%1.jpg").arg(c.orientation));
        ASSERT_TRUE(writeImage(path, detailedImage(320, 240), "jpeg"));
        ASSERT_TRUE(setExif(path, {{"Exif.Image.Orientation", std::to_string(c.orientation)}}));
        const QImage full = decodeImage(path);
        EXPECT_EQ(full.size(), c.size);
        expectBrightSide(full, c.side);
        const QImage small = decodeImage(path, 80);
        // The limit holds for the upright picture: 320x240 becomes 80x60, but 240x320 becomes
        // 60x80.
        EXPECT_EQ(small.size(), c.size.scaled(80, 80, Qt::KeepAspectRatio));
        expectBrightSide(small, c.side);
    }
}

TEST_F(ImageDecoderTest, ScaledDecodeNeverGrowsASmallPicture)
{
    const QString path = m_dir.filePath(QStringLiteral("tiny.jpg"));
    ASSERT_TRUE(writeImage(path, detailedImage(40, 30), "jpeg"));
    EXPECT_EQ(decodeImage(path, 256).size(), QSize(40, 30));
}

TEST_F(ImageDecoderTest, DecodesHeicWithItsRotationAndThumbnail)
{
    const QImage source = detailedImage(256, 192);
    const QString plain = m_dir.filePath(QStringLiteral("plain.heic"));
    // The arguments after the picture are the orientation, an empty Exif block and the thumbnail
    // size. The returned text says why writing failed and is empty on success.
    const QString reason = writeHeic(plain, source, 1, {}, 64);
    if (!reason.isEmpty())
        GTEST_SKIP() << "HEIC cannot be written here: " << reason.toStdString();
    const QImage full = decodeImage(plain);
    EXPECT_EQ(full.size(), QSize(256, 192));
    expectBrightSide(full, BrightSide::left);
    // A 64-pixel request is served by the 64-pixel thumbnail, still the right way round.
    const QImage small = decodeImage(plain, 64);
    EXPECT_EQ(small.size(), QSize(64, 48));
    expectBrightSide(small, BrightSide::left);

    const QString turned = m_dir.filePath(QStringLiteral("turned.HEIC"));
    // HEIC support was established above, so a failure here is a real error and not a reason to
    // skip.
    ASSERT_EQ(writeHeic(turned, source, 6), QString());
    const QImage upright = decodeImage(turned);
    EXPECT_EQ(upright.size(), QSize(192, 256));
    expectBrightSide(upright, BrightSide::top);
    // Upright the picture is 192x256, so a limit of 128 halves it to 96x128.
    EXPECT_EQ(decodeImage(turned, 128).size(), QSize(96, 128));

    // A phone photo renamed to .jpg is still read by its contents.
    const QString renamed = m_dir.filePath(QStringLiteral("renamed.jpg"));
    ASSERT_TRUE(QFile::copy(plain, renamed));
    EXPECT_EQ(decodeImage(renamed).size(), QSize(256, 192));
}

// The 160x120 preview limited to 64 is scaled by 0.4 to 64x48, and a quarter turn makes that
// 48x64. The sizes in the table are therefore those after both scaling and turning.
TEST_F(ImageDecoderTest, DecodesTheEmbeddedPreviewOfARawFileTurnedByItsOrientation)
{
    const QImage preview = detailedImage(160, 120);
    const struct {
        int orientation;
        QSize size;
        BrightSide bright;
    } cases[] = {{1, {64, 48}, BrightSide::left}, {6, {48, 64}, BrightSide::top}, {3, {64, 48}, BrightSide::right},
                 {8, {48, 64}, BrightSide::bottom}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.orientation);
        const QString path = m_dir.filePath(QStringLiteral("IMG_%1.DNG").arg(c.orientation));
        ASSERT_TRUE(writeDng(path, preview, c.orientation));
        const QImage image = decodeImage(path, 64);
        EXPECT_EQ(image.size(), c.size);
        expectBrightSide(image, c.bright);
    }
}

TEST_F(ImageDecoderTest, DamagedInputGivesNullImage)
{
    const QString jpeg = m_dir.filePath(QStringLiteral("whole.jpg"));
    ASSERT_TRUE(writeImage(jpeg, detailedImage(320, 240), "jpeg"));
    QByteArray noise(4096, Qt::Uninitialized);
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    QRandomGenerator generator(7);
    for (auto &byte : noise)
        byte = char(generator.bounded(256));

    // Cut inside the headers: nothing to show.
    EXPECT_TRUE(decodeImage(truncatedCopy(jpeg, m_dir.filePath(QStringLiteral("head.jpg")), 100)).isNull());
    // Repeats the cut with a size limit, since a bounded request must also refuse a file that ends
    // in its headers.
    EXPECT_TRUE(decodeImage(truncatedCopy(jpeg, m_dir.filePath(QStringLiteral("head2.jpg")), 100), 64).isNull());
    // Cut inside the picture data: libjpeg shows what arrived; any result must be whole-sized.
    for (qint64 length : {qint64(400), QFileInfo(jpeg).size() / 2}) {
        const QImage partial = decodeImage(truncatedCopy(jpeg, m_dir.filePath(QStringLiteral("part.jpg")), length));
        // Either outcome is accepted, but not a smaller picture: a caller that gets an image can
        // rely on its dimensions even when part of the data is absent.
        EXPECT_TRUE(partial.isNull() || partial.size() == QSize(320, 240));
    }
    const QStringList noiseNames = {QStringLiteral("noise.jpg"), QStringLiteral("noise.png"), QStringLiteral("noise.heic"),
                                    QStringLiteral("noise.nef"), QStringLiteral("noise.dng"), QStringLiteral("noise.tiff"),
                                    QStringLiteral("empty.jpg")};
    for (const QString &name : noiseNames) {
        SCOPED_TRACE(name.toStdString());
        // The same noise is stored under several extensions, so no format may accept it on the
        // strength of its name; the name starting with "empty" gets a file of zero bytes instead.
        const QString path = writeBytes(m_dir.filePath(name), name.startsWith(QLatin1String("empty")) ? QByteArray() : noise);
        EXPECT_TRUE(decodeImage(path).isNull());
        EXPECT_TRUE(decodeImage(path, 64).isNull());
    }
    EXPECT_TRUE(decodeImage(m_dir.filePath(QStringLiteral("missing.jpg"))).isNull());

    const QString heic = m_dir.filePath(QStringLiteral("whole.heic"));
    const QString reason = writeHeic(heic, detailedImage(256, 192));
    if (!reason.isEmpty())
        GTEST_SKIP() << "HEIC cannot be written here: " << reason.toStdString();
    // Unlike JPEG, a cut HEIC has to be refused outright, even when just the last ten bytes are
    // gone.
    for (qint64 length : {qint64(30), qint64(300), QFileInfo(heic).size() / 2, QFileInfo(heic).size() - 10}) {
        SCOPED_TRACE(length);
        EXPECT_TRUE(decodeImage(truncatedCopy(heic, m_dir.filePath(QStringLiteral("cut.heic")), length)).isNull());
    }
}

} // namespace
