/*
 * Runs the folder listing, file status, tag, copy and append functions on real files, and checks
 * both the returned result and what is on disk afterwards. Each test works in its own
 * QTemporaryDir, so none depends on files left by another. Errors that a working disk does not
 * give on demand come from a FaultPlan that is alive during the call under test. The helpers build
 * the input files and read results back without going through the functions being tested.
 */
#include "platform/FileContents.h"
#include "platform/FileEffects.h"
#include "platform/FileListing.h"
#include "platform/FileOps.h"
#include "platform/FileStatus.h"
#include "platform/FileTags.h"

#include "support/FaultPlan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/xattr.h>

using namespace vellomar::platform;

namespace {

// Creates the parent folders first, because opening a QFile for writing does not create them: for
// "src/a.bin" the part before the last slash ends in "src". The QFile closes on return, so the
// bytes have left its buffer before the caller looks at the file.
QString makeFile(const QTemporaryDir &dir, const QString &relative, const QByteArray &contents = "x")
{
    const QString path = dir.filePath(relative);
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    return path;
}

// An unreadable file and an empty one both give an empty array, so a comparison with non-empty
// bytes also proves that the file exists.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Tries a real write, since support depends on the file system under the temporary folder. The
// probe attribute stays on the file, so the tag reads that follow run with an unrelated attribute
// present.
bool userAttributesWork(const QString &path)
{
    return ::setxattr(QFile::encodeName(path).constData(), "user.vellomar.probe", "1", 1, 0) == 0;
}

QStringList namesOf(const QList<ListedEntry> &entries)
{
    QStringList names;
    for (const ListedEntry &entry : entries)
        names.append(entry.name);
    return names;
}

} // namespace

TEST(FileListing, ListsNamesInByteOrderWithLinksAsLinks)
{
    QTemporaryDir dir;
    makeFile(dir, "b.txt");
    makeFile(dir, "B.txt");
    makeFile(dir, ".hidden");
    makeFile(dir, "über.txt");
    QDir().mkpath(dir.filePath("folder"));
    ASSERT_TRUE(QFile::link(dir.filePath("folder"), dir.filePath("link")));

    // The folder is passed with a trailing slash, yet the entry path checked below must hold a
    // single separator.
    const auto visible = listFolder(dir.path() + "/", true);
    ASSERT_TRUE(visible.ok());
    // Order follows the bytes of the names: 'B' is 0x42, 'b' is 0x62, and 'ü' in UTF-8 starts with
    // 0xC3, so it sorts after the ASCII names. The dot name is absent because the second argument
    // is true.
    EXPECT_EQ(namesOf(visible.value()), QStringList({"B.txt", "b.txt", "folder", "link", "über.txt"}));
    EXPECT_EQ(visible.value()[0].path, dir.filePath("B.txt"));
    EXPECT_EQ(visible.value()[2].type, EntryType::directory);
    EXPECT_EQ(visible.value()[3].type, EntryType::symbolicLink);
    EXPECT_EQ(visible.value()[1].type, EntryType::regularFile);
    EXPECT_EQ(visible.value()[1].byteSize, 1);
    EXPECT_TRUE(visible.value()[1].modifiedAt.has_value());
    // A link is listed with size 0, not with the size of its target or the length of its stored
    // path.
    EXPECT_EQ(visible.value()[3].byteSize, 0);

    const auto all = listFolder(dir.path(), false);
    ASSERT_TRUE(all.ok());
    // The five visible names plus ".hidden".
    EXPECT_EQ(all.value().size(), 6);
    EXPECT_FALSE(listFolder(dir.filePath("missing"), true).ok());
    EXPECT_FALSE(listFolder(dir.filePath("b.txt"), true).ok());
}

TEST(FileStatus, OneLookFollowsLinks)
{
    QTemporaryDir dir;
    const QString file = makeFile(dir, "f.bin", "12345");
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
    {
        // The time is set after the contents are written, because a later write would move it. The
        // scope closes the handle before the status is read.
        QFile handle(file);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::link(file, dir.filePath("link")));
    ASSERT_TRUE(QFile::link(dir.filePath("nothing"), dir.filePath("dangling")));

    const auto status = fileStatus(dir.filePath("link"));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isRegularFile);
    EXPECT_FALSE(status->isDirectory);
    EXPECT_EQ(status->byteSize, 5);
    EXPECT_EQ(status->modifiedAt, stamp);
    // Following a link that leads nowhere finds nothing to describe, so the result is empty, as it
    // is for an empty path.
    EXPECT_FALSE(fileStatus(dir.filePath("dangling")));
    EXPECT_FALSE(fileStatus(QString()));
    const auto folder = fileStatus(dir.path());
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isDirectory);
}

TEST(FileTags, WriteReadAndRemove)
{
    QTemporaryDir dir;
    const QString file = makeFile(dir, "tagged.txt");
    if (!userAttributesWork(file))
        GTEST_SKIP() << "the temporary folder refuses user attributes";
    EXPECT_EQ(readTags(file).value(), QStringList());
    ASSERT_TRUE(writeTags(file, {"Red", "Grün", "Work"}).ok());
    EXPECT_EQ(readTags(file).value(), QStringList({"Red", "Grün", "Work"}));

    // A comma would split the tag in two when read back: refused, the old tags stay.
    const Status comma = writeTags(file, {"a,b"});
    ASSERT_FALSE(comma.ok());
    EXPECT_EQ(comma.error().code, EINVAL);
    EXPECT_EQ(readTags(file).value(), QStringList({"Red", "Grün", "Work"}));

    ASSERT_TRUE(writeTags(file, {}).ok());
    EXPECT_EQ(readTags(file).value(), QStringList());
    // Clearing tags that are already gone succeeds, so a caller need not check first.
    EXPECT_TRUE(writeTags(file, {}).ok());
    EXPECT_FALSE(readTags(dir.filePath("missing")).ok());
}

TEST(FileTags, AFileSystemWithoutUserAttributesGivesAClearError)
{
    QTemporaryDir dir;
    const QString file = makeFile(dir, "t.txt");
    FaultPlan faults;
    faults.failOperation(FileOperation::SetAttributes, QStringLiteral("t.txt"), ENOTSUP);
    const Status status = writeTags(file, {"Red"});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, ENOTSUP);
    EXPECT_TRUE(status.error().message.contains(QStringLiteral("cannot hold tags"))) << status.error().message.toStdString();
}

TEST(CopyFile, CopiesWithoutReplacingAndKeepsModeAndTimes)
{
    QTemporaryDir dir;
    const QString source = makeFile(dir, "src/a.bin", QByteArray(3 << 20, 'q'));
    // 0640 differs from the 0644 that a new file gets under the common umask 022, so a copy that
    // kept the default mode would be noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0640), 0);
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1500000000, Qt::UTC);
    {
        QFile handle(source);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    QDir().mkpath(dir.filePath("dst"));
    const QString destination = dir.filePath("dst/a.bin");
    ASSERT_TRUE(copyFile(source, destination).ok());
    EXPECT_EQ(contentsOf(destination), contentsOf(source));
    EXPECT_EQ(QFileInfo(destination).lastModified().toUTC(), stamp);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(destination).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(QFile::exists(source));

    // The taken destination has contents of its own, so a copy that truncated it before refusing
    // would show in the last comparison.
    const QString taken = makeFile(dir, "dst/b.bin", "keep me");
    const Status refused = copyFile(source, taken);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, EEXIST);
    EXPECT_EQ(contentsOf(taken), QByteArray("keep me"));
}

// Whichever step fails, nothing is left at the destination and no temporary copy stays.
TEST(CopyFile, AFailedStepLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString source = makeFile(dir, "src/a.bin", "payload");
    QDir().mkpath(dir.filePath("dst"));
    const QString destination = dir.filePath("dst/a.bin");
    // Each round fails one operation of the copy, counted from 1. The bound must equal the
    // operation count checked after the loop: if copyFile gains a step, both numbers have to
    // change, or the new last step is never failed.
    for (int step = 1; step <= 7; ++step) {
        SCOPED_TRACE(step);
        FaultPlan faults;
        faults.failNth(step, EIO);
        const bool copied = copyFile(source, destination).ok();
        // A lease refused for another reason than a writer is no failure: the copy goes on, as
        // where no lease can be had (another owner, a network file system).
        const bool leaseRefused = faults.log().value(step - 1).first == FileOperation::Lease;
        // The log is indexed from 0, so the operation failed in round 3 is entry 2.
        EXPECT_EQ(copied, leaseRefused);
        if (copied) {
            // A destination left from this round would make the next copy stop with EEXIST instead
            // of at its own injected step.
            QFile::remove(destination);
            continue;
        }
        EXPECT_EQ(faults.failuresInjected(), 1);
        // Hidden entries are included so that a temporary copy with a dot name would be seen too.
        EXPECT_TRUE(QDir(dir.filePath("dst")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_EQ(contentsOf(source), QByteArray("payload"));
    }
    FaultPlan faults;
    ASSERT_TRUE(copyFile(source, destination).ok());
    EXPECT_EQ(faults.operationCount(), 7);
}

// An append that does not happen says why, with the errno: the history's owner tells the user
// "No space left on device" instead of losing the line in silence. Nothing changes in the file.
TEST(AppendLine, AFailedAppendKeepsTheFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, QStringLiteral("history.jsonl"), "first\n");
    // The outcome separates a file that could not be opened from one that opened but could not
    // take the line.
    const struct {
        const char *name;
        QString path;
        FileOperation failing;
        int code;
        AppendOutcome outcome;
    } cases[] = {
        {"full disk", path, FileOperation::Write, ENOSPC, AppendOutcome::failed},
        {"no access", path, FileOperation::Open, EACCES, AppendOutcome::notOpened},
        {"missing file", dir.filePath(QStringLiteral("missing.jsonl")), FileOperation::Write, ENOENT,
         AppendOutcome::notOpened},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FaultPlan faults;
        // The fault is tied to "history.jsonl", so in the "missing file" case it does not apply to
        // the path used, and ENOENT comes from the real attempt to open the file.
        faults.failOperation(c.failing, QStringLiteral("history.jsonl"), c.code);
        const AppendResult appended = appendLineToFile(c.path, "second\n");
        EXPECT_EQ(appended.outcome, c.outcome);
        EXPECT_EQ(appended.error.code, c.code);
        EXPECT_TRUE(appended.error.message.contains(QString::fromLocal8Bit(std::strerror(c.code))))
            << appended.error.message.toStdString();
        EXPECT_FALSE(appended.status().ok());
        EXPECT_EQ(contentsOf(path), QByteArray("first\n"));
    }
    // With the faults gone the same call succeeds, and the file holds one "second" line, so none
    // of the failed rounds left a part of it behind.
    const AppendResult appended = appendLineToFile(path, "second\n");
    EXPECT_TRUE(appended.status().ok());
    EXPECT_EQ(contentsOf(path), QByteArray("first\nsecond\n"));
}
