#include "core/Fingerprints.h"
#include "platform/FaultInjection.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

using namespace vellomar::core;
using vellomar::platform::FileOperation;
using vellomar::platform::ScopedFaultHandler;

namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A 9 × 8 image whose rows are given by `shade(row, column)`.
template <typename Shade>
QImage greyImage(Shade shade)
{
    QImage image(9, 8, QImage::Format_Grayscale8);
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 9; ++column)
            image.scanLine(row)[column] = static_cast<uchar>(shade(row, column));
    return image;
}

} // namespace

TEST(Sha256File, EmptyAndMultiChunkFilesMatchOneShotDigest)
{
    QTemporaryDir dir;
    EXPECT_EQ(sha256File(writeFile(dir, QStringLiteral("empty"), {})).value(),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));

    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    const QString path = writeFile(dir, QStringLiteral("big"), bytes);
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(sha256File(path).value(), expected);
    EXPECT_EQ(sha256File(path, 4096).value(), expected);
}

TEST(Sha256File, OpenAndReadFailuresGiveNoHash)
{
    QTemporaryDir dir;
    EXPECT_EQ(sha256File(dir.filePath(QStringLiteral("gone"))).error().code, ENOENT);
    // A folder, a FIFO without a writer or a device is not a regular file: refused at once,
    // never read (a FIFO's read would wait for ever, /dev/zero's would never end).
    EXPECT_EQ(sha256File(dir.path()).error().code, EINVAL);
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(sha256File(fifo).error().code, EINVAL);
    EXPECT_EQ(sha256File(QStringLiteral("/dev/zero")).error().code, EINVAL);

    const QString path = writeFile(dir, QStringLiteral("file"), QByteArray(10, 'x'));
    ScopedFaultHandler fault([](FileOperation op, const QString &) { return op == FileOperation::Read ? EIO : 0; });
    EXPECT_EQ(sha256File(path).error().code, EIO);
}

TEST(PerceptualHash, BitLayoutFollowsRowsAndColumns)
{
    EXPECT_EQ(perceptualHash(greyImage([](int, int) { return 128; })), 0u);
    EXPECT_EQ(perceptualHash(greyImage([](int, int c) { return 250 - 25 * c; })), ~uint64_t{0});
    EXPECT_EQ(perceptualHash(greyImage([](int r, int c) { return r == 0 ? 250 - 25 * c : 60; })), 255u);
    EXPECT_EQ(perceptualHash(greyImage([](int r, int c) { return r == 7 ? 250 - 25 * c : 60; })),
              uint64_t{0xff} << 56);
    EXPECT_FALSE(perceptualHash(QImage()));
}

TEST(PerceptualHash, LargePictureMatchesItsScaledStructure)
{
    QImage image(900, 800, QImage::Format_RGB32);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 900; ++x)
            image.setPixel(x, y, qRgb(255 - x / 4, 255 - x / 4, 255 - x / 4));
    EXPECT_EQ(perceptualHash(image), ~uint64_t{0});
}

TEST(PerceptualHashOfFile, NonImagesAndDamagedFilesGetNone)
{
    QTemporaryDir dir;
    EXPECT_FALSE(perceptualHashOfFile(writeFile(dir, QStringLiteral("random.jpg"), QByteArray(4096, '\x5a'))));
    EXPECT_FALSE(perceptualHashOfFile(dir.filePath(QStringLiteral("missing.png"))));

    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QString png = dir.filePath(QStringLiteral("flat.png"));
    ASSERT_TRUE(image.save(png));
    EXPECT_EQ(perceptualHashOfFile(png), 0u);
}

TEST(HammingDistance, CountsDifferingBits)
{
    EXPECT_EQ(hammingDistance(0x1234, 0x1234), 0);
    EXPECT_EQ(hammingDistance(0, 0b11111), 5);
    EXPECT_EQ(hammingDistance(0, ~uint64_t{0}), 64);
}

// A picture with transparency is seen as a viewer shows it, drawn onto white: two copies that
// differ only in the colour kept under fully transparent pixels are the same picture and hash
// alike, and alike with one whose pixels there are opaque white; a fully transparent one hashes
// like white.
TEST(PerceptualHash, TransparencyIsDrawnOntoWhite)
{
    QTemporaryDir dir;
    const auto save = [&](const QString &name, QRgb hidden) {
        QImage image(64, 64, QImage::Format_ARGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                image.setPixel(x, y, (x / 8 + y / 8) % 2 ? qRgba(x * 4, 255 - y * 4, 128, 255) : hidden);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    const auto black = readPerceptualPrint(save(QStringLiteral("black.png"), qRgba(0, 0, 0, 0))).print;
    const auto varied = readPerceptualPrint(save(QStringLiteral("varied.png"), qRgba(250, 10, 200, 0))).print;
    const auto white = readPerceptualPrint(save(QStringLiteral("white.png"), qRgba(255, 255, 255, 255))).print;
    ASSERT_TRUE(black && varied && white);
    EXPECT_EQ(*black, *varied);
    // The same print as the opaque picture with white where it was clear, but for the mark of
    // a picture with see-through pixels.
    EXPECT_TRUE(black->tone.seeThrough);
    EXPECT_FALSE(white->tone.seeThrough);
    PerceptualPrint shown = *black;
    shown.tone.seeThrough = false;
    EXPECT_EQ(shown, *white);

    QImage clear(16, 16, QImage::Format_ARGB32);
    clear.fill(qRgba(0, 0, 0, 0));
    const auto print = perceptualPrint(clear);
    ASSERT_TRUE(print);
    EXPECT_EQ(print->hash, 0u);
    EXPECT_EQ(print->tone.greyMean, 255);
}
