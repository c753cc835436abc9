// Measures how right Review's near-duplicate pairs are on real photographs, and writes the
// picture set it measures.
//
//   vellomar_bench_near --make-set OUT PHOTO...
//        writes, for each photograph, a folder with the original and 14 edited copies, and two
//        more pictures made of it on a white surround (a print with a white border, a product
//        shot), each with a 2 % crop; folders of low-contrast pictures (near-white scanned
//        pages, dusk skies, fog), each with one re-saved copy; 24 scanned pages of print in
//        three layouts, six of them with two rescans (scaled down; saved again at a low
//        quality); 8 more pages, each scanned again moved a few pixels, smaller and at a lower
//        quality; 8 text pages on a light grey ground, each scanned again at 80 % of the size, 5 %
//        brighter and at a lower quality; 12 flat graphics (coloured discs with labels), 12
//        stickers on transparency (such discs cut out) and 6 cut-out stickers whose disc fills
//        their square, each with a smaller copy.
//        Every folder is one picture: its files are its copies.
//   vellomar_bench_near OUT
//        prints the precision of the pairs Review would offer (keeper and each other member of
//        a likely group) and the recall of original↔copy pairs, with the grouping as it was
//        (hash distance alone, the old grey conversion) and as it is, and what findimagedupes
//        -t 95 finds on the same set where it is installed (bench/install-near-peers.sh), then
//        a sweep of the flatness threshold, and the finer looks measured for pages of print
//        (pairs between different pages, rescans found). Headline last: precision and recall
//        as it is.
#include "compress/HeicWriter.h"
#include "core/Fingerprints.h"
#include "core/MediaKind.h"
#include "core/scan/DuplicateGrouping.h"
#include "core/scan/KeeperRanking.h"
#include "media/ImageDecoder.h"
#include "BenchSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QTransform>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <vector>

using namespace vellomar;
using vellomar::bench::Random;

namespace {

constexpr int kMaxDistance = 5;
constexpr int kSetLongSide = 2048;

// The kinds of copy, with whether the grouping is meant to find them: turned, mirrored and
// framed copies are other pictures to a difference hash, and matching them is not asked.
struct EditKind {
    const char *name;
    bool meantToMatch;
};
const EditKind kEdits[] = {
    {"resized", true},     {"lowquality", true}, {"png", true},      {"heic", true},     {"webp", true},
    {"crop3", true},       {"crop10", true},     {"brighter", true}, {"watermark", true}, {"exifrotated", true},
    {"greyscale", true},   {"rotated", false},   {"mirrored", false}, {"framed", false},
};

bool saveAs(const QImage &image, const QString &path, const char *format, int quality)
{
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    return writer.write(image);
}

// JPEG bytes with an Exif block holding only the orientation, right after the start marker.
QByteArray withOrientation(const QByteArray &jpeg, uint16_t orientation)
{
    const char tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                         0, static_cast<char>(orientation), 0, 0, 0, 0, 0, 0};
    QByteArray segment("Exif\0\0", 6);
    segment.append(tiff, sizeof tiff);
    const int length = static_cast<int>(segment.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF)).append(segment);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

QImage cropped(const QImage &image, double share)
{
    const int dx = static_cast<int>(image.width() * share / 2);
    const int dy = static_cast<int>(image.height() * share / 2);
    return image.copy(dx, dy, image.width() - 2 * dx, image.height() - 2 * dy);
}

QImage brighter(const QImage &image)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const auto lift = [](int c) { return std::min(255, static_cast<int>(c * 1.1 + 20)); };
            line[x] = qRgb(lift(qRed(line[x])), lift(qGreen(line[x])), lift(qBlue(line[x])));
        }
    }
    return out;
}

QImage watermarked(const QImage &image)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&out);
    const QRectF box(out.width() * 0.70, out.height() * 0.88, out.width() * 0.26, out.height() * 0.07);
    painter.setOpacity(0.6);
    painter.fillRect(box, Qt::white);
    painter.setOpacity(0.8);
    for (int i = 0; i < 6; ++i)
        painter.fillRect(QRectF(box.x() + box.width() * (0.05 + i * 0.15), box.y() + box.height() * 0.3,
                                box.width() * 0.1, box.height() * 0.4),
                         QColor(40, 40, 40));
    return out;
}

QImage framed(const QImage &image)
{
    const int border = image.width() / 12;
    QImage out(image.width() + 2 * border, image.height() + 2 * border, QImage::Format_RGB32);
    out.fill(QColor(245, 245, 240));
    QPainter(&out).drawImage(border, border, image);
    return out;
}

bool writeEdits(const QImage &original, const QString &folder)
{
    QDir().mkpath(folder);
    const auto at = [&folder](const QString &name) -> QString { return folder + QLatin1Char('/') + name; };
    bool ok = saveAs(original, at(QStringLiteral("original.jpg")), "jpeg", 92);
    ok &= saveAs(original.scaled(original.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                 at(QStringLiteral("resized.jpg")), "jpeg", 90);
    ok &= saveAs(original, at(QStringLiteral("lowquality.jpg")), "jpeg", 25);
    ok &= saveAs(original, at(QStringLiteral("png.png")), "png", -1);
    {
        const std::optional<QByteArray> heic = compress::encodeHeic(original, 0.8, {});
        QFile file(at(QStringLiteral("heic.heic")));
        ok &= heic && file.open(QIODevice::WriteOnly) && file.write(*heic) == heic->size();
    }
    ok &= saveAs(original, at(QStringLiteral("webp.webp")), "webp", 85);
    ok &= saveAs(cropped(original, 0.03), at(QStringLiteral("crop3.jpg")), "jpeg", 90);
    ok &= saveAs(cropped(original, 0.10), at(QStringLiteral("crop10.jpg")), "jpeg", 90);
    ok &= saveAs(brighter(original), at(QStringLiteral("brighter.jpg")), "jpeg", 90);
    ok &= saveAs(watermarked(original), at(QStringLiteral("watermark.jpg")), "jpeg", 90);
    {
        // Stored turned a quarter to the left, with the orientation that turns it back.
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        ok &= writer.write(original.transformed(QTransform().rotate(-90)));
        QFile out(at(QStringLiteral("exifrotated.jpg")));
        const QByteArray tagged = withOrientation(jpeg, 6);
        ok &= out.open(QIODevice::WriteOnly) && out.write(tagged) == tagged.size();
    }
    ok &= saveAs(original.convertToFormat(QImage::Format_Grayscale8), at(QStringLiteral("greyscale.jpg")), "jpeg", 90);
    ok &= saveAs(original.transformed(QTransform().rotate(90)), at(QStringLiteral("rotated.jpg")), "jpeg", 90);
    ok &= saveAs(original.mirrored(true, false), at(QStringLiteral("mirrored.jpg")), "jpeg", 90);
    ok &= saveAs(framed(original), at(QStringLiteral("framed.jpg")), "jpeg", 90);
    return ok;
}

int clampLevel(double value)
{
    return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
}

void addNoise(QImage &image, Random &random, int amplitude)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = static_cast<int>(random.next() % (2 * amplitude + 1)) - amplitude;
            line[x] = qRgb(std::clamp(qRed(line[x]) + n, 0, 255), std::clamp(qGreen(line[x]) + n, 0, 255),
                           std::clamp(qBlue(line[x]) + n, 0, 255));
        }
    }
}

// The picture blurred by a Gaussian of the given standard deviation in pixels, rows and then
// columns, edges held.
QImage gaussianBlurred(const QImage &image, double sigma)
{
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> weights(static_cast<size_t>(2 * reach + 1));
    double total = 0;
    for (int i = -reach; i <= reach; ++i)
        total += weights[static_cast<size_t>(i + reach)] = std::exp(-i * i / (2 * sigma * sigma));
    for (double &weight : weights)
        weight /= total;
    const QImage in = image.convertToFormat(QImage::Format_RGB32);
    const int width = in.width();
    const int height = in.height();
    std::vector<double> across(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(in.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0};
            for (int i = -reach; i <= reach; ++i) {
                const QRgb pixel = line[std::clamp(x + i, 0, width - 1)];
                const double weight = weights[static_cast<size_t>(i + reach)];
                sum[0] += weight * qRed(pixel);
                sum[1] += weight * qGreen(pixel);
                sum[2] += weight * qBlue(pixel);
            }
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
            std::copy(sum, sum + 3, across.begin() + static_cast<ptrdiff_t>(at));
        }
    }
    QImage out(in.size(), QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0};
            for (int i = -reach; i <= reach; ++i) {
                const size_t at =
                    (static_cast<size_t>(std::clamp(y + i, 0, height - 1)) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
                const double weight = weights[static_cast<size_t>(i + reach)];
                for (int c = 0; c < 3; ++c)
                    sum[c] += weight * across[at + static_cast<size_t>(c)];
            }
            line[x] = qRgb(clampLevel(sum[0]), clampLevel(sum[1]), clampLevel(sum[2]));
        }
    }
    return out;
}

// A letter scanned pale: near-white paper with a slight shading, and the rows of words of one
// template (the same letterhead and margins for every letter, as from one sender), so that
// letters differ only in their lines.
QImage scannedPage(uint64_t seed, bool receipt)
{
    Random random(seed);
    const QSize size = receipt ? QSize(600, 1800) : QSize(1275, 1650);
    QImage page(size, QImage::Format_RGB32);
    const int paper = 240 + static_cast<int>(random.next() % 10);
    const double shade = random.unit() * 6;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int level = clampLevel(paper - shade * x / size.width() - 3.0 * y / size.height());
            line[x] = qRgb(level, level, std::max(0, level - 3));
        }
    }
    QPainter painter(&page);
    const int margin = size.width() / 8;
    // Letterhead: the same for every letter.
    painter.fillRect(margin, margin / 2, size.width() / 3, 30, QColor(185, 185, 190));
    int y = margin + 140 + static_cast<int>(random.next() % 40);
    while (y < size.height() - margin - 120) {
        int x = margin;
        const int lineEnd = size.width() - margin - static_cast<int>(random.next() % (size.width() / 6));
        while (x < lineEnd) {
            const int word = 15 + static_cast<int>(random.next() % 70);
            const int ink = 175 + static_cast<int>(random.next() % 35);
            painter.fillRect(x, y, std::min(word, lineEnd - x), 8, QColor(ink, ink, ink + 5));
            x += word + 10;
        }
        y += (random.next() % 7 == 0) ? 56 : 26;
    }
    painter.end();
    addNoise(page, random, 3);
    return page;
}

// A dusk sky over a dark skyline, or fog over still water: smooth, mostly top-to-bottom.
QImage lowLightScene(uint64_t seed, bool fog)
{
    Random random(seed);
    const QSize size(1600, 1067);
    QImage scene(size, QImage::Format_RGB32);
    const double horizon = 0.55 + random.unit() * 0.25;
    const QColor top = fog ? QColor::fromHsv(200, 10, 190 + static_cast<int>(random.next() % 30))
                           : QColor::fromHsv(215 + static_cast<int>(random.next() % 30), 160, 60 + static_cast<int>(random.next() % 40));
    const QColor low = fog ? QColor::fromHsv(200, 8, 200 + static_cast<int>(random.next() % 30))
                           : QColor::fromHsv(15 + static_cast<int>(random.next() % 25), 170, 190 + static_cast<int>(random.next() % 50));
    const double phase = random.unit() * 6.28;
    const double ridge = 0.02 + random.unit() * 0.04;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(scene.scanLine(y));
        const double t = std::min(1.0, double(y) / (size.height() * horizon));
        for (int x = 0; x < size.width(); ++x) {
            const double land = horizon - ridge * (1 + std::sin(phase + x * 0.004) * std::sin(x * 0.011));
            QRgb colour;
            if (double(y) / size.height() > land) {
                const int dark = fog ? 185 : 22;
                colour = qRgb(dark, dark, dark + 4);
            } else {
                colour = qRgb(clampLevel(top.red() + (low.red() - top.red()) * t),
                              clampLevel(top.green() + (low.green() - top.green()) * t),
                              clampLevel(top.blue() + (low.blue() - top.blue()) * t));
            }
            line[x] = colour;
        }
    }
    addNoise(scene, random, 3);
    return scene;
}

// The three layouts of the scanned documents: a full page of running text (a contract, a
// book), a letter (a few short lines, then its text) and two columns.
enum class PageLayout { text, letter, columns };

// One line of words as a scanner sees print: letters of x-height (some with ascenders) drawn as
// strokes, words apart, up to `width` points long.
void drawTextLine(QPainter &painter, Random &random, double x, double y, double width, double xHeight)
{
    const double end = x + width;
    while (x < end) {
        const int letters = 2 + static_cast<int>(random.next() % 9);
        for (int i = 0; i < letters && x < end; ++i) {
            const double letter = xHeight * (0.6 + random.unit() * 0.15);
            const bool tall = random.next() % 3 == 0;
            const double top = tall ? y - xHeight * 0.5 : y;
            painter.drawRect(QRectF(x, top, std::min(letter, end - x), y + xHeight - top));
            x += letter + xHeight * 0.18;
        }
        x += xHeight * 0.7;
    }
}

// Justified paragraphs, each opening indented and closing on a shorter line, from `top` down
// to `bottom`.
void drawParagraphs(QPainter &painter, Random &random, double left, double top, double width, double bottom,
                    double xHeight)
{
    const double leading = xHeight * 2.3;
    double y = top;
    while (y + leading < bottom) {
        const int lines = 8 + static_cast<int>(random.next() % 16);
        for (int line = 0; line < lines && y + leading < bottom; ++line) {
            const double indent = line == 0 ? xHeight * 2.5 : 0;
            const double length = line == lines - 1 ? width * (0.2 + random.unit() * 0.7) : width;
            drawTextLine(painter, random, left + indent, y, length - indent, xHeight);
            y += leading;
        }
    }
}

// A page as a flatbed scanner gives it: white paper with grain, dark print in one of three
// layouts, the block of print at a slightly different place and size on every page and the
// page a little tilted. Different seeds give different pages of the same layout.
QImage scannedDocument(uint64_t seed, PageLayout layout)
{
    Random random(seed);
    const QSize size(1240, 1754); // A4 at 150 dpi
    QImage page(size, QImage::Format_RGB32);
    const int paper = 238 + static_cast<int>(random.next() % 12);
    page.fill(QColor(paper, paper, paper - 2));
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate((random.unit() - 0.5) * 2.4);
    const double scale = 0.94 + random.unit() * 0.12;
    painter.scale(scale, scale);
    painter.translate(-size.width() / 2.0 + (random.unit() - 0.5) * 60, -size.height() / 2.0 + (random.unit() - 0.5) * 80);
    const int ink = 25 + static_cast<int>(random.next() % 45);
    painter.setPen(QPen(QColor(ink, ink, ink + 6), 1.0));
    painter.setBrush(Qt::NoBrush);
    const double xHeight = 5;
    const double left = 150;
    const double right = size.width() - 150;
    const double bottom = 520 + random.unit() * 260;
    switch (layout) {
    case PageLayout::text:
        drawParagraphs(painter, random, left, 150, right - left, bottom, xHeight);
        break;
    case PageLayout::letter:
        for (int i = 0; i < 4; ++i)
            drawTextLine(painter, random, left, 150 + i * 23, 330 * (0.4 + random.unit() * 0.6), xHeight);
        drawTextLine(painter, random, right - 200, 290, 200, xHeight);
        drawParagraphs(painter, random, left, 380, right - left, bottom, xHeight);
        break;
    case PageLayout::columns: {
        const double gutter = 40;
        const double column = (right - left - gutter) / 2;
        drawParagraphs(painter, random, left, 150, column, bottom, xHeight);
        drawParagraphs(painter, random, left + column + gutter, 150, column, bottom - random.unit() * 300, xHeight);
        break;
    }
    }
    painter.end();
    // The scanner's lamp lights the middle of the glass best: the same falloff towards both
    // sides on every page it scans.
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(page.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double across = 2.0 * x / size.width() - 1;
            const double light = 1 - 0.07 * across * across;
            line[x] = qRgb(clampLevel(qRed(line[x]) * light), clampLevel(qGreen(line[x]) * light),
                           clampLevel(qBlue(line[x]) * light));
        }
    }
    addNoise(page, random, 8);
    return page;
}

// A page of running text as a scanner with a grey lid gives it: a light grey ground, dark print
// whose block ends at a different height on every page, tilted up to 1.2° either way, the
// optics' slight blur (a Gaussian of 0.6 pixels) and the sensor's grain.
QImage greyGroundPage(uint64_t seed)
{
    Random random(seed);
    const QSize size(1240, 1754); // A4 at 150 dpi
    QImage page(size, QImage::Format_RGB32);
    const int ground = 212 + static_cast<int>(random.next() % 16);
    page.fill(QColor(ground, ground, ground + 1));
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate((random.unit() - 0.5) * 2.4);
    painter.translate(-size.width() / 2.0 + (random.unit() - 0.5) * 40, -size.height() / 2.0 + (random.unit() - 0.5) * 40);
    const int ink = 20 + static_cast<int>(random.next() % 40);
    painter.setPen(QPen(QColor(ink, ink, ink + 4), 1.0));
    painter.setBrush(Qt::NoBrush);
    const double left = 140 + random.unit() * 30;
    drawParagraphs(painter, random, left, 140 + random.unit() * 40, size.width() - 2 * left,
                   700 + random.unit() * 900, 5);
    painter.end();
    page = gaussianBlurred(page, 0.6);
    addNoise(page, random, 6);
    return page;
}

// The same page scanned again at 80 % of the resolution, the lamp 5 % brighter.
QImage rescannedBrighter(const QImage &page)
{
    QImage out = page.scaled(page.size() * 0.8, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgb(clampLevel(qRed(line[x]) * 1.05), clampLevel(qGreen(line[x]) * 1.05),
                           clampLevel(qBlue(line[x]) * 1.05));
    }
    return out;
}

// The page moved on the scanner's glass by a few pixels: what comes in at one edge is paper.
QImage shifted(const QImage &page, int dx, int dy)
{
    QImage out(page.size(), QImage::Format_RGB32);
    out.fill(page.pixel(page.width() / 2, 4));
    QPainter(&out).drawImage(dx, dy, page);
    return out;
}

// A photograph as a print with a wide white border, or as a product shot: a rounded cut of it
// standing on white. Either way a fifth of the picture and more is bare white. Mirrored (the
// print left to right, the cut upside down), so that each is a picture of its own beside the
// photograph and its copies.
QImage onWhite(const QImage &photo, bool product)
{
    const QSize size(1600, 1200);
    QImage out(size, QImage::Format_RGB32);
    out.fill(product ? QColor(255, 255, 255) : QColor(250, 250, 248));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (product) {
        const QRectF box(size.width() * 0.22, size.height() * 0.12, size.width() * 0.56, size.height() * 0.76);
        QPainterPath outline;
        outline.addRoundedRect(box, box.width() * 0.25, box.height() * 0.25);
        painter.setClipPath(outline);
        // The middle of the photograph, as an object would fill the frame.
        const QRectF source(photo.width() * 0.2, photo.height() * 0.15, photo.width() * 0.6, photo.height() * 0.7);
        painter.drawImage(box, photo.mirrored(false, true), source);
    } else {
        const QRectF box(size.width() * 0.12, size.height() * 0.12, size.width() * 0.76, size.height() * 0.76);
        painter.drawImage(box, photo.mirrored(true, false));
    }
    return out;
}

// A flat graphic: a disc of one colour on white with a short label, as a sticker, an icon or
// a logo is drawn, or cut out (on transparency). Different labels and colours make different
// graphics.
QImage flatGraphic(const QColor &colour, const QString &label, bool cutOut = false, double margin = 56)
{
    QImage out(512, 512, QImage::Format_ARGB32);
    out.fill(cutOut ? Qt::transparent : Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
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

int makeSet(const QString &out, const QStringList &photos)
{
    int folders = 0;
    int whiteShots = 0;
    for (const QString &photo : photos) {
        QImage original = media::decodeImage(photo, kSetLongSide).convertToFormat(QImage::Format_RGB32);
        if (original.isNull()) {
            std::fprintf(stderr, "does not decode: %s\n", qPrintable(photo));
            continue;
        }
        const QString folder = QStringLiteral("%1/photo-%2").arg(out, QFileInfo(photo).completeBaseName());
        if (!writeEdits(original, folder)) {
            std::fprintf(stderr, "could not write every copy of %s\n", qPrintable(photo));
            return 1;
        }
        // The same photograph on a white surround, twice, each with a slight crop.
        for (const bool product : {false, true}) {
            const QImage shot = onWhite(original, product);
            const QString white = QStringLiteral("%1/white-%2-%3")
                                      .arg(out, QFileInfo(photo).completeBaseName(),
                                           product ? QStringLiteral("product") : QStringLiteral("print"));
            QDir().mkpath(white);
            if (!saveAs(shot, white + QStringLiteral("/original.jpg"), "jpeg", 92)
                || !saveAs(cropped(shot, 0.02), white + QStringLiteral("/crop2.jpg"), "jpeg", 90)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(white));
                return 1;
            }
            ++whiteShots;
        }
        ++folders;
    }
    const auto writeWithCopy = [&](const QImage &image, const QString &name) {
        const QString folder = QStringLiteral("%1/%2").arg(out, name);
        QDir().mkpath(folder);
        return saveAs(image, folder + QStringLiteral("/original.jpg"), "jpeg", 92)
            && saveAs(image, folder + QStringLiteral("/resaved.jpg"), "jpeg", 70);
    };
    bool ok = true;
    for (int i = 0; i < 18; ++i)
        ok &= writeWithCopy(scannedPage(1000 + i, false), QStringLiteral("page-%1").arg(i, 2, 10, QLatin1Char('0')));
    ok &= writeWithCopy(scannedPage(2000, true), QStringLiteral("page-receipt"));
    for (int i = 0; i < 10; ++i)
        ok &= writeWithCopy(lowLightScene(3000 + i, false), QStringLiteral("dusk-%1").arg(i, 2, 10, QLatin1Char('0')));
    for (int i = 0; i < 6; ++i)
        ok &= writeWithCopy(lowLightScene(4000 + i, true), QStringLiteral("fog-%1").arg(i, 2, 10, QLatin1Char('0')));
    // Scanned documents: different pages in three layouts, and for a few of them the same page
    // scaled down and saved again at a low quality.
    constexpr int kDocuments = 24;
    constexpr PageLayout kLayouts[] = {PageLayout::text, PageLayout::letter, PageLayout::columns};
    for (int i = 0; i < kDocuments; ++i) {
        const QImage page = scannedDocument(5000 + i, kLayouts[i % 3]);
        const QString folder = QStringLiteral("%1/doc-%2").arg(out).arg(i, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        ok &= saveAs(page, folder + QStringLiteral("/original.jpg"), "jpeg", 85);
        if (i % 4 == 0) {
            ok &= saveAs(page.scaled(page.size() * 0.6, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                         folder + QStringLiteral("/rescan-resized.jpg"), "jpeg", 85);
            ok &= saveAs(page, folder + QStringLiteral("/rescan-recompressed.jpg"), "jpeg", 40);
        }
    }
    // Pages scanned again: moved a few pixels on the glass, scanned at a lower resolution and
    // saved at a lower quality, in eight mixes.
    constexpr int kRescanned = 8;
    for (int i = 0; i < kRescanned; ++i) {
        const QImage page = scannedDocument(6000 + i, kLayouts[i % 3]);
        const QString folder = QStringLiteral("%1/scan-%2").arg(out).arg(i, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        ok &= saveAs(page, folder + QStringLiteral("/original.jpg"), "jpeg", 85);
        const int dx = (i % 2 ? 1 : -1) * (2 + i % 4);
        const int dy = (i % 3 ? -1 : 1) * (1 + (i * 3) % 5);
        const double scale = 0.5 + 0.05 * i;
        const QImage again = shifted(page, dx, dy);
        ok &= saveAs(again.scaled(again.size() * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                     folder + QStringLiteral("/rescan.jpg"), "jpeg", 45 + 5 * i);
    }
    // Text pages on a grey ground, each scanned again smaller, brighter and at a lower quality.
    constexpr int kGreyPages = 8;
    for (int i = 0; i < kGreyPages; ++i) {
        const QImage page = greyGroundPage(7000 + i);
        const QString folder = QStringLiteral("%1/greypage-%2").arg(out).arg(i, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        ok &= saveAs(page, folder + QStringLiteral("/original.jpg"), "jpeg", 85);
        ok &= saveAs(rescannedBrighter(page), folder + QStringLiteral("/rescan.jpg"), "jpeg", 60);
    }
    // Flat graphics: discs of four colours of about one brightness, each with three labels; each
    // saved again smaller as PNG, a copy that should group with it.
    const QColor discColours[] = {QColor(214, 48, 49), QColor(0, 148, 68), QColor(9, 132, 227), QColor(232, 67, 147)};
    const QString labels[] = {QStringLiteral("SALE"), QStringLiteral("NEW"), QStringLiteral("-50%")};
    int graphics = 0;
    for (size_t colour = 0; colour < std::size(discColours); ++colour)
        for (size_t label = 0; label < std::size(labels); ++label) {
            const QImage graphic = flatGraphic(discColours[colour], labels[label]);
            const QString folder = QStringLiteral("%1/flat-%2").arg(out).arg(graphics++, 2, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            ok &= saveAs(graphic, folder + QStringLiteral("/original.png"), "png", -1);
            ok &= saveAs(graphic.scaled(300, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                         folder + QStringLiteral("/smaller.png"), "png", -1);
        }
    // Stickers cut out: the same discs on transparency, with words of their own (so that none
    // is one of the graphics above as a viewer shows it), each with a smaller copy.
    const QString cutOutLabels[] = {QStringLiteral("HOT"), QStringLiteral("FREE"), QStringLiteral("1+1")};
    int cutOuts = 0;
    for (size_t colour = 0; colour < std::size(discColours); ++colour)
        for (size_t label = 0; label < std::size(cutOutLabels); ++label) {
            const QImage sticker = flatGraphic(discColours[colour], cutOutLabels[label], true);
            const QString folder = QStringLiteral("%1/cutout-%2").arg(out).arg(cutOuts++, 2, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            ok &= saveAs(sticker, folder + QStringLiteral("/original.png"), "png", -1);
            ok &= saveAs(sticker.scaled(300, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                         folder + QStringLiteral("/smaller.png"), "png", -1);
        }
    // Stickers whose disc fills their square, on transparency: little of them is surround, and
    // drawn onto white their grey bitmaps barely differ whatever their colour and label.
    const QColor fillingColours[] = {QColor(46, 204, 113), QColor(0, 188, 212), QColor(241, 196, 15),
                                     QColor(142, 68, 173), QColor(231, 76, 60), QColor(52, 152, 219)};
    int filling = 0;
    for (const QColor &colour : fillingColours) {
        const QImage sticker = flatGraphic(colour, QStringLiteral("S%1").arg(filling + 2), true, 4);
        const QString folder = QStringLiteral("%1/fullcut-%2").arg(out).arg(filling++, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        ok &= saveAs(sticker, folder + QStringLiteral("/original.png"), "png", -1);
        ok &= saveAs(sticker.scaled(300, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                     folder + QStringLiteral("/smaller.png"), "png", -1);
    }
    std::printf("wrote %d photographs with %zu copies each, %d of them on white with a crop, 35 low-contrast "
                "pictures, %d scanned documents, %d pages with a rescan, %d text pages on a grey ground with a "
                "rescan, %d flat graphics, %d stickers on transparency and %d that fill their square\n",
                folders, std::size(kEdits), whiteShots, kDocuments, kRescanned, kGreyPages, graphics, cutOuts, filling);
    return ok ? 0 : 1;
}

// The grey bitmap as it was made before every decode was converted to one pixel format.
std::optional<uint64_t> formerHash(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QImage opaque = image;
    if (opaque.hasAlphaChannel()) {
        opaque = opaque.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        opaque.reinterpretAsFormat(QImage::Format_RGB32);
    }
    const QImage grey = opaque.convertToFormat(QImage::Format_Grayscale8).scaled(9, 8, Qt::IgnoreAspectRatio,
                                                                                 Qt::SmoothTransformation);
    uint64_t hash = 0;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            if (grey.constScanLine(row)[column] > grey.constScanLine(row)[column + 1])
                hash |= uint64_t{1} << (8 * row + column);
    return hash;
}

// Finer looks a pair within the hash distance could be asked to pass as well, measured side by
// side: bits in 64-bit words, compared by the number that differ.
using Bits = std::vector<uint64_t>;

int bitDistance(const Bits &a, const Bits &b)
{
    if (a.size() != b.size() || a.empty())
        return 1 << 20;
    int distance = 0;
    for (size_t i = 0; i < a.size(); ++i)
        distance += std::popcount(a[i] ^ b[i]);
    return distance;
}

void setBit(Bits &bits, size_t bit)
{
    if (bits.size() <= bit / 64)
        bits.resize(bit / 64 + 1);
    bits[bit / 64] |= uint64_t{1} << (bit % 64);
}

// A difference hash of `columns` × `rows` comparisons, left against right neighbour, or (when
// `vertical`) top against the pixel below.
Bits differenceHash(const QImage &decoded, int columns, int rows, bool vertical)
{
    const int width = vertical ? columns : columns + 1;
    const int height = vertical ? rows + 1 : rows;
    const auto bitmap = core::grayBitmap(decoded, width, height);
    Bits bits((static_cast<size_t>(columns * rows) + 63) / 64);
    if (!bitmap)
        return {};
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const uint8_t here = (*bitmap)[static_cast<size_t>(row * width + column)];
            const uint8_t next = vertical ? (*bitmap)[static_cast<size_t>((row + 1) * width + column)]
                                          : (*bitmap)[static_cast<size_t>(row * width + column + 1)];
            if (here > next)
                setBit(bits, static_cast<size_t>(row * columns + column));
        }
    return bits;
}

// The low-frequency DCT hash: the `keep` × `keep` lowest cosine coefficients of a `size` × `size`
// grey bitmap, but the mean, each set when above their median.
Bits cosineHash(const QImage &decoded, int size, int keep)
{
    const auto bitmap = core::grayBitmap(decoded, size, size);
    if (!bitmap)
        return {};
    std::vector<double> basis(static_cast<size_t>(keep * size));
    for (int u = 0; u < keep; ++u)
        for (int x = 0; x < size; ++x)
            basis[static_cast<size_t>(u * size + x)] = std::cos((2 * x + 1) * u * M_PI / (2.0 * size));
    std::vector<double> rowsDone(static_cast<size_t>(size * keep));
    for (int y = 0; y < size; ++y)
        for (int u = 0; u < keep; ++u) {
            double sum = 0;
            for (int x = 0; x < size; ++x)
                sum += (*bitmap)[static_cast<size_t>(y * size + x)] * basis[static_cast<size_t>(u * size + x)];
            rowsDone[static_cast<size_t>(y * keep + u)] = sum;
        }
    std::vector<double> coefficients;
    for (int v = 0; v < keep; ++v)
        for (int u = 0; u < keep; ++u) {
            if (u == 0 && v == 0)
                continue;
            double sum = 0;
            for (int y = 0; y < size; ++y)
                sum += rowsDone[static_cast<size_t>(y * keep + u)] * basis[static_cast<size_t>(v * size + y)];
            coefficients.push_back(sum);
        }
    std::vector<double> sorted = coefficients;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    Bits bits((coefficients.size() + 63) / 64);
    for (size_t i = 0; i < coefficients.size(); ++i)
        if (coefficients[i] > median)
            setBit(bits, i);
    return bits;
}

// Mean colour of each of n × n cells, as the two colour-difference channels (Cb, Cr) or as
// red, green and blue, the picture drawn onto black.
std::vector<int> colourGrid(const QImage &decoded, int n, bool chroma)
{
    QImage opaque = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    opaque.reinterpretAsFormat(QImage::Format_RGB32);
    const QImage cells = opaque.scaled(n, n, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::vector<int> values;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const QRgb c = cells.pixel(x, y);
            if (chroma) {
                const double luma = 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
                values.push_back(int(std::lround(0.564 * (qBlue(c) - luma))));
                values.push_back(int(std::lround(0.713 * (qRed(c) - luma))));
            } else {
                values.push_back(qRed(c));
                values.push_back(qGreen(c));
                values.push_back(qBlue(c));
            }
        }
    return values;
}

int largestGap(const std::vector<int> &a, const std::vector<int> &b)
{
    if (a.size() != b.size() || a.empty())
        return 1 << 20;
    int gap = 0;
    for (size_t i = 0; i < a.size(); ++i)
        gap = std::max(gap, std::abs(a[i] - b[i]));
    return gap;
}

// How much of a picture is one plain level: of its 16 × 16 grey cells, the most within a
// window of 17 levels.
int plainCellsOf(const QImage &decoded)
{
    const auto cells = core::grayBitmap(decoded, 16, 16);
    if (!cells)
        return 0;
    int most = 0;
    for (int centre = 0; centre < 256; ++centre)
        most = std::max(most, int(std::count_if(cells->begin(), cells->end(),
                                                [centre](uint8_t v) { return std::abs(int(v) - centre) <= 8; })));
    return most;
}

struct ColourLook {
    const char *name;
    std::function<std::vector<int>(const QImage &)> make;
};

const std::vector<ColourLook> &colourLooks()
{
    static const std::vector<ColourLook> looks = {
        {"mean chroma", [](const QImage &d) { return colourGrid(d, 1, true); }},
        {"chroma 2x2", [](const QImage &d) { return colourGrid(d, 2, true); }},
        {"chroma 4x4", [](const QImage &d) { return colourGrid(d, 4, true); }},
        {"RGB 4x4", [](const QImage &d) { return colourGrid(d, 4, false); }},
    };
    return looks;
}

struct FinerLook {
    const char *name;
    std::function<Bits(const QImage &)> make;
    std::vector<int> limits;
};

const std::vector<FinerLook> &finerLooks()
{
    static const std::vector<FinerLook> looks = {
        {"difference 17x16 (256 bits)", [](const QImage &d) { return differenceHash(d, 16, 16, false); },
         {20, 30, 40, 50, 60, 70, 80}},
        {"difference 9x8 + top-bottom 8x9 (128 bits)", [](const QImage &d) {
             Bits bits = differenceHash(d, 8, 8, true);
             bits.push_back(differenceHash(d, 8, 8, false).at(0));
             return bits;
         }, {6, 8, 10, 12, 14, 16, 20}},
        {"top-bottom 16x17 (256 bits)", [](const QImage &d) { return differenceHash(d, 16, 16, true); },
         {20, 30, 40, 50, 60, 70, 80}},
        {"DCT 8x8 of 32x32 (63 bits)", [](const QImage &d) { return cosineHash(d, 32, 8); },
         {6, 8, 10, 12, 14, 16, 20, 24}},
        {"DCT 16x16 of 64x64 (255 bits)", [](const QImage &d) { return cosineHash(d, 64, 16); },
         {20, 30, 40, 50, 60, 70, 80, 90}},
    };
    return looks;
}

// Grey bitmaps compared by their correlation: profiles of a page's lines (few columns, many
// rows), and the 32 × 32 bitmap the check keeps for pictures on a surround (the last).
const std::vector<std::pair<int, int>> profileSizes = {{1, 128}, {4, 64}, {32, 32}};

struct Picture {
    QString path;
    QString truth; // the folder: one picture and its copies
    QString kind;  // the file's base name: original, or the edit
    int64_t byteSize = 0;
    std::optional<uint64_t> formerHash;
    std::optional<core::PerceptualPrint> print;
    std::vector<uint8_t> bitmap; // 9 × 8 grey, as the print is made
    std::vector<Bits> finer;     // one per finerLooks()
    std::vector<std::vector<int>> colours; // one per colourLooks()
    int plainCells = 0;          // plainCellsOf()
    std::vector<std::vector<uint8_t>> profiles; // one per profileSizes
    double paperShare = 0;       // of a 16 × 16 grey bitmap, cells as bright as its brightest, within 8 levels
};

struct Score {
    int shown = 0;
    int right = 0;
    std::map<QString, std::pair<int, int>> recallByKind; // kind → {found, of}
    int found = 0;      // original↔copy pairs in one group, of the kinds meant to match
    int foundOf = 0;
    int lowFound = 0;   // the same for low-contrast pictures
    int lowOf = 0;
    int photoShown = 0; // pairs shown with a photograph on either side
    int photoRight = 0;
    int documentWrong = 0;   // pairs shown between two different scanned documents
    int rescansFound = 0;    // a document's original and its rescan in one group
    int rescansOf = 0;
    int shiftedFound = 0;    // the same for pages scanned again, moved a few pixels
    int shiftedOf = 0;
    int whiteFound = 0;      // a photograph on white and its slight crop in one group
    int whiteOf = 0;
    int flatWrong = 0;       // pairs shown between two different flat graphics
    int flatFound = 0;       // a flat graphic and its smaller copy in one group
    int flatOf = 0;
    int cutOutWrong = 0;     // the same for stickers on transparency
    int cutOutFound = 0;
    int cutOutOf = 0;
    int greyFound = 0;       // a text page on a grey ground and its rescan in one group
    int greyOf = 0;
    int fillingWrong = 0;    // pairs shown between two different stickers that fill their square
    int fillingFound = 0;
    int fillingOf = 0;
    QStringList wrongPairs;  // keeper ↔ member from different pictures
    QStringList missedPairs; // original ↔ copy of a kind meant to match, not in one group
    [[nodiscard]] double precision() const { return shown ? double(right) / shown : 1.0; }
    [[nodiscard]] double recall() const { return foundOf ? double(found) / foundOf : 0.0; }
    [[nodiscard]] double photoPrecision() const { return photoShown ? double(photoRight) / photoShown : 1.0; }
};

QString describePair(const Picture &a, const Picture &b)
{
    const auto one = [](const Picture &p) {
        return p.print ? QStringLiteral("%1/%2 (mean %3, steps %4, surround %5)")
                             .arg(p.truth, p.kind)
                             .arg(p.print->tone.greyMean)
                             .arg(p.print->tone.clearSteps)
                             .arg(p.print->tone.paperCells)
                       : QStringLiteral("%1/%2").arg(p.truth, p.kind);
    };
    const int distance = a.print && b.print ? core::hammingDistance(a.print->hash, b.print->hash) : -1;
    return QStringLiteral("%1 ~ %2, distance %3").arg(one(a), one(b)).arg(distance);
}

bool isPhotograph(const QString &truth)
{
    return truth.startsWith(QLatin1String("photo-"));
}

// A scanned page: one of the documents, a page scanned again, or a text page on a grey ground.
bool isDocument(const QString &truth)
{
    return truth.startsWith(QLatin1String("doc-")) || truth.startsWith(QLatin1String("scan-"))
        || truth.startsWith(QLatin1String("greypage-"));
}

bool isGreyGroundPage(const QString &truth)
{
    return truth.startsWith(QLatin1String("greypage-"));
}

bool isFillingSticker(const QString &truth)
{
    return truth.startsWith(QLatin1String("fullcut-"));
}

bool isRescanned(const QString &truth)
{
    return truth.startsWith(QLatin1String("scan-"));
}

bool isOnWhite(const QString &truth)
{
    return truth.startsWith(QLatin1String("white-"));
}

bool isFlatGraphic(const QString &truth)
{
    return truth.startsWith(QLatin1String("flat-"));
}

bool isCutOut(const QString &truth)
{
    return truth.startsWith(QLatin1String("cutout-"));
}

bool meantToMatch(const QString &kind)
{
    for (const EditKind &edit : kEdits)
        if (kind == QLatin1String(edit.name))
            return edit.meantToMatch;
    return true;
}

// Scores groups made by one greedy pass over `pictures` in order, the pair test given.
template <typename Pairs>
Score score(const std::vector<Picture> &pictures, Pairs pairs)
{
    QList<core::MediaItem> items;
    std::map<QString, const Picture *> byPath;
    for (const Picture &picture : pictures) {
        core::MediaItem item;
        item.path = picture.path;
        item.kind = core::MediaKind::photo;
        item.byteSize = picture.byteSize;
        items.append(item);
        byPath[picture.path] = &picture;
    }
    std::vector<bool> used(pictures.size());
    std::map<QString, int> groupOf;
    Score result;
    int groupCount = 0;
    for (size_t seed = 0; seed < pictures.size(); ++seed) {
        if (used[seed] || !pairs(pictures[seed], pictures[seed]))
            continue;
        used[seed] = true;
        QList<core::MediaItem> members{items[static_cast<qsizetype>(seed)]};
        for (size_t other = seed + 1; other < pictures.size(); ++other)
            if (!used[other] && pairs(pictures[seed], pictures[other])) {
                used[other] = true;
                members.append(items[static_cast<qsizetype>(other)]);
            }
        if (members.size() < 2)
            continue;
        ++groupCount;
        const core::MediaItem &keeper = core::pickKeeper(members);
        for (const core::MediaItem &member : members) {
            groupOf[member.path] = groupCount;
            if (member.path == keeper.path)
                continue;
            ++result.shown;
            const QString &memberTruth = byPath[member.path]->truth;
            const QString &keeperTruth = byPath[keeper.path]->truth;
            const bool right = memberTruth == keeperTruth;
            result.right += right;
            if (isPhotograph(memberTruth) || isPhotograph(keeperTruth)) {
                ++result.photoShown;
                result.photoRight += right;
            }
            if (!right && isDocument(memberTruth) && isDocument(keeperTruth))
                ++result.documentWrong;
            if (!right && isFlatGraphic(memberTruth) && isFlatGraphic(keeperTruth))
                ++result.flatWrong;
            if (!right && isCutOut(memberTruth) && isCutOut(keeperTruth))
                ++result.cutOutWrong;
            if (!right && isFillingSticker(memberTruth) && isFillingSticker(keeperTruth))
                ++result.fillingWrong;
            if (!right)
                result.wrongPairs.append(describePair(*byPath[keeper.path], *byPath[member.path]));
        }
    }
    for (const Picture &original : pictures) {
        if (original.kind != QLatin1String("original"))
            continue;
        for (const Picture &copy : pictures) {
            if (copy.truth != original.truth || copy.path == original.path)
                continue;
            const bool together = groupOf.count(original.path) && groupOf.count(copy.path)
                && groupOf[original.path] == groupOf[copy.path];
            auto &[found, of] = result.recallByKind[copy.kind];
            found += together;
            ++of;
            // The count of the kind of picture the pair belongs to; a pair not found is listed.
            const auto tally = [&](int &kindFound, int &kindOf) {
                kindFound += together;
                ++kindOf;
                if (!together)
                    result.missedPairs.append(describePair(original, copy));
            };
            if (isGreyGroundPage(original.truth))
                tally(result.greyFound, result.greyOf);
            else if (isFillingSticker(original.truth))
                tally(result.fillingFound, result.fillingOf);
            else if (isRescanned(original.truth))
                tally(result.shiftedFound, result.shiftedOf);
            else if (isOnWhite(original.truth))
                tally(result.whiteFound, result.whiteOf);
            else if (isFlatGraphic(original.truth))
                tally(result.flatFound, result.flatOf);
            else if (isCutOut(original.truth))
                tally(result.cutOutFound, result.cutOutOf);
            else if (isDocument(original.truth))
                tally(result.rescansFound, result.rescansOf);
            else if (!isPhotograph(original.truth)) {
                result.lowFound += together;
                ++result.lowOf;
            } else if (meantToMatch(copy.kind))
                tally(result.found, result.foundOf);
        }
    }
    return result;
}

void printScore(const char *title, const Score &s)
{
    std::printf("%s: %d pairs shown, %d right, precision %.3f (photographs %.3f); original-copy recall %.3f (%d of %d, "
                "kinds meant to match), low-contrast copies %d of %d; documents: %d pairs of different pages, "
                "%d of %d rescans found, %d of %d moved rescans found; on white: %d of %d crops found; flat "
                "graphics: %d pairs of different ones, %d of %d copies found; on transparency: %d pairs of "
                "different ones, %d of %d copies found; text pages on grey: %d of %d rescans found; stickers "
                "filling their square: %d pairs of different ones, %d of %d copies found\n",
                title, s.shown, s.right, s.precision(), s.photoPrecision(), s.recall(), s.found, s.foundOf, s.lowFound,
                s.lowOf, s.documentWrong, s.rescansFound, s.rescansOf, s.shiftedFound, s.shiftedOf, s.whiteFound,
                s.whiteOf, s.flatWrong, s.flatFound, s.flatOf, s.cutOutWrong, s.cutOutFound, s.cutOutOf, s.greyFound,
                s.greyOf, s.fillingWrong, s.fillingFound, s.fillingOf);
    for (const QString &pair : s.wrongPairs)
        std::printf("   wrong: %s\n", qPrintable(pair));
    for (const QString &pair : s.missedPairs)
        std::printf("   missed: %s\n", qPrintable(pair));
    std::printf("   by kind:");
    for (const auto &[kind, counts] : s.recallByKind)
        std::printf(" %s %d/%d", qPrintable(kind), counts.first, counts.second);
    std::printf("\n");
}

int evaluate(const QString &root)
{
    std::vector<Picture> pictures;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        Picture picture;
        picture.path = info.filePath();
        picture.truth = info.dir().dirName();
        picture.kind = info.completeBaseName();
        picture.byteSize = info.size();
        pictures.push_back(picture);
    }
    // The order a scan lists them in: folders, then names, in byte order.
    std::sort(pictures.begin(), pictures.end(), [](const Picture &a, const Picture &b) {
        return a.truth != b.truth ? a.truth.toUtf8() < b.truth.toUtf8() : a.path.toUtf8() < b.path.toUtf8();
    });
    for (Picture &picture : pictures) {
        const QImage decoded = media::decodeImage(picture.path, 256);
        picture.formerHash = formerHash(decoded);
        const core::PhotoReading reading = core::readPerceptualPrint(picture.path);
        picture.print = reading.print;
        if (auto bitmap = core::grayBitmap(decoded, 9, 8))
            picture.bitmap = std::move(*bitmap);
        for (const FinerLook &look : finerLooks())
            picture.finer.push_back(look.make(decoded));
        for (const ColourLook &look : colourLooks())
            picture.colours.push_back(look.make(decoded));
        picture.plainCells = plainCellsOf(decoded);
        for (const auto &[columns, rows] : profileSizes)
            picture.profiles.push_back(core::grayBitmap(decoded, columns, rows).value_or(std::vector<uint8_t>{}));
        if (auto fine = core::grayBitmap(decoded, 16, 16)) {
            const int brightest = *std::max_element(fine->begin(), fine->end());
            picture.paperShare = brightest < 200 ? 0.0
                : double(std::count_if(fine->begin(), fine->end(), [&](uint8_t v) { return v + 8 >= brightest; })) / 256;
        }
    }

    const Score before = score(pictures, [](const Picture &a, const Picture &b) {
        return a.formerHash && b.formerHash && core::hammingDistance(*a.formerHash, *b.formerHash) <= kMaxDistance;
    });
    const Score hashAlone = score(pictures, [](const Picture &a, const Picture &b) {
        return a.print && b.print && core::hammingDistance(a.print->hash, b.print->hash) <= kMaxDistance;
    });
    // The check as it was before pages of print were told apart: hash and tone alone.
    const auto toneCheck = [](const Picture &a, const Picture &b) {
        if (!a.print || !b.print)
            return false;
        core::PictureTone toneA = a.print->tone;
        core::PictureTone toneB = b.print->tone;
        toneA.paperCells = toneB.paperCells = 0;
        return core::nearDuplicates(a.print->hash, toneA, b.print->hash, toneB, kMaxDistance);
    };
    const Score toneAlone = score(pictures, toneCheck);
    const Score after = score(pictures, [](const Picture &a, const Picture &b) {
        return a.print && b.print && core::nearDuplicates(a.print->hash, a.print->tone, b.print->hash, b.print->tone, kMaxDistance);
    });

    // What Debian's findimagedupes groups at 95 % alike, where it is installed
    // (bench/install-near-peers.sh).
    std::map<QString, int> peerGroupOf;
    bool peerRan = false;
    {
        QProcess peer;
        peer.start(QStringLiteral("findimagedupes"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("95"),
                                                      QStringLiteral("-R"), root});
        if (peer.waitForStarted() && peer.waitForFinished(-1) && peer.exitStatus() == QProcess::NormalExit) {
            peerRan = true;
            int group = 0;
            for (const QByteArray &line : peer.readAllStandardOutput().split('\n')) {
                ++group;
                for (const QByteArray &path : line.split(' '))
                    if (!path.isEmpty())
                        peerGroupOf[QString::fromUtf8(path)] = group;
            }
        }
    }
    const Score peerScore = score(pictures, [&peerGroupOf](const Picture &a, const Picture &b) {
        const auto groupA = peerGroupOf.find(a.path);
        const auto groupB = peerGroupOf.find(b.path);
        return groupA != peerGroupOf.end() && groupB != peerGroupOf.end() && groupA->second == groupB->second;
    });

    // The same check through the scan's own grouping: it must find the same groups.
    QList<core::MediaItem> items;
    for (const Picture &picture : pictures) {
        core::MediaItem item;
        item.path = picture.path;
        item.kind = core::MediaKind::photo;
        item.byteSize = picture.byteSize;
        if (picture.print) {
            item.perceptualHash = picture.print->hash;
            item.pictureTone = picture.print->tone;
        }
        items.append(item);
    }
    int shownByScan = 0;
    for (const core::DuplicateGroup &group : core::likelyGroups(items, {}, kMaxDistance))
        shownByScan += static_cast<int>(group.items.size()) - 1;

    std::printf("pictures: %zu in %zu folders\n", pictures.size(),
                std::set<QString>([&] {
                    std::set<QString> truths;
                    for (const Picture &p : pictures)
                        truths.insert(p.truth);
                    return truths;
                }()).size());
    printScore("before (old grey conversion, distance alone)", before);
    printScore("one pixel format, distance alone", hashAlone);
    printScore("one pixel format, tone check", toneAlone);
    printScore("after (one pixel format, tone check, pages compared in detail)", after);
    if (peerRan)
        printScore("findimagedupes -t 95", peerScore);
    else
        std::printf("findimagedupes -t 95: not installed (bench/install-near-peers.sh)\n");
    std::printf("the scan's grouping shows %d pairs (the tool's pass: %d)\n", shownByScan, after.shown);

    // Flatness: for each step threshold in grey levels and each least count of clear steps,
    // what the check would score.
    std::printf("sweep (clear step >= L levels, at least N clear steps, mean gap <= 40):\n");
    for (const int levels : {2, 3, 4, 6, 8}) {
        for (const int fewest : {0, 4, 8, 12, 16, 20, 24, 28}) {
            const auto steps = [levels](const Picture &p) {
                int count = 0;
                for (int row = 0; row < 8; ++row)
                    for (int column = 0; column < 8; ++column)
                        count += std::abs(int(p.bitmap[size_t(row * 9 + column)]) - int(p.bitmap[size_t(row * 9 + column + 1)]))
                            >= levels;
                return count;
            };
            const Score s = score(pictures, [&](const Picture &a, const Picture &b) {
                return a.print && b.print && a.bitmap.size() == 72 && b.bitmap.size() == 72
                    && core::hammingDistance(a.print->hash, b.print->hash) <= kMaxDistance && steps(a) >= fewest
                    && steps(b) >= fewest && std::abs(int(a.print->tone.greyMean) - int(b.print->tone.greyMean)) <= 40;
            });
            std::printf("  L=%d N=%2d: precision %.3f recall %.3f low-contrast copies %d/%d\n", levels, fewest,
                        s.precision(), s.recall(), s.lowFound, s.lowOf);
        }
    }
    std::printf("sweep of the grey-mean gap (clear step >= 3 levels, at least 16):\n");
    for (const int gap : {16, 24, 32, 40, 48, 64, 255}) {
        const Score s = score(pictures, [&](const Picture &a, const Picture &b) {
            return a.print && b.print && core::hammingDistance(a.print->hash, b.print->hash) <= kMaxDistance
                && a.print->tone.clearSteps >= 16 && b.print->tone.clearSteps >= 16
                && std::abs(int(a.print->tone.greyMean) - int(b.print->tone.greyMean)) <= gap;
        });
        std::printf("  gap %3d: precision %.3f recall %.3f low-contrast copies %d/%d\n", gap, s.precision(), s.recall(),
                    s.lowFound, s.lowOf);
    }
    // Each finer look on top of the hash and tone alone: how far apart, by it, copies of one photograph
    // that the check pairs are at most, how close different documents that the check pairs come,
    // and what each limit scores.
    std::printf("finer looks on top of hash and tone alone:\n");
    for (size_t look = 0; look < finerLooks().size(); ++look) {
        int photoCopiesAtMost = 0;
        int rescansAtMost = 0;
        int pagesAtLeast = 1 << 20;
        int othersAtLeast = 1 << 20;
        for (const Picture &a : pictures)
            for (const Picture &b : pictures) {
                if (a.path >= b.path || !a.print || !b.print
                    || !toneCheck(a, b))
                    continue;
                const int distance = bitDistance(a.finer[look], b.finer[look]);
                if (a.truth == b.truth && isPhotograph(a.truth) && meantToMatch(a.kind) && meantToMatch(b.kind))
                    photoCopiesAtMost = std::max(photoCopiesAtMost, distance);
                else if (a.truth == b.truth && isDocument(a.truth))
                    rescansAtMost = std::max(rescansAtMost, distance);
                else if (a.truth != b.truth && isDocument(a.truth) && isDocument(b.truth))
                    pagesAtLeast = std::min(pagesAtLeast, distance);
                else if (a.truth != b.truth)
                    othersAtLeast = std::min(othersAtLeast, distance);
            }
        std::printf("  %s: copies of a photograph at most %d apart, rescans at most %d, different pages at least %d, "
                    "other different pictures at least %d\n",
                    finerLooks()[look].name, photoCopiesAtMost, rescansAtMost, pagesAtLeast, othersAtLeast);
        for (const int limit : finerLooks()[look].limits) {
            const Score s = score(pictures, [&](const Picture &a, const Picture &b) {
                return a.print && b.print
                    && toneCheck(a, b)
                    && bitDistance(a.finer[look], b.finer[look]) <= limit;
            });
            std::printf("    <= %3d: photographs precision %.3f recall %.3f; pairs of different pages %d; rescans %d/%d\n",
                        limit, s.photoPrecision(), s.recall(), s.documentWrong, s.rescansFound, s.rescansOf);
        }
    }
    // The last look (the cosine hash the check uses) asked only of pairs of pages: both pictures
    // with at least this share of bare paper.
    for (const double share : {0.2, 0.3, 0.4, 0.5, 0.6})
        for (const int limit : {10, 20, 30, 40}) {
            const size_t look = finerLooks().size() - 1;
            const Score s = score(pictures, [&](const Picture &a, const Picture &b) {
                return a.print && b.print
                    && toneCheck(a, b)
                    && ((a.paperShare < share || b.paperShare < share)
                        || bitDistance(a.finer[look], b.finer[look]) <= limit);
            });
            std::printf("  DCT16 where paper share >= %.1f, <= %d: photographs precision %.3f recall %.3f; pairs of "
                        "different pages %d; rescans %d/%d\n",
                        share, limit, s.photoPrecision(), s.recall(), s.documentWrong, s.rescansFound, s.rescansOf);
        }
    // The kinds of pair the finer looks must tell apart, whatever the 64-bit hash says: how far
    // apart by each look the copies that must group come at most, and the different pictures
    // that must not at least.
    const auto pairKind = [](const Picture &a, const Picture &b) -> const char * {
        if (a.truth == b.truth) {
            if (isGreyGroundPage(a.truth)) return "rescans on grey (at most)";
            if (isFillingSticker(a.truth)) return "stickers filling their square and copies (at most)";
            if (isRescanned(a.truth)) return "moved rescans (at most)";
            if (isOnWhite(a.truth)) return "photos on white and crops (at most)";
            if (isFlatGraphic(a.truth)) return "flat graphics and copies (at most)";
            if (isCutOut(a.truth)) return "stickers on transparency and copies (at most)";
            if (isDocument(a.truth)) return "rescans (at most)";
            if (isPhotograph(a.truth) && meantToMatch(a.kind) && meantToMatch(b.kind)
                && a.kind != QLatin1String("greyscale") && b.kind != QLatin1String("greyscale"))
                return "copies of a photograph in colour (at most)";
            return nullptr;
        }
        if (isDocument(a.truth) && isDocument(b.truth)) return "different pages (at least)";
        if (isFlatGraphic(a.truth) && isFlatGraphic(b.truth)) {
            const int ia = a.truth.mid(5).toInt();
            const int ib = b.truth.mid(5).toInt();
            return ia / 3 == ib / 3 ? "different flat graphics, one colour (at least)" : "different flat graphics (at least)";
        }
        if (isOnWhite(a.truth) && isOnWhite(b.truth)) return "different photos on white (at least)";
        if (isCutOut(a.truth) && isCutOut(b.truth)) return "different stickers on transparency (at least)";
        if (isFillingSticker(a.truth) && isFillingSticker(b.truth))
            return "different stickers filling their square (at least)";
        return nullptr;
    };
    const char *const kinds[] = {"moved rescans (at most)", "rescans (at most)", "photos on white and crops (at most)",
                                 "flat graphics and copies (at most)", "copies of a photograph in colour (at most)",
                                 "different pages (at least)", "different flat graphics (at least)",
                                 "different flat graphics, one colour (at least)",
                                 "different photos on white (at least)",
                                 "stickers on transparency and copies (at most)",
                                 "different stickers on transparency (at least)", "rescans on grey (at most)",
                                 "stickers filling their square and copies (at most)",
                                 "different stickers filling their square (at least)"};
    const auto measure = [&](const char *name, const std::function<int(const Picture &, const Picture &)> &distance) {
        std::map<std::string, std::vector<int>> found; // kind → every distance
        for (const Picture &a : pictures)
            for (const Picture &b : pictures) {
                if (a.path >= b.path)
                    continue;
                const char *kind = pairKind(a, b);
                if (!kind)
                    continue;
                found[kind].push_back(distance(a, b));
            }
        // The three nearest the limit of each kind: the largest of those that must group, the
        // smallest of those that must not.
        std::printf("  %s:", name);
        for (const char *kind : kinds) {
            auto it = found.find(kind);
            if (it == found.end())
                continue;
            std::vector<int> &all = it->second;
            const bool most = std::string(kind).find("at most") != std::string::npos;
            std::sort(all.begin(), all.end());
            if (most)
                std::reverse(all.begin(), all.end());
            std::printf(" %s", kind);
            for (size_t i = 0; i < std::min<size_t>(3, all.size()); ++i)
                std::printf(" %d", all[i]);
            std::printf(";");
        }
        std::printf("\n");
    };
    std::printf("every pair of a kind, hash or no hash:\n");
    measure("64-bit hash", [](const Picture &a, const Picture &b) {
        return a.print && b.print ? core::hammingDistance(a.print->hash, b.print->hash) : 1 << 20;
    });
    for (size_t look = 0; look < finerLooks().size(); ++look)
        measure(finerLooks()[look].name,
                [look](const Picture &a, const Picture &b) { return bitDistance(a.finer[look], b.finer[look]); });
    for (size_t look = 0; look < colourLooks().size(); ++look)
        measure(colourLooks()[look].name,
                [look](const Picture &a, const Picture &b) { return largestGap(a.colours[look], b.colours[look]); });
    for (size_t size = 0; size < profileSizes.size(); ++size)
        measure(qPrintable(QStringLiteral("1000 x (1 - correlation) of %1 x %2 grey").arg(profileSizes[size].first).arg(profileSizes[size].second)),
                [size](const Picture &a, const Picture &b) {
                    const auto &pa = a.profiles[size];
                    const auto &pb = b.profiles[size];
                    if (pa.empty() || pa.size() != pb.size())
                        return 1 << 20;
                    const auto normal = [](const std::vector<uint8_t> &v) {
                        double mean = 0;
                        for (uint8_t x : v)
                            mean += x;
                        mean /= double(v.size());
                        std::vector<double> out;
                        double norm = 0;
                        for (uint8_t x : v) {
                            out.push_back(x - mean);
                            norm += (x - mean) * (x - mean);
                        }
                        norm = std::sqrt(norm);
                        for (double &x : out)
                            x = norm > 0 ? x / norm : 0;
                        return out;
                    };
                    const auto na = normal(pa);
                    const auto nb = normal(pb);
                    double dot = 0;
                    for (size_t i = 0; i < na.size(); ++i)
                        dot += na[i] * nb[i];
                    return int(std::lround(1000 * (1 - dot)));
                });
    // The 32 × 32 correlation with each pixel's neighbourhood mean taken away first: what two
    // pages of one layout share (where the block of print sits) weighs less.
    for (const int radius : {1, 2})
        measure(qPrintable(QStringLiteral("1000 x (1 - correlation) of 32 x 32 less its %1-neighbourhood").arg(radius)),
                [radius](const Picture &a, const Picture &b) {
                    const auto &pa = a.profiles.back();
                    const auto &pb = b.profiles.back();
                    if (pa.size() != 1024 || pb.size() != 1024)
                        return 1 << 20;
                    const auto highPass = [radius](const std::vector<uint8_t> &d) {
                        std::vector<double> out(1024);
                        for (int y = 0; y < 32; ++y)
                            for (int x = 0; x < 32; ++x) {
                                double sum = 0;
                                int n = 0;
                                for (int dy = -radius; dy <= radius; ++dy)
                                    for (int dx = -radius; dx <= radius; ++dx)
                                        if (y + dy >= 0 && y + dy < 32 && x + dx >= 0 && x + dx < 32) {
                                            sum += d[size_t((y + dy) * 32 + x + dx)];
                                            ++n;
                                        }
                                out[size_t(y * 32 + x)] = d[size_t(y * 32 + x)] - sum / n;
                            }
                        return out;
                    };
                    const auto ha = highPass(pa);
                    const auto hb = highPass(pb);
                    double dot = 0, qa = 0, qb = 0;
                    for (size_t i = 0; i < 1024; ++i) {
                        dot += ha[i] * hb[i];
                        qa += ha[i] * ha[i];
                        qb += hb[i] * hb[i];
                    }
                    return qa > 0 && qb > 0 ? int(std::lround(1000 * (1 - dot / std::sqrt(qa * qb)))) : 1000;
                });
    // The 32 × 32 bitmap a print keeps, and the correlation of two sets of values, each set's
    // own mean left out.
    const auto keptDetail = [](const Picture &p) {
        std::vector<double> out;
        if (p.print && p.print->tone.surroundDetail.size() == 1024)
            for (const char c : p.print->tone.surroundDetail)
                out.push_back(static_cast<signed char>(c));
        return out;
    };
    const auto correlationOf = [](const std::vector<double> &a, const std::vector<double> &b) {
        double meanA = 0, meanB = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            meanA += a[i];
            meanB += b[i];
        }
        meanA /= double(a.size());
        meanB /= double(b.size());
        double dot = 0, qa = 0, qb = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            dot += (a[i] - meanA) * (b[i] - meanB);
            qa += (a[i] - meanA) * (a[i] - meanA);
            qb += (b[i] - meanB) * (b[i] - meanB);
        }
        return qa > 0 && qb > 0 ? dot / std::sqrt(qa * qb) : 0.0;
    };
    // The same bitmap as the tone keeps it, over what lies within the surround alone: the pixels
    // that are bare surround in both (within 4 units of the median of each one's outermost
    // pixels) left out. Pictures without a kept bitmap are not compared.
    measure("1000 x (1 - correlation) of 32 x 32 within the surround", [&](const Picture &a, const Picture &b) {
        const auto va = keptDetail(a);
        const auto vb = keptDetail(b);
        if (va.empty() || vb.empty())
            return 1 << 20;
        const auto level = [](const std::vector<double> &v) {
            std::vector<double> ring;
            for (int i = 0; i < 31; ++i) {
                ring.push_back(v[size_t(i)]);
                ring.push_back(v[size_t(i * 32 + 31)]);
                ring.push_back(v[size_t(31 * 32 + 31 - i)]);
                ring.push_back(v[size_t((31 - i) * 32)]);
            }
            std::nth_element(ring.begin(), ring.begin() + 62, ring.end());
            return ring[62];
        };
        const double la = level(va);
        const double lb = level(vb);
        std::vector<double> ca, cb;
        for (size_t i = 0; i < 1024; ++i)
            if (std::abs(va[i] - la) > 4 || std::abs(vb[i] - lb) > 4) {
                ca.push_back(va[i]);
                cb.push_back(vb[i]);
            }
        return ca.empty() ? 1000 : int(std::lround(1000 * (1 - correlationOf(ca, cb))));
    });
    // The correlations the check itself asks of the kept bitmaps: whole, and with each pixel's
    // 5 × 5 neighbourhood mean taken away.
    const auto lessNeighbourhoodOf = [](const std::vector<double> &d) {
        std::vector<double> out(1024);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                double sum = 0;
                int n = 0;
                for (int ny = std::max(0, y - 2); ny <= std::min(31, y + 2); ++ny)
                    for (int nx = std::max(0, x - 2); nx <= std::min(31, x + 2); ++nx) {
                        sum += d[size_t(ny * 32 + nx)];
                        ++n;
                    }
                out[size_t(y * 32 + x)] = d[size_t(y * 32 + x)] - sum / n;
            }
        return out;
    };
    measure("1000 x (1 - correlation) of the kept 32 x 32", [&](const Picture &a, const Picture &b) {
        const auto da = keptDetail(a);
        const auto db = keptDetail(b);
        return da.empty() || db.empty() ? 1 << 20 : int(std::lround(1000 * (1 - correlationOf(da, db))));
    });
    measure("1000 x (1 - correlation) of the kept 32 x 32 less its 2-neighbourhood", [&](const Picture &a, const Picture &b) {
        const auto da = keptDetail(a);
        const auto db = keptDetail(b);
        return da.empty() || db.empty()
            ? 1 << 20
            : int(std::lround(1000 * (1 - correlationOf(lessNeighbourhoodOf(da), lessNeighbourhoodOf(db)))));
    });
    std::printf("figures of each kind of picture (least-most): clear steps, paper cells, plain cells\n");
    for (const auto &[label, belongs] : std::vector<std::pair<const char *, std::function<bool(const QString &)>>>{
             {"photographs", isPhotograph}, {"photos on white", isOnWhite}, {"flat graphics", isFlatGraphic},
             {"pages", isDocument}, {"stickers on transparency", isCutOut},
             {"stickers filling their square", isFillingSticker}, {"low contrast", [](const QString &t) {
                  return !isPhotograph(t) && !isOnWhite(t) && !isFlatGraphic(t) && !isDocument(t) && !isCutOut(t)
                      && !isFillingSticker(t);
              }}}) {
        int steps[2] = {255, 0}, paper[2] = {256, 0}, plain[2] = {256, 0};
        for (const Picture &p : pictures) {
            if (!p.print || !belongs(p.truth))
                continue;
            steps[0] = std::min(steps[0], int(p.print->tone.clearSteps));
            steps[1] = std::max(steps[1], int(p.print->tone.clearSteps));
            paper[0] = std::min(paper[0], int(p.print->tone.paperCells));
            paper[1] = std::max(paper[1], int(p.print->tone.paperCells));
            plain[0] = std::min(plain[0], p.plainCells);
            plain[1] = std::max(plain[1], p.plainCells);
        }
        std::printf("  %s: steps %d-%d, paper %d-%d, plain %d-%d\n", label, steps[0], steps[1], paper[0], paper[1],
                    plain[0], plain[1]);
    }

    // One picture in four formats: the largest hash distance from the original JPEG, and the
    // largest gap in grey mean, as it was and as it is.
    int formerWorst = 0;
    int worst = 0;
    int formerMeanGap = 0;
    int meanGap = 0;
    for (const Picture &original : pictures) {
        if (original.kind != QLatin1String("original") || !original.truth.startsWith(QLatin1String("photo-")))
            continue;
        for (const Picture &copy : pictures) {
            if (copy.truth != original.truth
                || (copy.kind != QLatin1String("png") && copy.kind != QLatin1String("webp") && copy.kind != QLatin1String("heic")))
                continue;
            if (original.formerHash && copy.formerHash)
                formerWorst = std::max(formerWorst, core::hammingDistance(*original.formerHash, *copy.formerHash));
            if (original.print && copy.print) {
                worst = std::max(worst, core::hammingDistance(original.print->hash, copy.print->hash));
                meanGap = std::max(meanGap, std::abs(int(original.print->tone.greyMean) - int(copy.print->tone.greyMean)));
            }
            const QImage a = media::decodeImage(original.path, 256);
            const QImage b = media::decodeImage(copy.path, 256);
            const auto mean = [](const QImage &image) {
                const QImage grey = image.convertToFormat(QImage::Format_Grayscale8).scaled(9, 8, Qt::IgnoreAspectRatio,
                                                                                          Qt::SmoothTransformation);
                int sum = 0;
                for (int row = 0; row < 8; ++row)
                    for (int column = 0; column < 9; ++column)
                        sum += grey.constScanLine(row)[column];
                return sum / 72;
            };
            formerMeanGap = std::max(formerMeanGap, std::abs(mean(a) - mean(b)));
        }
    }
    std::printf("JPEG against PNG, WebP and HEIC of one photograph: largest distance %d before, %d after; largest "
                "grey-mean gap %d before, %d after\n",
                formerWorst, worst, formerMeanGap, meanGap);
    std::printf("clear steps (L=3) of the low-contrast pictures:");
    for (const Picture &p : pictures)
        if (p.print && !p.truth.startsWith(QLatin1String("photo-")) && p.kind == QLatin1String("original"))
            std::printf(" %d", p.print->tone.clearSteps);
    std::printf("\nclear steps (L=3) of the photographs' originals:");
    for (const Picture &p : pictures)
        if (p.print && p.truth.startsWith(QLatin1String("photo-")) && p.kind == QLatin1String("original"))
            std::printf(" %d", p.print->tone.clearSteps);
    std::printf("\nbefore: precision %.3f recall %.3f\n", before.precision(), before.recall());
    std::printf("tone check alone: photographs precision %.3f recall %.3f; %d pairs of different pages; %d of %d "
                "rescans found\n",
                toneAlone.photoPrecision(), toneAlone.recall(), toneAlone.documentWrong, toneAlone.rescansFound,
                toneAlone.rescansOf);
    std::printf("after: photographs precision %.3f recall %.3f; %d pairs of different pages; %d of %d rescans found\n",
                after.photoPrecision(), after.recall(), after.documentWrong, after.rescansFound, after.rescansOf);
    std::printf("after: %d of %d moved rescans found (findimagedupes %d); on white %d of %d crops found (findimagedupes "
                "%d); flat graphics: %d pairs of different ones, %d of %d copies found; on transparency: %d pairs of "
                "different ones, %d of %d copies found; text pages on grey: %d of %d rescans found (findimagedupes "
                "%d); stickers filling their square: %d pairs of different ones, %d of %d copies found\n",
                after.shiftedFound, after.shiftedOf, peerRan ? peerScore.shiftedFound : -1, after.whiteFound, after.whiteOf,
                peerRan ? peerScore.whiteFound : -1, after.flatWrong, after.flatFound, after.flatOf, after.cutOutWrong,
                after.cutOutFound, after.cutOutOf, after.greyFound, after.greyOf, peerRan ? peerScore.greyFound : -1,
                after.fillingWrong, after.fillingFound, after.fillingOf);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() >= 3 && arguments[1] == QLatin1String("--make-set"))
        return makeSet(QDir(arguments[2]).absolutePath(), arguments.mid(3));
    if (arguments.size() == 2)
        return evaluate(QDir(arguments[1]).absolutePath());
    std::fprintf(stderr, "usage: vellomar_bench_near [--make-set OUT PHOTO...] DIR\n");
    return 2;
}
