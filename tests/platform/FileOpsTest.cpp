#include "platform/FileOps.h"

#include "platform/FileEffects.h"
#include "support/FaultPlan.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

using namespace vellomar;
using platform::FileOperation;
using vellomar::testing::TestTree;

namespace {

// The tree fixture's helpers under this file's short names.
QByteArray readFile(const QString &path) { return vellomar::testing::readFileContents(path); }
QMap<QString, QByteArray> snapshot(const QString &root) { return vellomar::testing::treeSnapshot(root); }

class FileOpsTest : public ::testing::Test {
protected:
    TestTree m_tree;
    QString path(const QString &name) const { return m_tree.path(name); }
};

TEST_F(FileOpsTest, MoveNeverReplacesAnExistingFile)
{
    vellomar::testing::writeFileContents(path("a/photo.jpg"), "mine");
    vellomar::testing::writeFileContents(path("b/photo.jpg"), "theirs");
    const platform::Status moved = platform::moveFile(path("a/photo.jpg"), path("b/photo.jpg"));
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().code, EEXIST);
    EXPECT_EQ(readFile(path("a/photo.jpg")), "mine");
    EXPECT_EQ(readFile(path("b/photo.jpg")), "theirs");
}

TEST_F(FileOpsTest, CrossFileSystemMoveKeepsContentsModeTimesAndAttributes)
{
    const QString source = path("a/clip.mov");
    vellomar::testing::writeFileContents(source, QByteArray(3 * 1024 * 1024 + 17, 'x'));
    ::chmod(QFile::encodeName(source).constData(), 0640);
    const struct utimbuf old{1'000'000'000, 1'100'000'000};
    ::utime(QFile::encodeName(source).constData(), &old);
    const bool hasXattrs = ::setxattr(QFile::encodeName(source).constData(), "user.xdg.tags", "Red,Blue", 8, 0) == 0;
    QDir().mkpath(path("b"));

    platform::FaultPlan plan;
    plan.simulateCrossDevice(true);
    ASSERT_TRUE(platform::moveFile(source, path("b/clip.mov")).ok());

    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(readFile(path("b/clip.mov")).size(), 3 * 1024 * 1024 + 17);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path("b/clip.mov")).constData(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1'100'000'000);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (hasXattrs) {
        char value[32] = {};
        ASSERT_EQ(::getxattr(QFile::encodeName(path("b/clip.mov")).constData(), "user.xdg.tags", value, sizeof value), 8);
        EXPECT_STREQ(value, "Red,Blue");
    }
    // No temporary copy is left behind.
    EXPECT_EQ(QDir(path("b")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(FileOpsTest, CrossFileSystemMoveFailingAtAnyStepLeavesOnlyTheSource)
{
    vellomar::testing::writeFileContents(path("a/photo.jpg"), "contents");
    QDir().mkpath(path("b"));
    const auto before = snapshot(m_tree.root());

    platform::FaultPlan plan;
    plan.simulateCrossDevice(true);
    ASSERT_TRUE(platform::moveFile(path("a/photo.jpg"), path("b/photo.jpg")).ok());
    const int steps = plan.operationCount();
    ASSERT_GE(steps, 7);
    ASSERT_TRUE(platform::moveFile(path("b/photo.jpg"), path("a/photo.jpg")).ok());

    for (int failing = 1; failing <= steps; ++failing) {
        SCOPED_TRACE(failing);
        plan.reset();
        plan.simulateCrossDevice(true);
        plan.failNth(failing);
        const platform::Status moved = platform::moveFile(path("a/photo.jpg"), path("b/photo.jpg"));
        // A lease refused for another reason than a writer is no failure: the copy goes on, as
        // where no lease can be had (another owner, a network file system).
        const bool leaseRefused = plan.log().value(failing - 1).first == platform::FileOperation::Lease;
        EXPECT_EQ(moved.ok(), leaseRefused);
        if (moved.ok()) {
            plan.reset();
            ASSERT_TRUE(platform::moveFile(path("b/photo.jpg"), path("a/photo.jpg")).ok());
        }
        EXPECT_EQ(snapshot(m_tree.root()), before);
    }
}

// While a move across file systems copies the file, an editor saves a newer version (a new
// file renamed over the old) or a program appends to it: the newer version must stay at the
// source, and no copy of the old one may remain.
TEST_F(FileOpsTest, CrossFileSystemMoveKeepsASourceThatChangedDuringTheCopy)
{
    const struct {
        const char *name;
        std::function<void(const QString &source)> change;
        QByteArray newer;
    } cases[] = {
        {"saved over",
         [](const QString &source) {
             vellomar::testing::writeFileContents(source + ".saving", "newer version");
             ASSERT_EQ(::rename(QFile::encodeName(source + ".saving").constData(), QFile::encodeName(source).constData()), 0);
         },
         "newer version"},
        {"appended to",
         [](const QString &source) {
             QFile file(source);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write(" and more");
         },
         "contents and more"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path(QString("a/%1.txt").arg(c.name));
        const QString destination = path(QString("b/%1.txt").arg(c.name));
        vellomar::testing::writeFileContents(source, "contents");
        QDir().mkpath(path("b"));
        bool changed = false;
        platform::ScopedFaultHandler race([&](FileOperation operation, const QString &where) {
            if (operation == FileOperation::Rename && !where.contains(".vellomar-"))
                return EXDEV;
            if (operation == FileOperation::Sync && !changed) { // the copy is complete, the source still there
                changed = true;
                c.change(source);
            }
            return 0;
        });
        const platform::Status moved = platform::moveFile(source, destination);
        ASSERT_TRUE(changed);
        ASSERT_FALSE(moved.ok());
        EXPECT_EQ(readFile(source), c.newer);
        EXPECT_FALSE(QFileInfo::exists(destination));
        EXPECT_EQ(QDir(path("b")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// A new version saved by renaming a new file over the source at the last moment before the
// source goes (after the last look at it; a rename breaks no lease): the move removes only the
// version it copied, so the newer one stays at its name and no copy of the older is left.
// Should yet another file take the name while the version taken aside goes back, that version
// is kept beside it under a visible name that fits the 255 bytes a file system takes.
TEST_F(FileOpsTest, CrossFileSystemMoveKeepsAVersionSavedAsTheSourceGoes)
{
    const auto saveByRename = [](const QString &source, const QByteArray &contents) {
        vellomar::testing::writeFileContents(source + ".saving", contents);
        ASSERT_EQ(::rename(QFile::encodeName(source + ".saving").constData(), QFile::encodeName(source).constData()), 0);
    };
    const QString destination = path("b/notes.txt");
    const QString source = path("a/notes.txt");
    QDir().mkpath(path("b"));
    {
        SCOPED_TRACE("saved at the last stop test");
        vellomar::testing::writeFileContents(source, "the version copied");
        platform::FaultPlan plan;
        plan.simulateCrossDevice(true);
        bool saved = false;
        // The stop test is asked before each chunk and once more, last, with the copy in place.
        const platform::Status moved = platform::moveFile(source, destination, [&] {
            if (!saved && platform::entryExists(destination)) {
                saved = true;
                saveByRename(source, "the newer version");
            }
            return false;
        });
        ASSERT_TRUE(saved);
        ASSERT_FALSE(moved.ok());
        EXPECT_EQ(moved.error().code, ESTALE);
        EXPECT_EQ(readFile(source), "the newer version");
        EXPECT_EQ(QDir(path("a")).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.txt"});
        EXPECT_EQ(QDir(path("b")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    // The name kept beside fits the 255 bytes a file system takes, however long its own.
    const QString longName = QString(240, QLatin1Char('n')) + QStringLiteral(".jpeg");
    const QString longKept = QString(255 - 16, QLatin1Char('n')) + QStringLiteral("-restored-1.jpeg");
    for (const auto &[name, kept] : {std::pair{QStringLiteral("notes.txt"), QStringLiteral("notes-restored-1.txt")},
                                     std::pair{longName, longKept}}) {
        SCOPED_TRACE("the name taken again as the version set aside goes back: " + name.left(12).toStdString());
        QDir(path("a")).removeRecursively();
        const QString taken = path("a/") + name;
        vellomar::testing::writeFileContents(taken, "the version copied");
        bool saved = false;
        // Its removal fails, and a new version takes the name in that instant.
        platform::ScopedFaultHandler race([&](FileOperation operation, const QString &where) {
            if (operation == FileOperation::Rename && !where.contains(".vellomar-"))
                return EXDEV;
            if (operation == FileOperation::Remove && where.contains(".vellomar-leaving-") && !saved) {
                saved = true;
                saveByRename(taken, "the newest version");
                return EIO;
            }
            return 0;
        });
        const platform::Status moved = platform::moveFile(taken, path("b/") + name);
        ASSERT_TRUE(saved);
        ASSERT_FALSE(moved.ok());
        EXPECT_FALSE(moved.error().message.contains(".vellomar")) << moved.error().message.toStdString();
        EXPECT_EQ(readFile(taken), "the newest version");
        EXPECT_EQ(readFile(path("a/") + kept), "the version copied");
        EXPECT_EQ(QDir(path("a")).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{kept, name}));
        EXPECT_EQ(QDir(path("b")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// A file set aside goes back to its own name, else beside it, never over a file, also on a
// drive that refuses both no-replace renames (EINVAL) and hard links (EPERM), as exfat-fuse
// does; the next start settles what a move left aside so.
TEST_F(FileOpsTest, AFileSetAsideGoesBackNeverOverAFile)
{
    const platform::ScopedNoReplaceHandler card([](platform::NoReplaceWay way, const QString &) {
        return way == platform::NoReplaceWay::renameFlag ? EINVAL : EPERM;
    });
    const QString aside = path("a/.vellomar-leaving-0123456789abcdef0123456789abcdef");
    const QString original = path("a/song.flac");
    vellomar::testing::writeFileContents(aside, "set aside");
    const auto back = platform::putBackAside(aside, original);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back.value(), original);
    EXPECT_EQ(readFile(original), "set aside");

    vellomar::testing::writeFileContents(aside, "set aside again");
    const auto beside = platform::putBackAside(aside, original);
    ASSERT_TRUE(beside.ok()) << beside.error().message.toStdString();
    EXPECT_EQ(beside.value(), path("a/song-restored-1.flac"));
    EXPECT_EQ(readFile(original), "set aside");
    EXPECT_EQ(readFile(path("a/song-restored-1.flac")), "set aside again");
    EXPECT_FALSE(QFileInfo::exists(aside));
}

// A program opening the source for writing while a move across file systems copies it is let
// go at once rather than after the kernel's lease-break time (45 s): the copy gives the lease up
// as soon as it is broken, and the move is refused with the source whole where it was.
TEST_F(FileOpsTest, AWriterOpeningTheSourceDuringTheCopyIsNotHeldUp)
{
    const QString source = path("a/download.bin");
    const QByteArray contents(256 * 1024, 'd');
    vellomar::testing::writeFileContents(source, contents);
    QDir().mkpath(path("b"));
    std::future<int> writer;
    bool opened = false;
    platform::ScopedFaultHandler race([&](FileOperation operation, const QString &where) {
        if (operation == FileOperation::Rename && !where.contains(".vellomar-"))
            return EXDEV;
        if (operation == FileOperation::Sync && !writer.valid()) {
            writer = std::async(std::launch::async, [source] {
                const int fd = ::open(QFile::encodeName(source).constData(), O_WRONLY | O_CLOEXEC);
                return fd >= 0 ? ::close(fd) : -1;
            });
            // Far below the 45 s a held-up writer waits; only a guard against waiting for ever.
            opened = writer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        }
        return 0;
    });
    const platform::Status moved = platform::moveFile(source, path("b/download.bin"));
    ASSERT_TRUE(writer.valid());
    EXPECT_TRUE(opened) << "the writer waited out the lease-break time";
    EXPECT_EQ(writer.get(), 0);
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().code, ETXTBSY);
    EXPECT_EQ(readFile(source), contents);
    EXPECT_EQ(QDir(path("b")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Leaving a screen, or its Stop button, during a move of a large file across file systems: the
// copy ends between two chunks, the source stays whole and no part of the copy is left.
TEST_F(FileOpsTest, AStoppedCrossFileSystemCopyLeavesTheSourceAndNoPartialCopy)
{
    const QByteArray contents(5 * 1024 * 1024 + 3, 'v');
    const struct {
        const char *name;
        std::function<platform::Status(const QString &, const QString &, const platform::StopTest &)> copy;
    } cases[] = {
        {"move", [](const QString &from, const QString &to, const platform::StopTest &stop) {
             return platform::moveFile(from, to, stop);
         }},
        {"copy", [](const QString &from, const QString &to, const platform::StopTest &stop) {
             return platform::copyFile(from, to, stop);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path(QStringLiteral("a/%1.mov").arg(c.name));
        vellomar::testing::writeFileContents(source, contents);
        QDir().mkpath(path("b"));
        int asked = 0;
        platform::FaultPlan plan;
        plan.simulateCrossDevice(true);
        // Stops once the first chunk is written, in the middle of the copy.
        const platform::Status moved = c.copy(source, path(QStringLiteral("b/%1.mov").arg(c.name)), [&asked] {
            return ++asked > 1;
        });
        ASSERT_FALSE(moved.ok());
        EXPECT_EQ(moved.error().code, ECANCELED);
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(readFile(source), contents);
        EXPECT_EQ(QDir(path("b")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST_F(FileOpsTest, CrossFileSystemMoveKeepsASparseFileSparse)
{
    const QString source = path("a/disk.img");
    QDir().mkpath(path("a"));
    QDir().mkpath(path("b"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("start");
        ASSERT_TRUE(file.seek(64 * 1024 * 1024));
        file.write("end");
    }
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(source).constData(), &before), 0);
    if (before.st_blocks * 512 >= 1024 * 1024)
        GTEST_SKIP() << "this file system does not keep holes";

    platform::FaultPlan plan;
    plan.simulateCrossDevice(true);
    ASSERT_TRUE(platform::moveFile(source, path("b/disk.img")).ok());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path("b/disk.img")).constData(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_LT(after.st_blocks * 512, 1024 * 1024);
    const QByteArray copied = readFile(path("b/disk.img"));
    EXPECT_TRUE(copied.startsWith("start"));
    EXPECT_TRUE(copied.endsWith("end"));
    EXPECT_EQ(copied.count('\0'), copied.size() - 8);
}

// A crash during a move across file systems or an atomic write leaves a hidden partial copy;
// the clean-up removes exactly those and nothing that only looks similar.
TEST_F(FileOpsTest, LeftoversOfInterruptedMovesAreRemovedAndNothingElse)
{
    const QString hex = QUuid::createUuid().toString(QUuid::Id128);
    const QStringList ours{".vellomar-move-" + hex, ".manifest.json.vellomar-write-" + hex};
    const QStringList theirs{".vellomar-move-" + hex.left(8), "vellomar-move-" + hex, ".vellomar-move-" + hex + ".jpg",
                             ".vellomar-move-" + hex.toUpper(), "photo.jpg", ".vellomar-write-" + hex};
    for (const QString &name : ours + theirs)
        vellomar::testing::writeFileContents(path("folder/" + name), "x");
    QDir().mkpath(path("folder/.vellomar-move-" + QUuid::createUuid().toString(QUuid::Id128)));
    const QString linkName = ".vellomar-move-" + QUuid::createUuid().toString(QUuid::Id128);
    m_tree.link("folder/" + linkName, path("folder/photo.jpg"));

    EXPECT_EQ(platform::removeMoveLeftovers(path("folder")), 2);
    for (const QString &name : ours)
        EXPECT_FALSE(QFileInfo::exists(path("folder/" + name))) << name.toStdString();
    for (const QString &name : theirs)
        EXPECT_TRUE(QFileInfo::exists(path("folder/" + name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo(path("folder/" + linkName)).isSymLink());
}

// An empty or relative path names the working directory or something in it (an empty folder
// path is what a folder that could not be made on a full disk leaves behind): every removal
// refuses it and the working directory keeps everything.
TEST_F(FileOpsTest, RemovalsRefuseAnEmptyOrRelativePath)
{
    const QString work = m_tree.folder("work");
    const QString leftover = ".vellomar-move-" + QUuid::createUuid().toString(QUuid::Id128);
    for (const QString &name : {QString("file.txt"), QString("inside/deep.txt"), leftover})
        vellomar::testing::writeFileContents(work + "/" + name, "keep");
    const QMap<QString, QByteArray> before = snapshot(work);
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));

    const struct {
        const char *name;
        std::function<platform::Status(const QString &)> remove;
    } removals[] = {
        {"removeTree", [](const QString &p) { return platform::removeTree(p); }},
        {"removeRegularFile", [](const QString &p) { return platform::removeRegularFile(p); }},
    };
    for (const auto &removal : removals) {
        for (const QString &given : {QString(), QString("."), QString("./"), QString("inside"), QString("file.txt"),
                                     QString("inside/deep.txt"), QString("../work")}) {
            const platform::Status removed = removal.remove(given);
            ASSERT_FALSE(removed.ok()) << removal.name << " " << given.toStdString();
            EXPECT_EQ(removed.error().code, EINVAL) << removal.name << " " << given.toStdString();
        }
    }
    EXPECT_EQ(platform::removeMoveLeftovers(QString()), 0);
    EXPECT_EQ(platform::removeMoveLeftovers(QString(".")), 0);

    ASSERT_TRUE(QDir::setCurrent(previous));
    EXPECT_EQ(snapshot(work), before);
}

TEST_F(FileOpsTest, RemoveRegularFileNeverFollowsOrRemovesOtherKinds)
{
    vellomar::testing::writeFileContents(path("outside/precious.txt"), "keep");
    m_tree.link("link.txt", path("outside/precious.txt"));
    m_tree.folder("folder");
    m_tree.fifo("pipe");
    vellomar::testing::writeFileContents(path("plain.txt"), "bye");

    EXPECT_FALSE(platform::removeRegularFile(path("link.txt")).ok());
    EXPECT_FALSE(platform::removeRegularFile(path("pipe")).ok());
    EXPECT_FALSE(platform::removeRegularFile(path("folder")).ok());
    EXPECT_FALSE(platform::removeRegularFile(path("missing.txt")).ok());
    EXPECT_TRUE(platform::removeRegularFile(path("plain.txt")).ok());

    EXPECT_EQ(readFile(path("outside/precious.txt")), "keep");
    EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
    EXPECT_TRUE(QFileInfo(path("pipe")).exists());
    EXPECT_FALSE(QFileInfo::exists(path("plain.txt")));
}

TEST_F(FileOpsTest, MissingFileIsNotAPermissionError)
{
    const platform::Status moved = platform::moveFile(path("nothing.jpg"), path("b.jpg"));
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().code, ENOENT);
    EXPECT_FALSE(moved.error().isPermissionError());
}

TEST_F(FileOpsTest, ResolvedPathFollowsLinksOfExistingAncestors)
{
    m_tree.folder("real/inner");
    m_tree.link("alias", path("real"));
    const QString real = QFileInfo(path("real")).canonicalFilePath();
    EXPECT_EQ(platform::resolvedPath(path("alias/inner")), real + "/inner");
    EXPECT_EQ(platform::resolvedPath(path("alias/not/yet")), real + "/not/yet");
    EXPECT_EQ(platform::standardizedPath(path("alias/./inner/../inner/")), path("alias/inner"));
}

} // namespace
