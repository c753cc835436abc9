/*
 * Checks the facts read from an image file: size as shown, content type, camera, ISO speed,
 * capture date, orientation and whether a location is recorded. Most tests write a generated
 * picture with chosen Exif values and read it back, and one assembles its Exif bytes by hand. Two
 * levels of absence are kept apart: a file that is no image gives no properties at all, while a
 * picture lacking a fact still gives properties with that one field empty. The last test covers
 * the joining of make and model on its own.
 */
#include "media/ImageProperties.h"

#include "MediaFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vellomar::media;
using namespace vellomar::media::testing;

namespace {

class ImagePropertiesTest : public ::testing::Test {
protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The path is
    // returned even if writing failed, so callers must check the properties before using them.
    QString jpegWithExif(const QString &name, const std::map<std::string, std::string> &values)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeImage(path, detailedImage(400, 300), "jpeg"));
        EXPECT_TRUE(setExif(path, values));
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(ImagePropertiesTest, ReadsExifFactsOfAJpeg)
{
    const QString path = jpegWithExif(QStringLiteral("IMG_1.JPG"),
                                      {{"Exif.Image.Make", "Canon"},
                                       {"Exif.Image.Model", "Canon EOS R5"},
                                       {"Exif.Photo.ISOSpeedRatings", "100 200"},
                                       {"Exif.Photo.DateTimeOriginal", "2023:07:14 18:05:09"},
                                       {"Exif.GPSInfo.GPSLatitudeRef", "N"}});
    // Several rules meet here: of the ISO list "100 200" the first number counts, the model
    // already names Canon so the make is not put in front, and a latitude reference without any
    // coordinates is enough for a location.
    const auto properties = readImageProperties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->pixelWidth, 400);
    EXPECT_EQ(properties->pixelHeight, 300);
    EXPECT_EQ(properties->contentType, QStringLiteral("jpeg"));
    EXPECT_EQ(properties->cameraModel, QStringLiteral("Canon EOS R5"));
    EXPECT_EQ(properties->isoSpeed, 100);
    ASSERT_TRUE(properties->captureDate);
    // This Exif date text names no time zone, so it is taken as local time.
    EXPECT_EQ(*properties->captureDate, QDateTime(QDate(2023, 7, 14), QTime(18, 5, 9), Qt::LocalTime));
    EXPECT_TRUE(properties->hasLocation);
}

TEST_F(ImagePropertiesTest, OrientationFiveAndAboveSwapsTheSize)
{
    // 9 and 12 name no orientation, but any integer of 5 or more turns the size a quarter.
    for (int orientation : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
        SCOPED_TRACE(orientation);
        const auto properties = readImageProperties(jpegWithExif(
            QStringLiteral("o%1.jpg").arg(orientation), {{"Exif.Image.Orientation", std::to_string(orientation)}}));
        ASSERT_TRUE(properties);
        // Values above 8 are not reported as an orientation, yet they still swap the size: 9 gives
        // an empty orientation with 300x400.
        EXPECT_EQ(properties->orientation, orientation <= 8 ? std::optional(orientation) : std::nullopt);
        const bool quarterTurn = orientation >= 5;
        EXPECT_EQ(properties->pixelWidth, quarterTurn ? 300 : 400);
        EXPECT_EQ(properties->pixelHeight, quarterTurn ? 400 : 300);
    }
}

TEST_F(ImagePropertiesTest, PictureWithoutExifHasSizeAndNothingElse)
{
    const QString path = m_dir.filePath(QStringLiteral("plain.png"));
    ASSERT_TRUE(writeImage(path, detailedImage(50, 20), "png"));
    const auto properties = readImageProperties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->pixelWidth, 50);
    EXPECT_EQ(properties->pixelHeight, 20);
    EXPECT_EQ(properties->contentType, QStringLiteral("png"));
    EXPECT_FALSE(properties->cameraModel);
    EXPECT_FALSE(properties->isoSpeed);
    EXPECT_FALSE(properties->captureDate);
    EXPECT_FALSE(properties->hasLocation);
}

TEST_F(ImagePropertiesTest, UnparsableDateAndNonImageGiveNothing)
{
    const auto properties =
        readImageProperties(jpegWithExif(QStringLiteral("d.jpg"), {{"Exif.Photo.DateTimeOriginal", "sometime"}}));
    ASSERT_TRUE(properties);
    // A date that cannot be parsed costs only the date; the other properties remain available.
    EXPECT_FALSE(properties->captureDate);
    EXPECT_FALSE(readImageProperties(writeBytes(m_dir.filePath(QStringLiteral("x.jpg")), QByteArray(500, 'x'))));
    EXPECT_FALSE(readImageProperties(m_dir.filePath(QStringLiteral("missing.jpg"))));
}

TEST_F(ImagePropertiesTest, HeicSizeIsAsShownAndExifBlockIsRead)
{
    const QString path = m_dir.filePath(QStringLiteral("IMG_2.HEIC"));
    const QByteArray exif = exifBlock({{"Exif.Image.Make", "Apple"},
                                       {"Exif.Image.Model", "iPhone 12"},
                                       {"Exif.Image.Orientation", "6"},
                                       {"Exif.Photo.ISOSpeedRatings", "32"},
                                       {"Exif.Photo.DateTimeOriginal", "2024:01:02 03:04:05"}});
    // The rotation is stored twice, as orientation 6 of the HEIC itself and as 6 in the Exif
    // block. Applied once, 128x96 becomes 96x128; applied twice, the size would be back at 128x96.
    const QString reason = writeHeic(path, detailedImage(128, 96), 6, exif);
    if (!reason.isEmpty())
        GTEST_SKIP() << "HEIC cannot be written here: " << reason.toStdString();
    const auto properties = readImageProperties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->contentType, QStringLiteral("heic"));
    // The file's own rotation already turns it; the Exif orientation must not turn it back.
    EXPECT_EQ(properties->pixelWidth, 96);
    EXPECT_EQ(properties->pixelHeight, 128);
    EXPECT_EQ(properties->cameraModel, QStringLiteral("Apple iPhone 12"));
    EXPECT_EQ(properties->isoSpeed, 32);
    // Comparing the optional directly is fine without a prior check, since an empty one is unequal
    // to any date and simply fails the expectation.
    EXPECT_EQ(properties->captureDate, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::LocalTime));
    EXPECT_FALSE(properties->hasLocation);
}

TEST_F(ImagePropertiesTest, AnEmptyGpsBlockStillCountsAsLocation)
{
    // Exif by hand, big-endian: IFD0 holds only the GPS pointer, and the GPS directory has no
    // entries (exiv2 would never write one that empty).
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    // One entry: tag 0x8825 (the GPS pointer), type 4, count 1, value 0x1a, then a zero offset for
    // the next directory. That is 2 + 12 + 4 = 18 bytes from 8, so the GPS directory starts at 26,
    // which is 0x1a. The explicit length is needed because the literal contains NUL bytes.
    tiff += QByteArray("\0\x01\x88\x25\0\x04\0\0\0\x01\0\0\0\x1a\0\0\0\0", 18); // IFD0 at 8
    // An entry count of zero in two bytes and a next-directory offset of zero in four.
    tiff += QByteArray("\0\0\0\0\0\0", 6);                                                  // GPS IFD at 26
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // A JPEG segment length is big-endian and counts its own two bytes but not the marker. Here
    // app1 has 6 + 32 = 38 bytes, so 40 is written as 0x00 0x28.
    segment.append(char((app1.size() + 2) >> 8)).append(char((app1.size() + 2) & 0xff)).append(app1);

    const QString plain = m_dir.filePath(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(writeImage(plain, detailedImage(40, 30), "jpeg"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray jpeg = file.readAll();
    jpeg.insert(2, segment); // right after SOI
    const auto properties = readImageProperties(writeBytes(m_dir.filePath(QStringLiteral("gps.jpg")), jpeg));
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->pixelWidth, 40);
    EXPECT_TRUE(properties->hasLocation);
}

TEST(CameraModelText, JoinsMakeAndModelUnlessTheModelNamesTheMake)
{
    // Surrounding whitespace is dropped and case ignored when looking for the make in the model.
    // The whole make has to appear: "NIKON CORPORATION" is not in "NIKON D750", so both are kept.
    // If one is blank the other stands alone, and two blanks give no text at all.
    const struct {
        const char *make;
        const char *model;
        std::optional<QString> expected;
    } cases[] = {
        {"NIKON CORPORATION", "NIKON D750", QStringLiteral("NIKON CORPORATION NIKON D750")},
        {"  Canon \n", "Canon EOS R5", QStringLiteral("Canon EOS R5")},
        {"canon", "CANON EOS R6", QStringLiteral("CANON EOS R6")},
        {"Apple", "iPhone 12", QStringLiteral("Apple iPhone 12")},
        {"", "X100V", QStringLiteral("X100V")},
        {"FUJIFILM", "", QStringLiteral("FUJIFILM")},
        {"  ", "\t", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.make);
        EXPECT_EQ(cameraModelText(QString::fromUtf8(c.make), QString::fromUtf8(c.model)), c.expected);
    }
}

} // namespace
