#include "core/scan/MediaScanner.h"
#include "core/scan/ScanIndex.h"
#include "platform/FaultInjection.h"
#include "support/TestTree.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellomar::core;
using Phase = ScanProgress::Phase;

namespace {

ScanScope allKinds()
{
    ScanScope scope;
    scope.allFiles = true;
    return scope;
}

// A real tree in a temporary folder, with the scanner and a private index.
class MediaScannerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("root"));
    QString indexFile = dir.filePath(QStringLiteral("scan-index.json"));
    std::shared_ptr<ScanIndex> index = std::make_shared<ScanIndex>(indexFile);
    MediaScanner scanner{index};

    QMutex reportsLock;
    QList<ScanProgress> reports;

    QString write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QString writePhoto(const QString &relative, int seed)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                image.setPixel(x, y, qRgb((x * seed + y * 7) % 256, (y * seed) % 256, (x ^ y ^ seed) % 256));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    ScanOutcome scan(const QStringList &roots, std::function<bool(const QList<ScanProgress> &)> cancelWhen = {},
                     ScanSpeed speed = ScanSpeed::efficient, ScanScope scope = allKinds(), QStringList excluded = {})
    {
        reports.clear();
        auto future = scanner.scan(
            roots, speed, scope, excluded,
            [this](const ScanProgress &progress) {
                QMutexLocker lock(&reportsLock);
                reports.append(progress);
            },
            [this, cancelWhen] {
                QMutexLocker lock(&reportsLock);
                return cancelWhen && cancelWhen(reports);
            });
        return future.result();
    }

    QList<Phase> phases()
    {
        QList<Phase> list;
        for (const ScanProgress &report : reports)
            if (list.isEmpty() || list.last() != report.phase)
                list.append(report.phase);
        return list;
    }

    QStringList itemNames(const ScanResult &result) const
    {
        QStringList names;
        for (const MediaItem &item : result.items)
            names.append(QDir(dir.path()).relativeFilePath(item.path));
        return names;
    }
};

} // namespace

TEST_F(MediaScannerTest, NoRootsReportsEveryPhaseAndReturnsEmptyLists)
{
    const ScanOutcome outcome = scan({});
    ASSERT_TRUE(outcome.completed());
    EXPECT_TRUE(outcome.result.items.isEmpty());
    EXPECT_TRUE(outcome.result.scannedFolders.isEmpty());
    const QList<ScanProgress> expected{{Phase::enumerating, 0, 0, 0, {}}, {Phase::enumerating, 0, 0, 0, {}},
                                       {Phase::hashing, 0, 0, 0, {}},     {Phase::analyzing, 0, 0, 0, {}},
                                       {Phase::finished, 0, 0, 0, {}}};
    EXPECT_EQ(reports, expected);
}

TEST_F(MediaScannerTest, KeepRulesScopeAndExclusions)
{
    write(QStringLiteral("root/a.jpg"), "photo");
    write(QStringLiteral("root/empty.jpg"), "");
    write(QStringLiteral("root/.hidden.jpg"), "hidden");
    write(QStringLiteral("root/._a.jpg"), "apple double");
    write(QStringLiteral("root/THUMBS.DB"), "thumbs");
    write(QStringLiteral("root/.git/b.jpg"), "hidden folder");
    write(QStringLiteral("root/notes"), "other kind");
    write(QStringLiteral("root/clip.mov"), "video");
    write(QStringLiteral("root/Quarantine/q.jpg"), "excluded folder");
    write(QStringLiteral("root/Quarantine2/x.jpg"), "sibling");
    write(QStringLiteral("root/skip.jpg"), "excluded file");
    const QStringList excluded{root + QStringLiteral("/Quarantine"), root + QStringLiteral("/skip.jpg"),
                               root + QStringLiteral("/missing-folder"), QString()};

    ScanScope photosOnly;
    photosOnly.videos = photosOnly.audio = false;
    const struct {
        const char *trace;
        ScanScope scope;
        QStringList items;
    } cases[] = {
        {"all files", allKinds(),
         {QStringLiteral("root/Quarantine2/x.jpg"), QStringLiteral("root/a.jpg"), QStringLiteral("root/clip.mov"),
          QStringLiteral("root/notes")}},
        {"photos only", photosOnly, {QStringLiteral("root/Quarantine2/x.jpg"), QStringLiteral("root/a.jpg")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        const ScanOutcome outcome =
            scan({root, dir.filePath(QStringLiteral("does-not-exist"))}, {}, ScanSpeed::efficient, c.scope, excluded);
        ASSERT_TRUE(outcome.completed());
        EXPECT_EQ(itemNames(outcome.result), c.items);
        EXPECT_EQ(outcome.result.scannedFolders, (QStringList{root, dir.filePath(QStringLiteral("does-not-exist"))}));
    }
}

// One physical file reached twice is one item, never a duplicate of itself.
TEST_F(MediaScannerTest, OnePhysicalFileIsScannedOnce)
{
    write(QStringLiteral("root/a.jpg"), "same bytes");
    write(QStringLiteral("root/sub/b.jpg"), "same bytes");
    write(QStringLiteral("root/sub/c.jpg"), "other bytes");
    ASSERT_EQ(::link(QFile::encodeName(root + QStringLiteral("/sub/c.jpg")).constData(),
                     QFile::encodeName(root + QStringLiteral("/c-hardlink.jpg")).constData()),
              0);
    ASSERT_TRUE(QFile::link(root, dir.filePath(QStringLiteral("link-to-root"))));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/sub"), root + QStringLiteral("/sub-link")));
    const QString sub = root + QStringLiteral("/sub");

    const struct {
        const char *trace;
        QStringList roots;
    } cases[] = {
        {"root given twice", {root, root}},
        {"root with a trailing slash and again", {root + QLatin1Char('/'), root}},
        {"subfolder after its parent", {root, sub}},
        {"subfolder before its parent", {sub, root}},
        {"symbolic link to the root", {dir.filePath(QStringLiteral("link-to-root")), root}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        const ScanOutcome outcome = scan(c.roots);
        ASSERT_TRUE(outcome.completed());
        // a.jpg, b.jpg and one name of the hard-linked c.jpg
        EXPECT_EQ(outcome.result.items.size(), 3);
        ASSERT_EQ(outcome.result.exactGroups.size(), 1);
        QStringList grouped;
        for (const MediaItem &item : outcome.result.exactGroups[0].items)
            grouped.append(QFileInfo(item.path).fileName());
        grouped.sort();
        EXPECT_EQ(grouped, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
        EXPECT_TRUE(outcome.result.likelyGroups.isEmpty());
    }
}

// An excluded folder stays out however the scan reaches it, not only under its own path.
TEST_F(MediaScannerTest, ExcludedFolderStaysOutUnderAnotherName)
{
    write(QStringLiteral("root/keep.jpg"), "same bytes");
    write(QStringLiteral("root/Quarantine/keep.jpg"), "same bytes");
    const QString linkToRoot = dir.filePath(QStringLiteral("link-to-root"));
    const QString linkToQuarantine = dir.filePath(QStringLiteral("link-to-quarantine"));
    ASSERT_TRUE(QFile::link(root, linkToRoot));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Quarantine"), linkToQuarantine));
    const QStringList excluded{root + QStringLiteral("/Quarantine")};

    const struct {
        const char *trace;
        QStringList roots;
        int items;
    } cases[] = {
        {"the folder's own path", {root}, 1},
        {"a symbolic link to the root", {linkToRoot}, 1},
        {"a symbolic link to the excluded folder", {linkToQuarantine}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        const ScanOutcome outcome = scan(c.roots, {}, ScanSpeed::efficient, allKinds(), excluded);
        ASSERT_TRUE(outcome.completed());
        EXPECT_EQ(outcome.result.items.size(), c.items);
        EXPECT_TRUE(outcome.result.exactGroups.isEmpty());
    }
}

TEST_F(MediaScannerTest, ProgressCadenceWhileListingAndHashing)
{
    // 60 files: 12 share one size (content-hash candidates), 48 have sizes of their own.
    for (int i = 0; i < 60; ++i)
        write(QStringLiteral("root/f%1.txt").arg(i, 2, 10, QLatin1Char('0')),
              i < 12 ? QByteArray("same size ") + QByteArray::number(i % 10) : QByteArray(20 + i, 'x'));
    const ScanOutcome outcome = scan({root});
    ASSERT_TRUE(outcome.completed());

    QList<int> listed;
    QList<int> hashed;
    for (const ScanProgress &report : reports) {
        if (report.phase == Phase::enumerating)
            listed.append(report.filesDiscovered);
        if (report.phase == Phase::hashing) {
            hashed.append(report.filesHashed);
            EXPECT_EQ(report.filesToHash, 12);
            EXPECT_EQ(report.filesDiscovered, 60);
        }
    }
    EXPECT_EQ(listed, (QList<int>{0, 25, 50, 60}));
    EXPECT_EQ(hashed, (QList<int>{0, 5, 10, 12}));
    EXPECT_EQ(reports[1].currentPath, QStringLiteral("f24.txt"));
    EXPECT_EQ(phases(), (QList<Phase>{Phase::enumerating, Phase::hashing, Phase::analyzing, Phase::finished}));
    EXPECT_EQ(reports.last().filesHashed, 12);
    EXPECT_EQ(outcome.result.exactGroups.size(), 2); // "same size 0"/"1" appear twice each
}

TEST_F(MediaScannerTest, IndexIsReusedForUnchangedFiles)
{
    write(QStringLiteral("root/a.bin"), "twin");
    write(QStringLiteral("root/b.bin"), "twin");
    write(QStringLiteral("root/c.bin"), "nope");
    writePhoto(QStringLiteral("root/p.png"), 3);
    ASSERT_TRUE(scan({root}).completed());
    EXPECT_EQ(reports[2].filesToHash, 3);

    const ScanOutcome again = scan({root});
    ASSERT_TRUE(again.completed());
    EXPECT_EQ(reports[2].filesToHash, 0);
    for (const MediaItem &item : again.result.items) {
        SCOPED_TRACE(item.path.toStdString());
        EXPECT_EQ(item.contentHash.has_value(), !item.path.endsWith(QLatin1String("p.png")));
        EXPECT_EQ(item.perceptualHash.has_value(), item.path.endsWith(QLatin1String("p.png")));
    }
    EXPECT_EQ(again.result.exactGroups.size(), 1);

    // A changed file is hashed again.
    write(QStringLiteral("root/c.bin"), "twix");
    ASSERT_TRUE(scan({root}).completed());
    EXPECT_EQ(reports[2].filesToHash, 1);
}

TEST_F(MediaScannerTest, NearDuplicatePhotosFormLikelyGroups)
{
    writePhoto(QStringLiteral("root/IMG_1.png"), 5);
    writePhoto(QStringLiteral("root/IMG_1 copy.png"), 5);
    QImage image(QStringLiteral("%1/IMG_1.png").arg(root));
    ASSERT_TRUE(image.save(QStringLiteral("%1/IMG_1 small.jpg").arg(root), "JPEG", 90));
    writePhoto(QStringLiteral("root/other.png"), 77);
    const ScanOutcome outcome = scan({root});
    ASSERT_TRUE(outcome.completed());
    ASSERT_EQ(outcome.result.exactGroups.size(), 1);
    EXPECT_EQ(QFileInfo(outcome.result.exactGroups[0].keeper().path).fileName(), QStringLiteral("IMG_1.png"));
    // The exact pair stays out; the JPEG re-encode has no partner left.
    EXPECT_TRUE(outcome.result.likelyGroups.isEmpty());

    QFile::remove(root + QStringLiteral("/IMG_1 copy.png"));
    const ScanOutcome second = scan({root});
    ASSERT_EQ(second.result.likelyGroups.size(), 1);
    QStringList names;
    for (const MediaItem &item : second.result.likelyGroups[0].items)
        names.append(QFileInfo(item.path).fileName());
    EXPECT_EQ(names, (QStringList{QStringLiteral("IMG_1 small.jpg"), QStringLiteral("IMG_1.png")}));
    EXPECT_EQ(QFileInfo(second.result.likelyGroups[0].keeper().path).fileName(), QStringLiteral("IMG_1.png"));
}

// A photo that does not decode is read once per version of the file: the index remembers the
// failure, so an unchanged file is passed over and a changed one is tried again. A photo that
// merely could not be read this time is not remembered as undecodable.
TEST_F(MediaScannerTest, FailedDecodesAreRememberedPerVersion)
{
    const QString broken = write(QStringLiteral("root/broken.jpg"), QByteArray(4096, '\x5a'));
    const QString locked = writePhoto(QStringLiteral("root/locked.png"), 9);
    writePhoto(QStringLiteral("root/good.png"), 3);
    QMutex opensLock;
    QHash<QString, int> opens;
    bool lockedFails = true;
    vellomar::platform::ScopedFaultHandler fault([&](vellomar::platform::FileOperation op, const QString &path) {
        if (op != vellomar::platform::FileOperation::Open)
            return 0;
        QMutexLocker lock(&opensLock);
        ++opens[QFileInfo(path).fileName()];
        return lockedFails && path == locked ? EIO : 0;
    });
    const auto scanCountingOpens = [&] {
        {
            QMutexLocker lock(&opensLock);
            opens.clear();
        }
        const ScanOutcome outcome = scan({root});
        EXPECT_TRUE(outcome.completed());
        return outcome;
    };

    ScanOutcome outcome = scanCountingOpens();
    EXPECT_EQ(opens.value(QStringLiteral("broken.jpg")), 1);
    EXPECT_EQ(opens.value(QStringLiteral("locked.png")), 1);

    lockedFails = false;
    outcome = scanCountingOpens();
    EXPECT_EQ(opens.value(QStringLiteral("broken.jpg")), 0);
    EXPECT_EQ(opens.value(QStringLiteral("good.png")), 0);
    EXPECT_EQ(opens.value(QStringLiteral("locked.png")), 1);
    for (const MediaItem &item : outcome.result.items)
        EXPECT_EQ(item.perceptualHash.has_value(), !item.path.endsWith(QLatin1String("broken.jpg")));

    outcome = scanCountingOpens();
    EXPECT_EQ(opens.value(QStringLiteral("broken.jpg")), 0);
    EXPECT_EQ(opens.value(QStringLiteral("locked.png")), 0);

    // Mended: another version, decoded again.
    QImage(QStringLiteral("%1/good.png").arg(root)).save(broken, "JPEG", 90);
    outcome = scanCountingOpens();
    EXPECT_EQ(opens.value(QStringLiteral("broken.jpg")), 1);
    for (const MediaItem &item : outcome.result.items)
        EXPECT_TRUE(item.perceptualHash && item.pictureTone) << item.path.toStdString();
}

// An index written before tones were kept has hashes without them: each such photo is decoded
// once more, and from then on read no more.
TEST_F(MediaScannerTest, HashesWithoutAToneAreDecodedOnceMore)
{
    writePhoto(QStringLiteral("root/a.png"), 3);
    writePhoto(QStringLiteral("root/b.png"), 5);
    ASSERT_TRUE(scan({root}).completed());
    QFile file(indexFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    ASSERT_TRUE(text.contains("\"greyMean\":"));
    QString stripped = QString::fromUtf8(text);
    stripped.remove(QRegularExpression(QStringLiteral(",\"greyMean\":\\d+,\"clearSteps\":\\d+")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(stripped.toUtf8());
    file.close();

    QMutex opensLock;
    int opens = 0;
    vellomar::platform::ScopedFaultHandler fault([&](vellomar::platform::FileOperation op, const QString &path) {
        QMutexLocker lock(&opensLock);
        opens += op == vellomar::platform::FileOperation::Open && path.endsWith(QLatin1String(".png"));
        return 0;
    });
    ScanOutcome outcome = scan({root});
    EXPECT_EQ(opens, 2);
    for (const MediaItem &item : outcome.result.items)
        EXPECT_TRUE(item.pictureTone);
    opens = 0;
    outcome = scan({root});
    EXPECT_EQ(opens, 0);
    for (const MediaItem &item : outcome.result.items)
        EXPECT_TRUE(item.perceptualHash && item.pictureTone);
}

TEST_F(MediaScannerTest, UnreadableCandidateGetsNoHashAndTheScanGoesOn)
{
    write(QStringLiteral("root/a.bin"), "twin");
    write(QStringLiteral("root/b.bin"), "twin");
    const QString broken = write(QStringLiteral("root/c.bin"), "twin");
    vellomar::platform::ScopedFaultHandler faults([broken](vellomar::platform::FileOperation operation, const QString &path) {
        return operation == vellomar::platform::FileOperation::Read && path == broken ? EIO : 0;
    });
    const ScanOutcome outcome = scan({root});
    ASSERT_TRUE(outcome.completed());
    EXPECT_EQ(reports.last().filesHashed, 3);
    EXPECT_EQ(reports.last().filesToHash, 3);
    ASSERT_EQ(outcome.result.exactGroups.size(), 1);
    EXPECT_EQ(outcome.result.exactGroups[0].items.size(), 2);
    for (const MediaItem &item : outcome.result.items)
        EXPECT_EQ(item.contentHash.has_value(), item.path != broken);
    ScanIndex reloaded(indexFile);
    reloaded.load();
    EXPECT_EQ(reloaded.count(), 2);
}

// A user's cancel ends the scan as cancelled in every phase: one cancelled report, no
// groups, and the index file untouched.
TEST_F(MediaScannerTest, CancelInEveryPhaseEndsTheScanAsCancelled)
{
    for (int i = 0; i < 30; ++i)
        write(QStringLiteral("root/f%1.bin").arg(i, 2, 10, QLatin1Char('0')), QByteArray("pair ") + QByteArray::number(i / 2));
    for (int i = 0; i < 4; ++i)
        writePhoto(QStringLiteral("root/p%1.png").arg(i), 10 + i);

    const struct {
        const char *trace;
        std::function<bool(const QList<ScanProgress> &)> when;
        ScanProgress last;
    } cases[] = {
        {"before the first root", [](const QList<ScanProgress> &) { return true; }, {Phase::cancelled, 0, 0, 0, {}}},
        {"while listing",
         [](const QList<ScanProgress> &r) { return r.last().filesDiscovered == 25; },
         {Phase::cancelled, 25, 0, 0, QStringLiteral("f24.bin")}},
        {"while content hashing",
         [](const QList<ScanProgress> &r) { return r.last().phase == Phase::hashing && r.last().filesHashed == 10; },
         {Phase::cancelled, 34, 10, 30, {}}},
        {"while fingerprinting photos",
         [](const QList<ScanProgress> &r) { return r.last().phase == Phase::hashing && r.last().filesHashed == 30; },
         {Phase::cancelled, 34, 30, 30, {}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        // Each case starts without cached hashes: a cancelled scan keeps the ones it made.
        index->clear();
        const ScanOutcome outcome = scan({root}, c.when);
        EXPECT_TRUE(outcome.cancelled());
        EXPECT_TRUE(outcome.result.items.isEmpty());
        EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const ScanProgress &p) { return p.phase == Phase::cancelled; }), 1);
        EXPECT_FALSE(phases().contains(Phase::analyzing));
        ScanProgress last = reports.last();
        if (c.last.currentPath.isEmpty())
            last.currentPath.clear();
        EXPECT_EQ(last, c.last);
    }
}

// A cancel late in the scan keeps every content hash computed before it: they hold for the
// files as they are, and the next scan reads none of those files again.
TEST_F(MediaScannerTest, LateCancelKeepsTheHashesItComputed)
{
    for (int i = 0; i < 30; ++i)
        write(QStringLiteral("root/f%1.bin").arg(i, 2, 10, QLatin1Char('0')), QByteArray("pair ") + QByteArray::number(i / 2));
    const ScanOutcome cancelled = scan({root}, [](const QList<ScanProgress> &r) {
        return r.last().phase == Phase::hashing && r.last().filesHashed == 25;
    });
    ASSERT_TRUE(cancelled.cancelled());

    index->load();
    EXPECT_GE(index->count(), 25);
    const ScanOutcome next = scan({root});
    ASSERT_TRUE(next.completed());
    EXPECT_LE(reports.last().filesToHash, 5);
    EXPECT_EQ(next.result.exactGroups.size(), 15);
}

// With nothing cached, a file that shares its size is read while the listing goes on, and the
// scan ends as the hashing pass alone would have ended it.
TEST_F(MediaScannerTest, WithNothingCachedFilesThatShareASizeAreReadWhileListing)
{
    for (int i = 0; i < 40; ++i)
        write(QStringLiteral("root/f%1.bin").arg(i, 2, 10, QLatin1Char('0')),
              QStringLiteral("pair %1").arg(i / 2, 2, 10, QLatin1Char('0')).toUtf8());
    std::atomic<bool> readBeforeHashing{false};
    vellomar::platform::ScopedFaultHandler probe([&](vellomar::platform::FileOperation operation, const QString &path) {
        if (operation == vellomar::platform::FileOperation::Open && path.endsWith(QLatin1String(".bin"))) {
            QMutexLocker lock(&reportsLock);
            if (std::none_of(reports.cbegin(), reports.cend(), [](const ScanProgress &report) { return report.phase == Phase::hashing; }))
                readBeforeHashing = true;
        }
        return 0;
    });
    const ScanOutcome outcome = scan({root}, {}, ScanSpeed::fast);
    ASSERT_TRUE(outcome.completed());
    EXPECT_TRUE(readBeforeHashing.load());
    EXPECT_EQ(outcome.result.exactGroups.size(), 20);
    EXPECT_EQ(reports.last().filesToHash, 40);
    EXPECT_EQ(reports.last().filesHashed, 40);
    EXPECT_EQ(phases(), (QList<Phase>{Phase::enumerating, Phase::hashing, Phase::analyzing, Phase::finished}));
    EXPECT_EQ(index->count(), 40);
}

TEST_F(MediaScannerTest, HashingWindowNeverExceedsItsWidth)
{
    for (int i = 0; i < 40; ++i)
        write(QStringLiteral("root/f%1.bin").arg(i), QByteArray(100000, char('a' + i % 3)));
    std::atomic<int> inFlight{0};
    std::atomic<int> widest{0};
    vellomar::platform::ScopedFaultHandler probe([&](vellomar::platform::FileOperation operation, const QString &) {
        if (operation == vellomar::platform::FileOperation::Open) {
            const int now = ++inFlight;
            int seen = widest.load();
            while (now > seen && !widest.compare_exchange_weak(seen, now)) {
            }
            ::usleep(2000);
            --inFlight;
        }
        return 0;
    });
    for (ScanSpeed speed : {ScanSpeed::efficient, ScanSpeed::fast}) {
        widest = 0;
        std::remove(QFile::encodeName(indexFile).constData());
        ASSERT_TRUE(scan({root}, {}, speed).completed());
        EXPECT_LE(widest.load(), hashingWidth(speed));
        EXPECT_EQ(reports.last().filesHashed, 40);
    }
}

// A listed file swapped for something else before it is read is never read through the new
// name: not a FIFO (which would block the read for ever), not a link to an endless device,
// not a link to its own twin (which would pair the link with the file and could keep the link).
TEST_F(MediaScannerTest, FileSwappedAfterListingIsNeverReadThroughTheSwap)
{
    const struct {
        const char *trace;
        std::function<void(const QString &path, const QString &twin)> swap;
    } cases[] = {
        {"a FIFO", [](const QString &path, const QString &) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        {"a link to /dev/zero", [](const QString &path, const QString &) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); }},
        {"a link to its twin", [](const QString &path, const QString &twin) { ASSERT_TRUE(QFile::link(twin, path)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        QDir(root).removeRecursively();
        index->clear();
        const QString swapped = write(QStringLiteral("root/a.bin"), QByteArray(5000, 'x'));
        const QString twin = write(QStringLiteral("root/b.bin"), QByteArray(5000, 'x'));
        std::atomic<bool> done{false};
        vellomar::platform::ScopedFaultHandler hook([&](vellomar::platform::FileOperation operation, const QString &path) {
            if (operation == vellomar::platform::FileOperation::Open && path == swapped && !done.exchange(true)) {
                QFile::remove(swapped);
                c.swap(swapped, twin);
            }
            return 0;
        });
        const ScanOutcome outcome = scan({root});
        ASSERT_TRUE(outcome.completed());
        EXPECT_TRUE(done.load());
        EXPECT_TRUE(outcome.result.exactGroups.isEmpty());
        for (const MediaItem &item : outcome.result.items)
            EXPECT_EQ(item.contentHash.has_value(), item.path == twin) << item.path.toStdString();
    }
}

// A cancel reaches a read in progress: a large file is not read to its end first.
TEST_F(MediaScannerTest, CancelStopsAReadInProgress)
{
    constexpr int kChunks = 24;
    const QString big = write(QStringLiteral("root/big.bin"), QByteArray(kChunks << 20, 'b'));
    write(QStringLiteral("root/big copy.bin"), QByteArray(kChunks << 20, 'b'));
    std::atomic<int> reads{0};
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> cancelSeen{false};
    vellomar::platform::ScopedFaultHandler hook([&](vellomar::platform::FileOperation operation, const QString &path) {
        if (operation == vellomar::platform::FileOperation::Read && path.contains(QStringLiteral("big")) && ++reads == 2) {
            cancelRequested = true;
            // This read goes on only once the scan has been told to cancel.
            const QDeadlineTimer limit(30000);
            while (!cancelSeen && !limit.hasExpired())
                QThread::msleep(1);
        }
        return 0;
    });
    const ScanOutcome outcome = scan({root}, [&](const QList<ScanProgress> &) {
        if (!cancelRequested)
            return false;
        cancelSeen = true;
        return true;
    });
    EXPECT_TRUE(outcome.cancelled());
    EXPECT_LT(reads.load(), 5);
}

// A tree deeper than the descriptors the process may hold is walked to its end, and a
// folder that cannot be opened at all is counted rather than silently dropped.
TEST_F(MediaScannerTest, DeepTreesBeyondTheDescriptorLimitAreWalkedWhole)
{
    constexpr int kDepth = 120;
    QString folder = root;
    for (int depth = 0; depth < kDepth; ++depth)
        folder += QStringLiteral("/d");
    QDir().mkpath(folder);
    write(QDir(dir.path()).relativeFilePath(folder) + QStringLiteral("/deep.bin"), "deep pair");
    write(QStringLiteral("root/top.bin"), "deep pair");

    // The listing's own descriptor is among the entries, and closed once it is done.
    const int open =
        static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()) - 1;
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit lowered = saved;
    // Far fewer than the tree's depth, yet a few to spare: the sanitizers' checks open a pipe
    // of their own at any moment, and report a false fault when they cannot.
    lowered.rlim_cur = static_cast<rlim_t>(open + 24);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const ScanOutcome deep = scan({root});
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(deep.completed());
    EXPECT_EQ(deep.result.items.size(), 2);
    EXPECT_EQ(deep.result.exactGroups.size(), 1);
    EXPECT_EQ(deep.result.unlistedFolders, 0);

    // No descriptor to be had for the root (as in a process whose table is full): it cannot be
    // listed, and says so. The shortage is the root's alone, so the rest of the process works.
    const QString rootPath = QDir::cleanPath(root);
    vellomar::platform::ScopedFaultHandler full([&rootPath](vellomar::platform::FileOperation operation, const QString &path) {
        return operation == vellomar::platform::FileOperation::Read && QDir::cleanPath(path) == rootPath ? EMFILE : 0;
    });
    const ScanOutcome starved = scan({root});
    ASSERT_TRUE(starved.completed());
    EXPECT_TRUE(starved.result.items.isEmpty());
    EXPECT_GE(starved.result.unlistedFolders, 1);
}

// A file edited and then given its old size and modification time again (a copy that keeps
// times, an unpacked archive, a metadata editor) is hashed again: its old hash would pair it
// with a file it no longer equals.
TEST_F(MediaScannerTest, FileWithItsOldTimesRestoredIsHashedAgain)
{
    write(QStringLiteral("root/a.bin"), "same contents");
    const QString edited = write(QStringLiteral("root/b.bin"), "same contents");
    write(QStringLiteral("root/c.bin"), "other content");
    ASSERT_TRUE(scan({root}).completed());

    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(edited).constData(), &before), 0);
    vellomar::testing::waitUntilChangeTimeWouldDiffer(edited);
    write(QStringLiteral("root/b.bin"), "edited things");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(edited).constData(), times, 0), 0);

    const ScanOutcome outcome = scan({root});
    ASSERT_TRUE(outcome.completed());
    EXPECT_TRUE(outcome.result.exactGroups.isEmpty());
    EXPECT_EQ(reports.last().filesToHash, 1);
}

// Names whose bytes are not valid in the file-name encoding would read back as another name
// (here: the name of a third file), so they are left out and counted, never paired.
TEST_F(MediaScannerTest, NamesThatDoNotRoundTripAreSkippedAndCounted)
{
    QDir().mkpath(root);
    const QByteArray folder = QFile::encodeName(root) + '/';
    const auto writeRaw = [&](const QByteArray &name, const QByteArray &bytes) {
        const QByteArray path = folder + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
        ::close(fd);
    };
    writeRaw("\xEF\xBF\xBD.bin", "valid name");
    writeRaw("\xFF.bin", "first  one");
    writeRaw("\xFE.bin", "second one");
    const ScanOutcome outcome = scan({root});
    ASSERT_TRUE(outcome.completed());
    ASSERT_EQ(outcome.result.items.size(), 1);
    EXPECT_EQ(outcome.result.items.first().path, root + QString::fromUtf8("/\xEF\xBF\xBD.bin"));
    EXPECT_EQ(outcome.result.skippedNames, 2);
    EXPECT_TRUE(outcome.result.exactGroups.isEmpty());
}
