#include "core/Fingerprints.h"
#include "media/ImageDecoder.h"

#include "../media/MediaFixtures.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace vellomar::core;

namespace {

// A real photograph, installed by Debian's mate-backgrounds package (scripts/install-deps.sh):
// a synthetic picture is too smooth to show how formats and edits move a hash.
const QString kPhotograph = QStringLiteral("/usr/share/backgrounds/mate/nature/GreenMeadow.jpg");
const char kNoPhotograph[] = "needs the photograph /usr/share/backgrounds/mate/nature/GreenMeadow.jpg of the "
                             "mate-backgrounds package (scripts/install-deps.sh installs it)";
// A darker one of the same package: printed with a white border, less of the border's cells
// count as bare surround than for the meadow.
const QString kDarkPhotograph = QStringLiteral("/usr/share/backgrounds/mate/nature/FreshFlower.jpg");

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

// A short page of print as a flatbed scanner gives it: near-white paper, darker towards both
// sides where the lamp reaches less, a block of dark print (words of letters, in justified
// paragraphs) placed and sized a little differently on every page, a slight tilt and grain.
QImage scannedPrint(quint32 seed)
{
    QRandomGenerator random(seed);
    const auto unit = [&random] { return random.generateDouble(); };
    const QSize size(1240, 1754);
    QImage page(size, QImage::Format_RGB32);
    const int paper = 238 + int(random.bounded(12));
    page.fill(QColor(paper, paper, paper - 2));
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate((unit() - 0.5) * 2.4);
    painter.scale(0.94 + unit() * 0.12, 0.94 + unit() * 0.12);
    painter.translate(-size.width() / 2.0 + (unit() - 0.5) * 60, -size.height() / 2.0 + (unit() - 0.5) * 80);
    const int ink = 25 + int(random.bounded(45));
    painter.setPen(QPen(QColor(ink, ink, ink + 6), 1.0));
    const double xHeight = 5;
    const double left = 150;
    const double width = size.width() - 300;
    const double bottom = 520 + unit() * 260;
    for (double y = 150; y + 2.3 * xHeight < bottom;) {
        const int lines = 8 + int(random.bounded(16));
        for (int line = 0; line < lines && y + 2.3 * xHeight < bottom; ++line, y += 2.3 * xHeight) {
            const double indent = line == 0 ? 2.5 * xHeight : 0;
            double x = left + indent;
            const double end = left + (line == lines - 1 ? width * (0.2 + unit() * 0.7) : width);
            while (x < end) {
                for (int letters = 2 + int(random.bounded(9)); letters > 0 && x < end; --letters) {
                    const double letter = xHeight * (0.6 + unit() * 0.15);
                    const double top = random.bounded(3) == 0 ? y - xHeight * 0.5 : y;
                    painter.drawRect(QRectF(x, top, std::min(letter, end - x), y + xHeight - top));
                    x += letter + xHeight * 0.18;
                }
                x += xHeight * 0.7;
            }
        }
    }
    painter.end();
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double across = 2.0 * x / size.width() - 1;
            const double light = 1 - 0.07 * across * across;
            const int grain = int(random.bounded(17)) - 8;
            const auto level = [&](int channel) { return std::clamp(int(std::lround(channel * light)) + grain, 0, 255); };
            line[x] = qRgb(level(qRed(line[x])), level(qGreen(line[x])), level(qBlue(line[x])));
        }
    }
    return page;
}

// A page of running text as a scanner with a grey lid gives it: a light grey ground, the print
// tilted a little, the optics' slight blur (a Gaussian of 0.6 pixels) and grain.
QImage textOnGrey(quint32 seed)
{
    QRandomGenerator random(seed);
    const QSize size(1240, 1754);
    QImage page(size, QImage::Format_RGB32);
    const int ground = 212 + int(random.bounded(16));
    page.fill(QColor(ground, ground, ground + 1));
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate((random.generateDouble() - 0.5) * 2.4);
    painter.translate(-size.width() / 2.0, -size.height() / 2.0);
    const int ink = 20 + int(random.bounded(40));
    painter.setPen(QPen(QColor(ink, ink, ink + 4), 1.0));
    const double bottom = 1100 + random.generateDouble() * 500;
    for (double y = 150; y < bottom; y += 11.5) {
        // Paragraphs close on a shorter line and open indented.
        const bool closing = random.bounded(5) == 0;
        const double end = 1090 - (closing ? random.generateDouble() * 700 : 0);
        for (double x = closing ? 150 : 150 + random.bounded(2) * 25; x < end;) {
            const double word = 12 + random.generateDouble() * 40;
            painter.drawRect(QRectF(x, y, std::min(word, end - x), 5));
            x += word + 4;
        }
    }
    painter.end();
    // The blur, rows then columns, as weights of a Gaussian of 0.6 pixels, then the grain.
    const double weights[] = {0.0066, 0.1942, 0.5984, 0.1942, 0.0066};
    const int width = size.width();
    const int height = size.height();
    std::vector<double> across(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            double level = 0;
            for (int i = -2; i <= 2; ++i)
                level += weights[i + 2] * qGray(line[std::clamp(x + i, 0, width - 1)]);
            across[size_t(y) * size_t(width) + size_t(x)] = level;
        }
    }
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < width; ++x) {
            double level = 0;
            for (int i = -2; i <= 2; ++i)
                level += weights[i + 2] * across[size_t(std::clamp(y + i, 0, height - 1)) * size_t(width) + size_t(x)];
            const int grey = std::clamp(int(std::lround(level)) + int(random.bounded(13)) - 6, 0, 255);
            line[x] = qRgb(grey, grey, grey);
        }
    }
    return page;
}

// The page scanned again at 80 % of the resolution with the lamp 5 % brighter.
QImage rescannedSmallerAndBrighter(const QImage &page)
{
    QImage out = page.scaled(page.size() * 0.8, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int grey = std::min(255, int(std::lround(qGray(line[x]) * 1.05)));
            line[x] = qRgb(grey, grey, grey);
        }
    }
    return out;
}

// The page moved on the scanner's glass by (dx, dy) pixels, paper coming in at the edges.
QImage moved(const QImage &page, int dx, int dy)
{
    QImage out(page.size(), QImage::Format_RGB32);
    out.fill(page.pixel(page.width() / 2, 4));
    QPainter(&out).drawImage(dx, dy, page);
    return out;
}

// A photograph as a print with a wide white border.
QImage onWhite(const QImage &photo)
{
    QImage out(1600, 1200, QImage::Format_RGB32);
    out.fill(QColor(250, 250, 248));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(192, 144, 1216, 912), photo);
    return out;
}

// A sticker: a disc of one colour on white with a short white label, or cut out (on
// transparency, where the colour under the transparent pixels is black), the disc `margin`
// pixels of 512 within the square.
QImage sticker(const QColor &colour, const QString &label, bool cutOut = false, double margin = 56)
{
    QImage out(512, 512, cutOut ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    out.fill(cutOut ? Qt::transparent : Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QRectF disc(margin, margin, 512 - 2 * margin, 512 - 2 * margin);
    painter.drawEllipse(disc);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(label.size() > 3 ? 92 : 120);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(disc, Qt::AlignCenter, label);
    return out;
}

QImage cropped(const QImage &image, double share)
{
    const int dx = int(image.width() * share / 2);
    const int dy = int(image.height() * share / 2);
    return image.copy(dx, dy, image.width() - 2 * dx, image.height() - 2 * dy);
}

} // namespace

// Different short pages of print fall within the 64-bit hash's distance of one another, grain
// and tilt giving them steps enough: the finer look keeps them apart. The same page scanned
// again still pairs with its scan: saved again at a low quality, or (text on a grey ground)
// scanned at 80 % of the size with a 5 % brighter lamp and saved at a lower quality, where a
// decode that picks pixels rather than averaging them turned its lines into another moiré.
TEST(NearDuplicates, DifferentScannedPagesStayApartAndARescanPairs)
{
    const struct {
        const char *name;
        std::function<QImage(quint32)> page;
        int count;
        std::function<QImage(const QImage &)> rescan;
        int rescanQuality;
    } kinds[] = {
        {"print on white paper", scannedPrint, 12, [](const QImage &page) { return page; }, 40},
        {"text on a grey ground", textOnGrey, 6, rescannedSmallerAndBrighter, 60},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir dir;
        QList<PerceptualPrint> pages;
        QList<PerceptualPrint> rescans;
        for (int i = 0; i < kind.count; ++i) {
            const QImage page = kind.page(quint32(7000 + i));
            const QString path = dir.filePath(QStringLiteral("page %1.jpg").arg(i));
            ASSERT_TRUE(save(page, path, "jpeg", 85));
            pages.append(printOf(path));
            if (i < 3) {
                const QString again = dir.filePath(QStringLiteral("page %1 rescanned.jpg").arg(i));
                ASSERT_TRUE(save(kind.rescan(page), again, "jpeg", kind.rescanQuality));
                rescans.append(printOf(again));
            }
        }
        for (int a = 0; a < kind.count; ++a)
            for (int b = a + 1; b < kind.count; ++b)
                EXPECT_FALSE(nearDuplicates(pages[a].hash, pages[a].tone, pages[b].hash, pages[b].tone, 5))
                    << "page " << a << " and page " << b << ", " << hammingDistance(pages[a].hash, pages[b].hash)
                    << " bits apart";
        for (int i = 0; i < rescans.size(); ++i)
            EXPECT_TRUE(nearDuplicates(pages[i].hash, pages[i].tone, rescans[i].hash, rescans[i].tone, 5))
                << "page " << i << " and its rescan, " << hammingDistance(pages[i].hash, rescans[i].hash)
                << " bits apart";
    }
}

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
        // The pairs that must not group are within the hash distance (for two pictures on a
        // surround, the distance their finer look is asked at): only the tone refuses them.
        if (!pair.groups) {
            EXPECT_LE(hammingDistance(a.hash, b.hash), onPlainSurround(a.tone) && onPlainSurround(b.tone) ? 13 : 5);
        }
        EXPECT_EQ(nearDuplicates(a.hash, a.tone, b.hash, b.tone, 5), pair.groups);
    };
    // Pictures on a plain surround, judged by the finer look: a page scanned again (moved a
    // few pixels, smaller, saved at a lower quality) pairs though its hash is further off;
    // stickers that differ only in colour or only in their label do not pair, however close
    // their hashes.
    const QImage page = scannedPrint(7100);
    const QString pageScan = file(page, QStringLiteral("page.jpg"), "jpeg", 85);
    const QImage again = moved(page, -4, 4);
    const QString rescan = file(again.scaled(again.size() * 0.8, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                                QStringLiteral("page rescanned.jpg"), "jpeg", 75);
    const QString redSale = file(sticker(QColor(214, 48, 49), QStringLiteral("SALE")), QStringLiteral("red sale.png"), "png", -1);
    const QString redSaleSmaller =
        file(sticker(QColor(214, 48, 49), QStringLiteral("SALE")).scaled(300, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation),
             QStringLiteral("red sale smaller.png"), "png", -1);
    const QString greenSale = file(sticker(QColor(0, 148, 68), QStringLiteral("SALE")), QStringLiteral("green sale.png"), "png", -1);
    const QString redNew = file(sticker(QColor(214, 48, 49), QStringLiteral("NEW")), QStringLiteral("red new.png"), "png", -1);
    // Cut out, a sticker is judged as a viewer shows it, on white: drawn onto black, the discs
    // of any colour were one dark shape alike.
    const QString redCutOut =
        file(sticker(QColor(214, 48, 49), QStringLiteral("SALE"), true), QStringLiteral("red cut out.png"), "png", -1);
    const QString redCutOutSmaller =
        file(sticker(QColor(214, 48, 49), QStringLiteral("SALE"), true).scaled(300, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation),
             QStringLiteral("red cut out smaller.png"), "png", -1);
    const QString greenCutOut =
        file(sticker(QColor(0, 148, 68), QStringLiteral("SALE"), true), QStringLiteral("green cut out.png"), "png", -1);
    // Cut out with the disc filling its square, too little of a sticker is surround for the
    // finer look, and drawn onto white one of any colour has about the same grey bitmap: its
    // colours tell it apart.
    const auto filling = [&file](const QColor &colour, const QString &label, int side = 512) {
        const QImage image = sticker(colour, label, true, 4);
        return file(side == 512 ? image : image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                    QStringLiteral("filling %1 %2.png").arg(label).arg(side), "png", -1);
    };
    const QString greenS2 = filling(QColor(46, 204, 113), QStringLiteral("S2"));
    const QString greenS2Smaller = filling(QColor(46, 204, 113), QStringLiteral("S2"), 300);
    const QString cyanS3 = filling(QColor(0, 188, 212), QStringLiteral("S3"));
    const QString yellowS4 = filling(QColor(241, 196, 15), QStringLiteral("S4"));
    const QString purpleS5 = filling(QColor(142, 68, 173), QStringLiteral("S5"));
    for (const Pair &pair : {Pair{"a pale scanned page against another", letter, otherLetter, false},
                             Pair{"a dusk sky against another", dusk, otherDusk, false},
                             Pair{"a page against its rescan, moved, smaller and saved again", pageScan, rescan, true},
                             Pair{"a sticker against its smaller copy", redSale, redSaleSmaller, true},
                             Pair{"a sticker against one of another colour", redSale, greenSale, false},
                             Pair{"a sticker against one with another label", redSale, redNew, false},
                             Pair{"a cut-out sticker against its smaller copy", redCutOut, redCutOutSmaller, true},
                             Pair{"a cut-out sticker against one of another colour", redCutOut, greenCutOut, false},
                             Pair{"a sticker filling its square against its smaller copy", greenS2, greenS2Smaller, true},
                             Pair{"a green sticker filling its square against a cyan one", greenS2, cyanS3, false},
                             Pair{"a green sticker filling its square against a yellow one", greenS2, yellowS4, false},
                             Pair{"a green sticker filling its square against a purple one", greenS2, purpleS5, false},
                             Pair{"a cyan sticker filling its square against a purple one", cyanS3, purpleS5, false}})
        check(pair);

    if (!QFileInfo::exists(kPhotograph) || !QFileInfo::exists(kDarkPhotograph))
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
    const QImage print = onWhite(photo);
    const QString printFile = file(print, QStringLiteral("meadow print.jpg"), "jpeg", 92);
    const QString printCrop = file(cropped(print, 0.02), QStringLiteral("meadow print cropped.jpg"), "jpeg", 90);
    // Printed with the same border, the darker flower keeps fewer bare cells than a page has,
    // and so does its crop: the finer look still vouches for the pair.
    const QImage darkPrint = onWhite(vellomar::media::decodeImage(kDarkPhotograph, 1600));
    const QString darkPrintFile = file(darkPrint, QStringLiteral("flower print.jpg"), "jpeg", 92);
    const QString darkPrintCrop = file(cropped(darkPrint, 0.02), QStringLiteral("flower print cropped.jpg"), "jpeg", 90);
    for (const Pair &pair : {Pair{"a photo against its HEIC", original, heic, true},
                             Pair{"a print with a white border against its 2 % crop", printFile, printCrop, true},
                             Pair{"a print of a darker photo with a white border against its 2 % crop", darkPrintFile,
                                  darkPrintCrop, true},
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

namespace {

// A 32 × 32 bitmap of signed bytes as a tone keeps it: a smooth pattern of the given phase, and
// the same with `noise` added to every other pixel.
QByteArray surroundPattern(double phase, int noise = 0)
{
    QByteArray detail(32 * 32, '\0');
    for (int i = 0; i < detail.size(); ++i)
        detail[i] = char(std::lround(60 * std::sin(phase + i * 0.37) + 40 * std::cos(i * 0.011 + phase * 3))
                         + (i % 2 ? noise : 0));
    return detail;
}

std::array<int8_t, 32> colourOf(int8_t blue, int8_t red)
{
    std::array<int8_t, 32> cells{};
    for (size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = blue;
        cells[i + 1] = red;
    }
    return cells;
}

} // namespace

// Two pictures on a plain bright surround (77 or more of 256 cells bare surround, both) are
// judged by the finer look: their hashes may be up to 8 bits beyond the maximum apart, but
// their 32 × 32 bitmaps must correlate closely and, where both have colour, their colours
// agree within 16 levels a cell, however few clear steps their hashes have. So may one on a
// surround and a slight crop of it (48 cells or more). A pair within the maximum with one picture that is not on a surround is judged by the
// hash as ever, but for the colours of a see-through picture.
TEST(NearDuplicates, PicturesOnASurroundAreJudgedByTheirFinerLook)
{
    const auto red = colourOf(-30, 90);
    const PictureTone page{225, 40, 77, red, surroundPattern(0)};
    const auto with = [&page](auto change) {
        PictureTone tone = page;
        change(tone);
        return tone;
    };
    const struct {
        const char *name;
        uint64_t otherHash;
        PictureTone other;
        bool groups;
    } cases[] = {
        {"the same picture", 0, page, true},
        {"13 bits apart", 0x1fff, page, true},
        {"14 bits apart", 0x3fff, page, false},
        {"a little noise in the detail", 0x1f, with([](PictureTone &t) { t.surroundDetail = surroundPattern(0, 3); }), true},
        {"other detail", 0, with([](PictureTone &t) { t.surroundDetail = surroundPattern(1.5); }), false},
        {"no detail kept", 0, with([](PictureTone &t) { t.surroundDetail.clear(); }), false},
        {"16 levels redder", 0, with([](PictureTone &t) { t.colourCells[31] = 106; }), true},
        {"17 levels redder", 0, with([](PictureTone &t) { t.colourCells[31] = 107; }), false},
        {"another colour", 0, with([](PictureTone &t) { t.colourCells = colourOf(90, -20); }), false},
        {"its greyscale copy", 0, with([](PictureTone &t) { t.colourCells = colourOf(1, -2); }), true},
        {"flat: 15 clear steps, the same detail", 0, with([](PictureTone &t) { t.clearSteps = 15; }), true},
        {"flat: 15 clear steps, other detail", 0,
         with([](PictureTone &t) { t.clearSteps = 15; t.surroundDetail = surroundPattern(1.5); }), false},
        {"flat: 15 clear steps, not on a surround, 5 bits apart", 0x1f,
         with([](PictureTone &t) { t.clearSteps = 15; t.paperCells = 76; }), false},
        {"a slight crop of it, 64 cells of surround, 13 bits apart", 0x1fff, with([](PictureTone &t) { t.paperCells = 64; }), true},
        {"a slight crop, other detail, 6 bits apart", 0x3f, with([](PictureTone &t) { t.paperCells = 64; t.surroundDetail = surroundPattern(1.5); }), false},
        {"6 bits apart, too little surround: 47 cells", 0x3f,
         with([](PictureTone &t) { t.paperCells = 47; t.surroundDetail.clear(); }), false},
        {"5 bits apart, not on a surround, other detail and colour", 0x1f,
         with([](PictureTone &t) { t.paperCells = 76; t.surroundDetail = surroundPattern(1.5); t.colourCells = colourOf(90, -20); }), true},
        {"5 bits apart, see-through, not on a surround, another colour", 0x1f,
         with([](PictureTone &t) { t.paperCells = 40; t.surroundDetail.clear(); t.colourCells = colourOf(90, -20); t.seeThrough = true; }), false},
        {"5 bits apart, see-through, not on a surround, 16 levels redder", 0x1f,
         with([](PictureTone &t) { t.paperCells = 40; t.surroundDetail.clear(); t.colourCells[31] = 106; t.seeThrough = true; }), true},
        {"5 bits apart, see-through, not on a surround, its greyscale copy", 0x1f,
         with([](PictureTone &t) { t.paperCells = 40; t.surroundDetail.clear(); t.colourCells = colourOf(1, -2); t.seeThrough = true; }), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearDuplicates(0, page, c.otherHash, c.other, 5), c.groups);
        EXPECT_EQ(nearDuplicates(c.otherHash, c.other, 0, page, 5), c.groups);
    }
}

namespace {

// A 32 × 32 bitmap as a tone keeps it for a print with a white border: a border three pixels
// wide at one bright level, and within it a photograph of little contrast of the given phase.
QByteArray borderedPattern(double phase, int noise = 0)
{
    QByteArray detail(32 * 32, '\0');
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool border = x < 3 || y < 3 || x >= 29 || y >= 29;
            const double within = -25 + 10 * std::sin(phase + x * 0.9) * std::cos(phase * 2 + y * 0.7);
            detail[y * 32 + x] = char(border ? 60 : std::lround(within) + ((x + y) % 2 ? noise : 0));
        }
    return detail;
}

} // namespace

// Prints with a white border: every print of one size shares its border, which the whole
// bitmaps correlate by; what lies within it must correlate too. A print whose border is too
// narrow to count as a surround (64 of 256 cells, as its slight crop has) still pairs with its
// crop further apart than the maximum when the finer look agrees.
TEST(NearDuplicates, PrintsWithABorderAreJudgedByWhatLiesWithin)
{
    const auto grey = colourOf(0, 0);
    const PictureTone print{170, 45, 64, grey, borderedPattern(0)};
    const auto with = [&print](auto change) {
        PictureTone tone = print;
        change(tone);
        return tone;
    };
    const struct {
        const char *name;
        PictureTone tone;
        uint64_t otherHash;
        PictureTone other;
        bool groups;
    } cases[] = {
        {"a narrow border against its crop, 13 bits apart", print, 0x1fff,
         with([](PictureTone &t) { t.surroundDetail = borderedPattern(0, 2); }), true},
        {"a narrow border against its crop, 14 bits apart", print, 0x3fff,
         with([](PictureTone &t) { t.surroundDetail = borderedPattern(0, 2); }), false},
        {"a narrow border against another photograph in the same border, 13 bits apart", print, 0x1fff,
         with([](PictureTone &t) { t.surroundDetail = borderedPattern(1.7); }), false},
        {"on a surround, another photograph in the same border, same hash",
         with([](PictureTone &t) { t.paperCells = 90; }), 0,
         with([](PictureTone &t) { t.paperCells = 90; t.surroundDetail = borderedPattern(1.7); }), false},
        {"on a surround, the same photograph, 13 bits apart", with([](PictureTone &t) { t.paperCells = 90; }), 0x1fff,
         with([](PictureTone &t) { t.paperCells = 90; t.surroundDetail = borderedPattern(0, 2); }), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearDuplicates(0, c.tone, c.otherHash, c.other, 5), c.groups);
        EXPECT_EQ(nearDuplicates(c.otherHash, c.other, 0, c.tone, 5), c.groups);
    }
}
