/*
 * Checks file moves, removal and path handling against a real temporary directory, comparing what
 * is on disk afterwards with what was there before. The moves between file systems stay inside
 * that one directory: a fault plan or handler makes the direct rename fail, which pushes the move
 * onto its copying path. The same seam counts operations, fails a chosen one, or changes the
 * source midway. A failed move must leave the source as it stands and nothing at the destination.
 */
#include "support/FaultPlan.h"
#include "platform/FileOps.h"

#include "QuarantineTestSupport.h"

#include <QTemporaryDir>

#include <functional>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <utime.h>

using namespace vellomar;
using platform::FileOperation;
using quarantine_test::readFile;
using quarantine_test::snapshot;
using quarantine_test::writeFile;

namespace {

class FileOpsTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

TEST_F(FileOpsTest, MoveNeverReplacesAnExistingFile)
{
    writeFile(path("a/photo.jpg"), "mine");
    writeFile(path("b/photo.jpg"), "theirs");
    // A plain POSIX rename would silently replace the destination, so EEXIST here shows that the
    // move refuses an occupied name.
    const platform::Status moved = platform::moveFile(path("a/photo.jpg"), path("b/photo.jpg"));
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().code, EEXIST);
    EXPECT_EQ(readFile(path("a/photo.jpg")), "mine");
    EXPECT_EQ(readFile(path("b/photo.jpg")), "theirs");
}

TEST_F(FileOpsTest, CrossFileSystemMoveKeepsContentsModeTimesAndAttributes)
{
    const QString source = path("a/clip.mov");
    // The odd size, 3145745 bytes, is no multiple of a power-of-two block, so a copy loop using
    // such blocks has to handle a short last one.
    writeFile(source, QByteArray(3 * 1024 * 1024 + 17, 'x'));
    ::chmod(QFile::encodeName(source).constData(), 0640);
    // Access time comes first, modification time second. They differ, so copying one into the
    // other would fail the check on st_mtim below.
    const struct utimbuf old{1'000'000'000, 1'100'000'000};
    ::utime(QFile::encodeName(source).constData(), &old);
    // Some file systems refuse user attributes; the attribute check is then skipped, while
    // contents, mode and times are still checked.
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
    // The mask drops the file type bits from st_mode, leaving permissions and the setuid, setgid
    // and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (hasXattrs) {
        // The attribute is stored as 8 bytes without a terminator; the zeroed buffer supplies the
        // one that the string comparison needs.
        char value[32] = {};
        ASSERT_EQ(::getxattr(QFile::encodeName(path("b/clip.mov")).constData(), "user.xdg.tags", value, sizeof value), 8);
        EXPECT_STREQ(value, "Red,Blue");
    }
    // No temporary copy is left behind.
    EXPECT_EQ(QDir(path("b")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(FileOpsTest, CrossFileSystemMoveFailingAtAnyStepLeavesOnlyTheSource)
{
    writeFile(path("a/photo.jpg"), "contents");
    QDir().mkpath(path("b"));
    // Taken once b exists, so the directory itself cannot show up as a difference later.
    const auto before = snapshot(m_dir.path());

    platform::FaultPlan plan;
    plan.simulateCrossDevice(true);
    ASSERT_TRUE(platform::moveFile(path("a/photo.jpg"), path("b/photo.jpg")).ok());
    // Read before the move back, which would add its own operations to the count.
    const int steps = plan.operationCount();
    // With a count of zero the loop below would never run and the test would pass without checking
    // a failure.
    ASSERT_GE(steps, 7);
    ASSERT_TRUE(platform::moveFile(path("b/photo.jpg"), path("a/photo.jpg")).ok());

    // Each pass relies on the one before having left the source in place, so one bad rollback can
    // make later passes fail too.
    for (int failing = 1; failing <= steps; ++failing) {
        SCOPED_TRACE(failing);
        plan.reset();
        plan.simulateCrossDevice(true);
        plan.failNth(failing);
        const platform::Status moved = platform::moveFile(path("a/photo.jpg"), path("b/photo.jpg"));
        EXPECT_FALSE(moved.ok());
        EXPECT_EQ(snapshot(m_dir.path()), before);
    }
}

// While a move across file systems copies the file, an editor saves a newer version (a new
// file renamed over the old) or a program appends to it: the newer version must stay at the
// source, and no copy of the old one may remain.
TEST_F(FileOpsTest, CrossFileSystemMoveKeepsASourceThatChangedDuringTheCopy)
{
    // The two changes look different to the move: saving over puts a new file at the path, while
    // appending keeps the same file and grows it from 8 to 17 bytes. Comparing file identity alone
    // would miss the second.
    const struct {
        const char *name;
        std::function<void(const QString &source)> change;
        QByteArray newer;
    } cases[] = {
        {"saved over",
         [](const QString &source) {
             writeFile(source + ".saving", "newer version");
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
        writeFile(source, "contents");
        QDir().mkpath(path("b"));
        bool changed = false;
        platform::ScopedFaultHandler race([&](FileOperation operation, const QString &where) {
            // Only renames on paths without the temporary marker fail, so the finished copy could
            // still be renamed into place if the move wrongly went ahead.
            if (operation == FileOperation::Rename && !where.contains(".vellomar-"))
                return EXDEV;
            if (operation == FileOperation::Sync && !changed) { // the copy is complete, the source still there
                // Set first, so a later Sync does not change the source again.
                changed = true;
                c.change(source);
            }
            return 0;
        });
        const platform::Status moved = platform::moveFile(source, destination);
        // Tells a move that noticed the change from one that failed before reaching Sync.
        ASSERT_TRUE(changed);
        ASSERT_FALSE(moved.ok());
        EXPECT_EQ(readFile(source), c.newer);
        EXPECT_FALSE(QFileInfo::exists(destination));
        EXPECT_EQ(QDir(path("b")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

TEST_F(FileOpsTest, RemoveRegularFileNeverFollowsOrRemovesOtherKinds)
{
    writeFile(path("outside/precious.txt"), "keep");
    ASSERT_EQ(::symlink(QFile::encodeName(path("outside/precious.txt")).constData(),
                        QFile::encodeName(path("link.txt")).constData()), 0);
    QDir().mkpath(path("folder"));
    writeFile(path("plain.txt"), "bye");

    // The link points to a regular file, so a type check that follows links would accept it.
    EXPECT_FALSE(platform::removeRegularFile(path("link.txt")).ok());
    EXPECT_FALSE(platform::removeRegularFile(path("folder")).ok());
    EXPECT_FALSE(platform::removeRegularFile(path("missing.txt")).ok());
    EXPECT_TRUE(platform::removeRegularFile(path("plain.txt")).ok());

    EXPECT_EQ(readFile(path("outside/precious.txt")), "keep");
    EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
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
    QDir().mkpath(path("real/inner"));
    ASSERT_EQ(::symlink(QFile::encodeName(path("real")).constData(), QFile::encodeName(path("alias")).constData()), 0);
    // The temporary directory may itself lie behind a link, so the expected prefix has to be
    // canonical too.
    const QString real = QFileInfo(path("real")).canonicalFilePath();
    EXPECT_EQ(platform::resolvedPath(path("alias/inner")), real + "/inner");
    // Only the existing part can be resolved: alias becomes real, and not/yet is appended
    // unchanged.
    EXPECT_EQ(platform::resolvedPath(path("alias/not/yet")), real + "/not/yet");
    // Standardizing cleans up dots and the trailing slash but keeps alias, unlike resolving.
    EXPECT_EQ(platform::standardizedPath(path("alias/./inner/../inner/")), path("alias/inner"));
}

} // namespace
