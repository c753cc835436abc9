// Perceptual hashing throughput: generates (once) 200 detailed 4032 × 3024 JPEG photos in the
// folder given on the command line, hashes all of them on every core and prints photos per
// second on the last line. Without a folder it uses one in the private temporary folder.
#include "core/Fingerprints.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <cstdio>

namespace {

constexpr int kPhotoCount = 200;
constexpr int kWidth = 4032;
constexpr int kHeight = 3024;

// A phone-sized picture with detail at every scale: a fine random texture tiled underneath,
// large soft gradients and random shapes on top, different for every seed.
QImage makePhoto(int seed)
{
    // The multiplier is odd and the quint32 product wraps, so no two photo indexes share a
    // generator seed: 0 gives 1, 1 gives 2654435762.
    QRandomGenerator random(static_cast<quint32>(seed) * 2654435761u + 1);
    QImage tile(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < tile.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(tile.scanLine(y));
        for (int x = 0; x < tile.width(); ++x) {
            const int v = int(random.bounded(256));
            // One random value drives all three channels, and the masks wrap the sums into a byte:
            // v = 200 at x = 10 gives green 610 & 0xff = 98.
            line[x] = qRgb(v, (v * 3 + x) & 0xff, (v + y * 5) & 0xff);
        }
    }
    QImage photo(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&photo);
    // The texture brush repeats the tile, 15.75 times across and about 11.8 times down, so the
    // last column and row are cut off.
    painter.fillRect(photo.rect(), QBrush(tile));
    QLinearGradient gradient(0, 0, kWidth, kHeight);
    // Alpha 200 of 255 lets about a fifth of the texture show through, which keeps fine detail in
    // the picture.
    gradient.setColorAt(0, QColor::fromHsv(int(random.bounded(360)), 200, 230, 200));
    gradient.setColorAt(1, QColor::fromHsv(int(random.bounded(360)), 220, 60, 200));
    painter.fillRect(photo.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        painter.setPen(QPen(QColor::fromHsv(int(random.bounded(360)), 255, int(random.bounded(256))), random.bounded(40) + 2));
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), int(random.bounded(256)), int(random.bounded(256)), 160));
        // The left edge ranges from -400 to 3631 and the top from -300 to 2723, so shapes may
        // cross any border and are clipped there.
        const QRect box(int(random.bounded(kWidth)) - 400, int(random.bounded(kHeight)) - 300,
                        int(random.bounded(1600)) + 100, int(random.bounded(1200)) + 100);
        if (i % 2 == 0)
            painter.drawEllipse(box);
        else
            painter.drawRect(box);
    }
    painter.end();
    return photo;
}

// Returns all the paths in index order, photo-000.jpg to photo-199.jpg, including one whose
// generation failed. A non-empty file is reused whatever it holds, so a change to makePhoto shows
// only in a fresh folder.
QStringList ensurePhotos(const QString &folder)
{
    QDir().mkpath(folder);
    QStringList paths;
    QList<int> missing;
    for (int i = 0; i < kPhotoCount; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("photo-%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        paths << path;
        if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
            missing << i;
    }
    if (!missing.isEmpty()) {
        std::printf("generating %lld photos of %d x %d in %s\n", static_cast<long long>(missing.size()), kWidth, kHeight,
                    qPrintable(folder));
        std::fflush(stdout);
        // Workers share the path list but only read it, and the blocking call keeps it alive for
        // them. Each photo in progress takes about 49 MB (4032 × 3024 × 4 bytes) per thread.
        QtConcurrent::blockingMap(missing, [&paths](int index) {
            const QString path = paths.at(index);
            // The final name appears only after a complete write, so an interrupted run leaves no
            // truncated photo to be reused. The ".part" suffix names no image format, hence the
            // explicit "jpeg".
            const QString partial = path + QStringLiteral(".part");
            QImageWriter writer(partial, "jpeg");
            writer.setQuality(90);
            if (writer.write(makePhoto(index)))
                QFile::rename(partial, path);
        });
    }
    return paths;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString folder = arguments.size() > 1 ? arguments.at(1)
                                                : QDir(vellomar::platform::privateTempDirectory()).filePath(QStringLiteral("vellomar-bench-phash"));
    const QStringList paths = ensurePhotos(folder);

    // Pool threads add to this together. Relaxed order is enough, because only the total matters
    // and it is read after blockingMap has returned.
    std::atomic<int> hashed{0};
    QElapsedTimer timer;
    timer.start();
    QtConcurrent::blockingMap(paths, [&hashed](const QString &path) {
        if (vellomar::core::perceptualHashOfFile(path))
            hashed.fetch_add(1, std::memory_order_relaxed);
    });
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("threads: %d\n", QThreadPool::globalInstance()->maxThreadCount());
    std::printf("hashed %d of %lld photos in %.3f s\n", hashed.load(), static_cast<long long>(paths.size()), seconds);
    std::printf("photos per second: %.1f\n", paths.size() / seconds);
    // A photo that could not be generated or hashed makes the exit status 1, as with 199 of 200.
    return hashed.load() == paths.size() ? 0 : 1;
}
