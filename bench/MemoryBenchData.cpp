/*
 * Builds a folder of seeded pictures, generated clips and byte-for-byte copies, and can duplicate
 * that tree elsewhere. The description handed back is worked out from the constants and the
 * requested total, before the disk is touched. Writing then runs in a fixed order: folders,
 * originals as parallel jobs, copies, and last a marker file. That marker is what lets a later
 * call skip the writing, so it must stay the final step. An empty root in the result stands for
 * failure.
 */
#include "MemoryBenchData.h"

#include "BenchSupport.h"
#include "CompressBenchFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <cstdio>
#include <functional>

extern "C" {
#include <libavutil/log.h>
}

namespace vellomar::bench::memory {
namespace {

constexpr int kNearPairs = 20;
constexpr int kLargePhotos = 10;  // 12 MP, for Compress
constexpr int kHdClips = 10;      // 1920 × 1080
constexpr int kSmallClips = 190;  // 320 × 240
// Copies are taken from index 0 upwards and files to compress from the top index downwards, so
// raising either count narrows the gap between the two ranges.
constexpr int kCopiedPhotos = 440;
constexpr int kCopiedSmallClips = 50;
constexpr int kCompressedSmallPhotos = 35;
constexpr int kCompressedClips = 5;
const char kDoneMarker[] = "/.library-complete";

// A picture no other seed resembles: a random background and a dozen random shapes.
QImage shapesPicture(int width, int height, uint64_t seed)
{
    Random random(seed);
    const auto colour = [&random] {
        return QColor(int(random.next() % 256), int(random.next() % 256), int(random.next() % 256));
    };
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient background(0, 0, width, height);
    background.setColorAt(0, colour());
    background.setColorAt(1, colour());
    painter.fillRect(image.rect(), background);
    painter.setRenderHint(QPainter::Antialiasing);
    // The order of the random draws decides the picture: one draw added or removed changes
    // everything drawn after it for the same seed.
    for (int shape = 0; shape < 12; ++shape) {
        painter.setBrush(colour());
        // The pen scales with the width, so one seed keeps its look at other sizes: a draw of 7
        // gives 8 pixels at 960 wide and about 30 at 4000.
        painter.setPen(QPen(colour(), 1 + double(random.next() % 8) * width / 960.0));
        const QRectF box(random.unit() * width * 0.8, random.unit() * height * 0.8, (0.05 + random.unit() * 0.4) * width,
                         (0.05 + random.unit() * 0.4) * height);
        if (random.next() % 2)
            painter.drawEllipse(box);
        else
            painter.drawRect(box);
    }
    painter.end();
    return image;
}

bool writeJpeg(const QString &path, const QImage &image, int quality)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(quality);
    if (writer.write(image))
        return true;
    std::fprintf(stderr, "could not write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
}

QString inFolder(const QString &root, const QString &kind, int index, const QString &name)
{
    // Index 999 lands in d0 and index 1000 in d1. The loops that create these folders step by the
    // same 1000, so change them together.
    return QStringLiteral("%1/%2/d%3/%4").arg(root, kind).arg(index / 1000).arg(name);
}

} // namespace

Library writeLibrary(const QString &root, int files)
{
    Library library;
    // What remains once the fixed kinds are taken off. With these constants that is 750 files, so
    // a total of 2,000 leaves 1,250 small photos.
    const int smallPhotos
        = files - 2 * kNearPairs - kLargePhotos - kHdClips - kSmallClips - kCopiedPhotos - kCopiedSmallClips - kHdClips;
    // The copied photos (0 to 439) and the 35 compressed from the end must not overlap. That takes
    // 475 small photos, so 1,225 is the smallest total accepted.
    if (smallPhotos < kCopiedPhotos + kCompressedSmallPhotos) {
        std::fprintf(stderr, "a library of %d files is too small\n", files);
        return library;
    }
    const auto photoPath = [&](int i) {
        return inFolder(root, QStringLiteral("Photos"), i, QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
    };
    const auto clipPath = [&](int i) {
        return inFolder(root, QStringLiteral("Videos"), i, QStringLiteral("Clip_%1.mov").arg(i, 4, 10, QLatin1Char('0')));
    };
    const auto hdClipPath = [&](int i) { return root + QStringLiteral("/Videos/HD/Trip_%1.mov").arg(i, 2, 10, QLatin1Char('0')); };
    const auto largePath = [&](int i) { return root + QStringLiteral("/Camera/DSC_%1.jpg").arg(i, 4, 10, QLatin1Char('0')); };

    // Photos that are not copied: the last ones, so every file compressed is the only one of its kind.
    for (int i = 0; i < kLargePhotos; ++i)
        library.toCompress.append(largePath(i));
    for (int i = 0; i < kCompressedSmallPhotos; ++i)
        library.toCompress.append(photoPath(smallPhotos - 1 - i));
    for (int i = 0; i < kCompressedClips; ++i)
        library.toCompress.append(clipPath(kSmallClips - 1 - i));
    library.root = root;
    library.files = files;
    library.exactCopies = kCopiedPhotos + kCopiedSmallClips + kHdClips;
    library.nearPairs = kNearPairs;
    // Only the marker is checked, not what lies below the root. A root has to be reused with the
    // same total and constants, or the description will not fit the files.
    if (QFile::exists(root + QLatin1String(kDoneMarker)))
        return library;

    // The encoder's report of every clip would bury the figures.
    av_log_set_level(AV_LOG_ERROR);
    // The jobs copy the path helpers, but those still refer to this call's `root`, so every job
    // must finish before the function returns.
    QList<std::function<bool()>> jobs;
    // Seeds start at 1000 here, 800000 for the near pairs and 900000 for the large photos, which
    // keeps the ranges apart for any total below about 800,000.
    for (int i = 0; i < smallPhotos; ++i)
        jobs.append([=] { return writeJpeg(photoPath(i), shapesPicture(960, 720, 1000 + i), 85); });
    for (int i = 0; i < kLargePhotos; ++i)
        jobs.append([=] { return writeJpeg(largePath(i), shapesPicture(4000, 3000, 900000 + i), 90); });
    // A Review pair: one picture saved twice, as a camera original and as a smaller re-save.
    for (int i = 0; i < kNearPairs; ++i)
        jobs.append([=] {
            const QImage picture = shapesPicture(4000, 3000, 800000 + i);
            const QString stem = root + QStringLiteral("/Near/Pair_%1").arg(i, 2, 10, QLatin1Char('0'));
            // 3000 × 2250 has the same 4:3 shape as the original, so the smaller twin shows the
            // whole picture.
            return writeJpeg(stem + QStringLiteral("-a.jpg"), picture, 92)
                && writeJpeg(stem + QStringLiteral("-b.jpg"), picture.scaled(3000, 2250, Qt::KeepAspectRatio, Qt::SmoothTransformation), 70);
        });
    for (int i = 0; i < kSmallClips; ++i)
        jobs.append([=] { return writeClip(clipPath(i), ClipShape{320, 240, 15, 2, 400'000, 100 + i}); });
    for (int i = 0; i < kHdClips; ++i)
        jobs.append([=] { return writeClip(hdClipPath(i), ClipShape{1920, 1080, 30, 2, 6'000'000, 500 + i}); });

    // Folders come before the jobs because the image writer does not create them. A folder that
    // could not be made shows up later as a failed write.
    for (const QString &folder : {QStringLiteral("/Near"), QStringLiteral("/Camera"), QStringLiteral("/Videos/HD"),
                                  QStringLiteral("/Copies")})
        QDir().mkpath(root + folder);
    for (int i = 0; i < smallPhotos; i += 1000)
        QDir().mkpath(QFileInfo(photoPath(i)).path());
    for (int i = 0; i < kSmallClips; i += 1000)
        QDir().mkpath(QFileInfo(clipPath(i)).path());

    // Atomic because jobs on several threads may count at once. A failure does not stop the other
    // jobs.
    std::atomic<int> failures = 0;
    QtConcurrent::blockingMap(jobs, [&failures](const std::function<bool()> &job) {
        if (!job())
            ++failures;
    });
    if (failures > 0) {
        library.root.clear();
        return library;
    }
    // The exact copies: byte for byte, under another name in another folder.
    const auto copy = [&](const QString &from, const QString &name) {
        return QFile::copy(from, root + QStringLiteral("/Copies/") + name);
    };
    bool copied = true;
    for (int i = 0; i < kCopiedPhotos && copied; ++i)
        copied = copy(photoPath(i), QStringLiteral("IMG_%1 copy.jpg").arg(i, 5, 10, QLatin1Char('0')));
    for (int i = 0; i < kCopiedSmallClips && copied; ++i)
        copied = copy(clipPath(i), QStringLiteral("Clip_%1 copy.mov").arg(i, 4, 10, QLatin1Char('0')));
    for (int i = 0; i < kHdClips && copied; ++i)
        copied = copy(hdClipPath(i), QStringLiteral("Trip_%1 copy.mov").arg(i, 2, 10, QLatin1Char('0')));
    // Opening the marker creates it, and the test on `copied` comes first, so a failed copy leaves
    // none behind.
    QFile marker(root + QLatin1String(kDoneMarker));
    if (!copied || !marker.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "could not copy the exact copies\n");
        library.root.clear();
    }
    return library;
}

bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator walk(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo entry = walk.nextFileInfo();
        // The part of the path below `from`, slash included: with `from` as /a/lib,
        // /a/lib/Photos/d0 gives /Photos/d0. `from` must therefore come without a trailing slash.
        const QString target = to + entry.filePath().mid(from.size());
        if (entry.isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (entry.fileName() != QLatin1String(kDoneMarker).mid(1) && !QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}

} // namespace vellomar::bench::memory
