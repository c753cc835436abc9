// A new version saved over a file between the store's last check and its move into the
// Quarantine never stays there under the old version's record: it goes back to its path and the
// item is refused; when it cannot go back it stays listed, marked as changed, never unseen.
#include "core/files/QuarantineManifest.h"
#include "core/files/RemovalGate.h"
#include "core/quarantine/QuarantineIntent.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/FaultInjection.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"

#include "core/files/QuarantineTestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <sys/mount.h>

using namespace vellomar;
using namespace vellomar::core;
using quarantine_test::readFile;
using quarantine_test::writeFile;

namespace {

const QByteArray kScanned = "the version the scan saw";
const QByteArray kNewer = "a newer version, saved while the move was on its way";

// Saves a new version over `path` the way editors do: written beside it, renamed into place
// (with the system call itself, so the seam is not asked again).
void saveOver(const QString &path, const QByteArray &contents)
{
    writeFile(path + QStringLiteral(".saving"), contents);
    ASSERT_EQ(std::rename(QFile::encodeName(path + QStringLiteral(".saving")).constData(),
                          QFile::encodeName(path).constData()),
              0);
}

// The seam during one move into the store: the first rename of `source` (the move itself, after
// the gate's check) finds a newer version saved over it; with `crossDevice` every rename of a
// user's or a stored file fails with EXDEV, so moves are copies; with `keepInStore` the move
// back out of `store` fails.
class SavedOverOnTheWay {
public:
    SavedOverOnTheWay(const QString &source, const QString &store, bool crossDevice, bool keepInStore)
        : m_handler([=, this](platform::FileOperation operation, const QString &path) {
              if (operation != platform::FileOperation::Rename || path.contains(QStringLiteral(".vellomar-")))
                  return 0;
              if (path == source && !m_savedOver.exchange(true))
                  saveOver(source, kNewer);
              if (keepInStore && path.startsWith(store + QLatin1Char('/')))
                  return EIO;
              return crossDevice ? EXDEV : 0;
          })
    {
    }
    [[nodiscard]] bool happened() const { return m_savedOver; }

private:
    std::atomic<bool> m_savedOver{false};
    platform::ScopedFaultHandler m_handler;
};

struct World {
    quarantine_test::MadeTemporaryDir dir;
    std::unique_ptr<QuarantineStore> store;

    World()
    {
        EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok());
        store = std::make_unique<QuarantineStore>(path(QStringLiteral("store")));
    }
    QString path(const QString &relative) const { return dir.filePath(relative); }
    // A file as the scan listed it.
    MediaItem scanned(const QString &name)
    {
        MediaItem item;
        item.path = path(QStringLiteral("user/") + name);
        writeFile(item.path, kScanned);
        item.byteSize = kScanned.size();
        item.identity = platform::fileIdentity(item.path).value_or(platform::FileIdentity{});
        return item;
    }
    QList<QuarantineRecord> manifest() const
    {
        auto read = QuarantineManifest::read(store->manifestPath());
        EXPECT_TRUE(read.ok());
        return read.ok() ? read.value() : QList<QuarantineRecord>{};
    }
    // What lies in a store folder besides the store's own files.
    QStringList stored(const QString &folder) const
    {
        QStringList names = QDir(path(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll(QString::fromLatin1(QuarantineManifest::kFileName));
        return names;
    }
    QStringList hiddenInUser() const
    {
        return QDir(path(QStringLiteral("user"))).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    }
};

struct Case {
    const char *name;
    bool crossDevice;
    bool chosenFolder;
};

const Case kCases[] = {
    {"one file system, the store's own folder", false, false},
    {"one file system, a chosen folder", false, true},
    {"across file systems, the store's own folder", true, false},
    {"across file systems, a chosen folder", true, true},
};

// The folder the case's files go into: the store's own, or a chosen one set up for it.
QString filesFolderFor(World &world, const Case &c)
{
    const QString folder = world.path(c.chosenFolder ? QStringLiteral("chosen") : QStringLiteral("store"));
    if (c.chosenFolder) {
        EXPECT_TRUE(QDir().mkpath(folder));
        world.store->setFilesRootPath(folder);
    }
    return folder;
}

} // namespace

TEST(QuarantineStoreArrival, AVersionSavedOverBetweenTheCheckAndTheMoveGoesBackAndTheItemIsRefused)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        World world;
        const QString storeFolder = filesFolderFor(world, c);
        const MediaItem item = world.scanned(QStringLiteral("report.pdf"));

        const SavedOverOnTheWay saver(item.path, storeFolder, c.crossDevice, false);
        const auto made = world.store->quarantineItems({item}, QStringLiteral("Exact duplicate"), std::nullopt,
                                                       QuarantineSource::duplicates);
        EXPECT_TRUE(saver.happened());
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().message, changedSinceText(item.path, QStringLiteral("the scan")));
        // The newer version is back at its path, nothing of it stays in either store folder,
        // and nothing was recorded or left written down.
        EXPECT_EQ(readFile(item.path), kNewer);
        EXPECT_EQ(world.manifest(), QList<QuarantineRecord>{});
        EXPECT_EQ(world.stored(QStringLiteral("store")), QStringList{});
        EXPECT_EQ(world.stored(QStringLiteral("chosen")), QStringList{});
        EXPECT_EQ(world.hiddenInUser(), QStringList{});
        EXPECT_FALSE(platform::entryExists(world.path(QStringLiteral("store/")) + QLatin1String(QuarantineIntent::kFileName)));
    }
}

// The move itself looks at the source once more right before it renames (its change time
// included) and copies only from the version checked, so the newer version never enters the
// store: nothing has to go back, even where the way back out of the store would fail.
TEST(QuarantineStoreArrival, ANewerVersionNeverEntersTheStoreEvenWhereItCouldNotGoBack)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        World world;
        const QString storeFolder = filesFolderFor(world, c);
        const MediaItem item = world.scanned(QStringLiteral("report.pdf"));

        {
            const SavedOverOnTheWay saver(item.path, storeFolder, c.crossDevice, true);
            const auto made = world.store->quarantineItems({item}, QStringLiteral("Exact duplicate"), std::nullopt,
                                                           QuarantineSource::duplicates);
            EXPECT_TRUE(saver.happened());
            ASSERT_FALSE(made.ok());
            EXPECT_EQ(made.error().message, changedSinceText(item.path, QStringLiteral("the scan")));
        }
        EXPECT_EQ(readFile(item.path), kNewer);
        EXPECT_EQ(world.manifest(), QList<QuarantineRecord>{});
        EXPECT_EQ(world.stored(QStringLiteral("store")), QStringList{});
        EXPECT_EQ(world.stored(QStringLiteral("chosen")), QStringList{});
        EXPECT_EQ(world.hiddenInUser(), QStringList{});
        EXPECT_FALSE(platform::entryExists(world.path(QStringLiteral("store/")) + QLatin1String(QuarantineIntent::kFileName)));
    }
}

// The kept copy of a swap is moved in the same way: saved over on its way, it goes back and the
// swap changes nothing.
TEST(QuarantineStoreArrival, AKeptCopySavedOverDuringASwapGoesBackAndTheSwapChangesNothing)
{
    for (const bool crossDevice : {false, true}) {
        SCOPED_TRACE(crossDevice ? "across file systems" : "one file system");
        World world;
        const QString keeper = world.path(QStringLiteral("user/keep.pdf"));
        writeFile(keeper, kScanned);
        const MediaItem duplicate = world.scanned(QStringLiteral("copy.pdf"));
        const auto made = world.store->quarantineItems({duplicate}, QStringLiteral("Exact duplicate"), keeper,
                                                       QuarantineSource::duplicates);
        ASSERT_TRUE(made.ok());
        const QList<QuarantineRecord> before = world.manifest();

        const SavedOverOnTheWay saver(keeper, world.path(QStringLiteral("store")), crossDevice, false);
        const auto swapped = world.store->swapWithKeeper(made.value().first());
        EXPECT_TRUE(saver.happened());
        ASSERT_FALSE(swapped.ok());
        EXPECT_EQ(swapped.error().message, changedSinceText(keeper, QStringLiteral("the scan")));
        EXPECT_EQ(readFile(keeper), kNewer);
        EXPECT_EQ(world.manifest(), before);
        EXPECT_EQ(world.stored(QStringLiteral("store")).size(), 1);
        EXPECT_EQ(readFile(before.first().quarantinePath), kScanned);
    }
}

// The same on a real second file system (a chosen folder on a small tmpfs), where the move is a
// copy whose file differs from the source's in device and inode.
TEST(QuarantineStoreArrival, OnARealSecondFileSystemAVersionSavedOverGoesBack)
{
    World world;
    const QString chosen = world.path(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    if (::mount("tmpfs", QFile::encodeName(chosen).constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "skipped: a tmpfs cannot be mounted here, so no second file system is at hand";
    const auto unmount = qScopeGuard([chosen] { ::umount2(QFile::encodeName(chosen).constData(), MNT_DETACH); });
    world.store->setFilesRootPath(chosen);

    const MediaItem changing = world.scanned(QStringLiteral("report.pdf"));
    {
        const SavedOverOnTheWay saver(changing.path, chosen, false, false);
        const auto made = world.store->quarantineItems({changing}, QStringLiteral("Exact duplicate"), std::nullopt,
                                                       QuarantineSource::duplicates);
        EXPECT_TRUE(saver.happened());
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().message, changedSinceText(changing.path, QStringLiteral("the scan")));
    }
    EXPECT_EQ(readFile(changing.path), kNewer);
    EXPECT_EQ(world.stored(QStringLiteral("chosen")), QStringList{});
    EXPECT_EQ(world.manifest(), QList<QuarantineRecord>{});

    // Unchanged, the copy across is the file checked and is taken.
    const MediaItem steady = world.scanned(QStringLiteral("steady.pdf"));
    const auto made = world.store->quarantineItems({steady}, QStringLiteral("Exact duplicate"), std::nullopt,
                                                   QuarantineSource::duplicates);
    ASSERT_TRUE(made.ok()) << made.error().message.toStdString();
    EXPECT_EQ(readFile(made.value().first().quarantinePath), kScanned);
    EXPECT_FALSE(platform::entryExists(steady.path));
}
