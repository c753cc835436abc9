#include "core/Fingerprints.h"
#include "media/ImageDecoder.h"

#include "../media/MediaFixtures.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vellomar::core;

namespace {

// A real photograph, installed by Debian's mate-backgrounds package (scripts/install-deps.sh):
// a synthetic picture is too smooth to show how formats and edits move a hash.
const QString kPhotograph = QStringLiteral("/usr/share/backgrounds/mate/nature/GreenMeadow.jpg");
const char kNoPhotograph[] = "needs the photograph /usr/share/backgrounds/mate/nature/GreenMeadow.jpg of the "
                             "mate-backgrounds package (scripts/install-deps.sh installs it)";

bool save(const QImage &image, const QString &path, const char *format, int quality)
{
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    return writer.write(image);
}

PerceptualPrint printOf(const QString &path)
{
    const PhotoReading reading = readPerceptualPrint(path);
    EXPECT_EQ(reading.outcome, PhotoReading::Outcome::printed) << path.toStdString();
    return reading.print.value_or(PerceptualPrint{});
}

// A sky at dusk: colour changes from top to bottom only, as in a photo of a clear evening.
QImage duskSky(QColor top, QColor horizon)
{
    QImage image(800, 533, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const double t = double(y) / (image.height() - 1);
        const QRgb colour = qRgb(int(top.red() + (horizon.red() - top.red()) * t),
                                 int(top.green() + (horizon.green() - top.green()) * t),
                                 int(top.blue() + (horizon.blue() - top.blue()) * t));
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        std::fill(line, line + image.width(), colour);
    }
    return image;
}

// A pale scan of a letter: near-white paper and faint lines of text at `firstLine` and below.
QImage scannedPage(int firstLine, int lineCount)
{
    QImage image(850, 1100, QImage::Format_RGB32);
    image.fill(QColor(242, 242, 240));
    QPainter painter(&image);
    for (int i = 0; i < lineCount; ++i)
        painter.fillRect(100, firstLine + i * 26, 650 - (i % 4) * 40, 8, QColor(234, 234, 234));
    return image;
}

} // namespace

// Decoders hand back different pixel formats (RGB32 for JPEG and PNG, ARGB32 for WebP, RGB888
// for HEIC); the grey bitmap must not depend on which.
TEST(PerceptualPrint, OnePhotographHashesAlikeInEveryFormat)
{
    if (!QFileInfo::exists(kPhotograph))
        GTEST_SKIP() << kNoPhotograph;
    QTemporaryDir dir;
    const QImage photo = vellomar::media::decodeImage(kPhotograph, 1024);
    ASSERT_FALSE(photo.isNull());
    const QString jpeg = dir.filePath(QStringLiteral("meadow.jpg"));
    const QString png = dir.filePath(QStringLiteral("meadow.png"));
    const QString webp = dir.filePath(QStringLiteral("meadow.webp"));
    const QString heic = dir.filePath(QStringLiteral("meadow.heic"));
    ASSERT_TRUE(save(photo, jpeg, "jpeg", 95));
    ASSERT_TRUE(save(photo, png, "png", -1));
    ASSERT_TRUE(save(photo, webp, "webp", 95));
    const QString heicError = vellomar::media::testing::writeHeic(heic, photo, 1, {}, 0, 95);
    ASSERT_TRUE(heicError.isEmpty()) << heicError.toStdString();

    const PerceptualPrint reference = printOf(jpeg);
    for (const QString &path : {png, webp, heic}) {
        SCOPED_TRACE(QFileInfo(path).suffix().toStdString());
        const PerceptualPrint print = printOf(path);
        EXPECT_LE(hammingDistance(print.hash, reference.hash), 1);
        EXPECT_LE(std::abs(int(print.tone.greyMean) - int(reference.tone.greyMean)), 2);
    }
}

// Which pairs group: copies of one photograph do; pictures whose hashes agree only because
// they have too little left-to-right structure (pale pages, dusk skies) or that differ plainly
// in brightness do not, however close their hashes.
TEST(NearDuplicates, PairsThatMustAndMustNotGroup)
{
    QTemporaryDir dir;
    const auto file = [&dir](const QImage &image, const QString &name, const char *format, int quality) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(save(image, path, format, quality));
        return path;
    };
    const QString letter = file(scannedPage(180, 24), QStringLiteral("letter.png"), "png", -1);
    const QString otherLetter = file(scannedPage(260, 30), QStringLiteral("other letter.png"), "png", -1);
    const QString dusk = file(duskSky(QColor(20, 30, 80), QColor(230, 120, 60)), QStringLiteral("dusk.png"), "png", -1);
    const QString otherDusk =
        file(duskSky(QColor(40, 20, 70), QColor(250, 170, 90)), QStringLiteral("other dusk.png"), "png", -1);

    struct Pair {
        const char *name;
        QString a;
        QString b;
        bool groups;
    };
    const auto check = [](const Pair &pair) {
        SCOPED_TRACE(pair.name);
        const PerceptualPrint a = printOf(pair.a);
        const PerceptualPrint b = printOf(pair.b);
        // The pairs that must not group are within the hash distance: only the tone refuses them.
        if (!pair.groups) {
            EXPECT_LE(hammingDistance(a.hash, b.hash), 5);
        }
        EXPECT_EQ(nearDuplicates(a.hash, a.tone, b.hash, b.tone, 5), pair.groups);
    };
    for (const Pair &pair : {Pair{"a pale scanned page against another", letter, otherLetter, false},
                             Pair{"a dusk sky against another", dusk, otherDusk, false}})
        check(pair);

    if (!QFileInfo::exists(kPhotograph))
        GTEST_SKIP() << kNoPhotograph;
    const QImage photo = vellomar::media::decodeImage(kPhotograph, 1600);
    const QString original = file(photo, QStringLiteral("meadow.jpg"), "jpeg", 92);
    const QString heic = dir.filePath(QStringLiteral("meadow.heic"));
    ASSERT_TRUE(vellomar::media::testing::writeHeic(heic, photo).isEmpty());
    const QString resaved = file(photo, QStringLiteral("meadow resaved.jpg"), "jpeg", 30);
    const QString greyscale =
        file(photo.convertToFormat(QImage::Format_Grayscale8), QStringLiteral("meadow grey.jpg"), "jpeg", 90);
    QImage lighter = photo.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < lighter.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(lighter.scanLine(y));
        for (int x = 0; x < lighter.width(); ++x)
            line[x] = qRgb(std::min(255, qRed(line[x]) + 30), std::min(255, qGreen(line[x]) + 30),
                           std::min(255, qBlue(line[x]) + 30));
    }
    const QString brighter = file(lighter, QStringLiteral("meadow brighter.jpg"), "jpeg", 90);
    for (const Pair &pair : {Pair{"a photo against its HEIC", original, heic, true},
                             Pair{"a photo against its low-quality re-save", original, resaved, true},
                             Pair{"a photo against its greyscale copy", original, greyscale, true},
                             Pair{"a photo against a brightened copy", original, brighter, true}})
        check(pair);
}

// The check itself, figure by figure: the distance still decides first; a flat bitmap on either
// side, a gap in mean grey beyond 40 levels, or a missing tone refuses the pair.
TEST(NearDuplicates, ToneFiguresAtTheirLimits)
{
    const PictureTone photo{120, 40};
    const struct {
        const char *name;
        uint64_t other;
        std::optional<PictureTone> tone;
        bool groups;
    } cases[] = {
        {"same hash, same tone", 0, photo, true},
        {"five bits apart", 0b11111, photo, true},
        {"six bits apart", 0b111111, photo, false},
        {"16 clear steps", 0, PictureTone{120, 16}, true},
        {"15 clear steps: flat", 0, PictureTone{120, 15}, false},
        {"mean 40 levels brighter", 0, PictureTone{160, 40}, true},
        {"mean 41 levels brighter", 0, PictureTone{161, 40}, false},
        {"mean 41 levels darker", 0, PictureTone{79, 40}, false},
        {"no tone", 0, std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearDuplicates(0, photo, c.other, c.tone, 5), c.groups);
        EXPECT_EQ(nearDuplicates(c.other, c.tone, 0, photo, 5), c.groups);
    }
}
