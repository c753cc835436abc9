/*
 * Builds files, folders, links and FIFOs in a temporary folder below the test home, and reads
 * trees back for comparison. The TestTree makers turn a relative path into a full one, create the
 * folders leading to it and return the full path even when a step failed. Failures go to
 * GoogleTest: functions that return a value use EXPECT, since ASSERT needs a void function, and an
 * ASSERT in a free helper ends that helper alone, not the test.
 */
#include "support/TestTree.h"

#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace vellomar::testing {

// Needs isolateTestEnvironment() to have run: before that testHomeDirectory() is empty, and the
// template would name a folder directly under /.
TestTree::TestTree() : m_dir(testHomeDirectory() + QStringLiteral("/tree-XXXXXX"))
{
    EXPECT_TRUE(m_dir.isValid()) << m_dir.errorString().toStdString();
}

QString TestTree::path(const QString &relative) const { return m_dir.filePath(relative); }

QString TestTree::file(const QString &relative, int64_t bytes)
{
    const QString full = path(relative);
    writeFileOfSize(full, bytes);
    return full;
}

QString TestTree::write(const QString &relative, const QByteArray &contents)
{
    const QString full = path(relative);
    writeFileContents(full, contents);
    return full;
}

QString TestTree::folder(const QString &relative)
{
    const QString full = path(relative);
    EXPECT_TRUE(QDir().mkpath(full)) << full.toStdString();
    return full;
}

QString TestTree::link(const QString &relative, const QString &target)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(full).constData()), 0)
        << full.toStdString();
    return full;
}

QString TestTree::fifo(const QString &relative)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    EXPECT_EQ(::mkfifo(QFile::encodeName(full).constData(), 0644), 0) << full.toStdString();
    return full;
}

// Takes the name as raw bytes and uses open(2), so it can hold bytes that are not valid text,
// which a QString path might not carry unchanged. The parameter hides the method folder(), hence
// this->.
QByteArray TestTree::rawNamedFile(const QString &folder, const QByteArray &name, const QByteArray &contents)
{
    const QByteArray full = QFile::encodeName(this->folder(folder)) + '/' + name;
    const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << full.toStdString();
    if (fd >= 0) {
        EXPECT_EQ(::write(fd, contents.constData(), size_t(contents.size())), contents.size());
        ::close(fd);
    }
    return full;
}

void writeFileOfSize(const QString &path, int64_t bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // Sets the length without writing data, so where sparse files are supported a large size takes
    // little disk space.
    ASSERT_TRUE(file.resize(bytes));
}

void writeFileContents(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(contents), contents.size()) << path.toStdString();
}

void setModified(const QString &path, const QDateTime &when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    // Access and modification time get the same value: 1500 ms becomes 1 s and 500000000 ns. A
    // link is stamped itself, not its target.
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ms / 1000;
    times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

void waitUntilChangeTimeWouldDiffer(const QString &path)
{
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    const auto later = [&status] {
        // Kernels commonly stamp inodes from this coarse clock. The precise one runs ahead of it,
        // so the wait could end while a new change still got the old time.
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return now.tv_sec > status.st_ctim.tv_sec
            || (now.tv_sec == status.st_ctim.tv_sec && now.tv_nsec > status.st_ctim.tv_nsec);
    };
    const QDeadlineTimer limit(10000);
    while (!later() && !limit.hasExpired())
        QThread::msleep(1);
    ASSERT_TRUE(later()) << "the clock never passed the change time of " << path.toStdString();
}

QByteArray readFileContents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QMap<QString, QByteArray> treeSnapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    // System brings in links whose target is missing. Folders are not listed, so an empty one
    // leaves no entry.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        files.insert(QDir(root).relativeFilePath(path),
                     info.isSymLink() ? "link->" + QFile::encodeName(info.symLinkTarget()) : readFileContents(path));
    }
    return files;
}

} // namespace vellomar::testing
