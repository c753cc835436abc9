#include "core/scan/FileWalker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

using namespace vellomar::core;

namespace {

void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// What the walk must yield: depth first, each folder's names in byte order, hidden names left
// out, links never followed.
void expectedOrder(const QString &folder, QStringList &paths)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden);
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QFile::encodeName(a) < QFile::encodeName(b); });
    for (const QString &name : std::as_const(names)) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        paths.append(path);
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            expectedOrder(path, paths);
    }
}

} // namespace

// A pool busy elsewhere never holds the walk up: at width 1 the walker never uses it, and
// wider the caller reads the folders no helper has started.
TEST(FileWalker, ABusyPoolNeverHoldsTheWalkUp)
{
    QTemporaryDir dir;
    for (int i = 0; i < 600; ++i)
        touch(dir.filePath(QStringLiteral("f%1").arg(i)));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("d%1").arg(i)));
        touch(dir.filePath(QStringLiteral("d%1/inner").arg(i)));
    }
    constexpr int kBusyMs = 3000;
    for (const int width : {1, 4}) {
        SCOPED_TRACE(width);
        QThreadPool helpers;
        helpers.setMaxThreadCount(1);
        QSemaphore release;
        helpers.start([&release] { (void)release.tryAcquire(1, kBusyMs); });

        QElapsedTimer timer;
        timer.start();
        int entries = 0;
        {
            FileWalker walker(&helpers, width);
            walker.walk(dir.path(), [&entries](const WalkedEntry &) { return ++entries > 0; });
        }
        const qint64 elapsed = timer.elapsed();
        release.release();
        helpers.waitForDone();
        EXPECT_EQ(entries, 640);
        EXPECT_LT(elapsed, kBusyMs / 2);
    }
}

// Helpers read folders ahead, many at once, but the visit keeps the walk order exactly:
// a tree of nested folders of every size, names that sort differently as bytes and as text,
// hidden names and a link to a folder, walked at every width, yields one and the same list.
TEST(FileWalker, EveryWidthVisitsInTheSameOrder)
{
    QTemporaryDir dir;
    QRandomGenerator random(42);
    const QStringList stems{QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("z"), QStringLiteral("É"),
                            QStringLiteral("é"), QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("_")};
    QStringList folders{dir.path()};
    for (int i = 0; i < 60; ++i) {
        const QString parent = folders.at(random.bounded(static_cast<int>(folders.size())));
        const QString folder = QStringLiteral("%1/%2%3").arg(parent, stems.at(random.bounded(8))).arg(i);
        ASSERT_TRUE(QDir().mkpath(folder));
        folders.append(folder);
    }
    for (const QString &folder : std::as_const(folders)) {
        const int files = random.bounded(4) == 0 ? 150 + random.bounded(100) : random.bounded(12);
        for (int i = 0; i < files; ++i)
            touch(QStringLiteral("%1/%2%3.txt").arg(folder, stems.at(random.bounded(8))).arg(i));
    }
    touch(dir.filePath(QStringLiteral(".hidden")));
    ASSERT_EQ(::symlink(QFile::encodeName(folders.at(5)).constData(),
                        QFile::encodeName(dir.filePath(QStringLiteral("link"))).constData()),
              0);
    QStringList expected;
    expectedOrder(dir.path(), expected);
    ASSERT_GT(expected.size(), 1000);

    QThreadPool helpers;
    helpers.setMaxThreadCount(8);
    for (const int width : {1, 2, 8}) {
        SCOPED_TRACE(width);
        for (int run = 0; run < 3; ++run) {
            FileWalker walker(&helpers, width);
            QStringList walked;
            ASSERT_TRUE(walker.walk(dir.path(), [&walked](const WalkedEntry &entry) {
                walked.append(entry.path());
                return true;
            }));
            EXPECT_EQ(walked, expected);
            EXPECT_EQ(walker.unlistedFolders(), 0);
        }
    }
    // A visitor that stops the walk stops it at once, at any width.
    for (const int width : {1, 8}) {
        FileWalker walker(&helpers, width);
        int seen = 0;
        EXPECT_FALSE(walker.walk(dir.path(), [&seen](const WalkedEntry &) { return ++seen < 100; }));
        EXPECT_EQ(seen, 100);
    }
    helpers.waitForDone();
}
