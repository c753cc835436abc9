#include "UtilityTestTree.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::utilities::fixtures {

TestTree::TestTree() : m_dir(vellomar::testing::testHomeDirectory() + QStringLiteral("/tree-XXXXXX")) {}

QString TestTree::path(const QString &relative) const { return m_dir.filePath(relative); }

QString TestTree::file(const QString &relative, int64_t bytes)
{
    const QString full = path(relative);
    writeFileOfSize(full, bytes);
    return full;
}

QString TestTree::folder(const QString &relative)
{
    const QString full = path(relative);
    QDir().mkpath(full);
    return full;
}

QString TestTree::link(const QString &relative, const QString &target)
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    EXPECT_TRUE(QFile::link(target, full)) << full.toStdString();
    return full;
}

void writeFileOfSize(const QString &path, int64_t bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_TRUE(file.resize(bytes));
}

void setModified(const QString &path, const QDateTime &when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ms / 1000;
    times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

} // namespace vellomar::utilities::fixtures

namespace vellomar::utilities {

void PrintTo(const UtilityItem &item, std::ostream *os)
{
    *os << "{" << item.path.toStdString() << ", " << item.byteSize << " bytes, "
        << (item.isSelected ? "selected" : "not selected") << ", \"" << item.detail.toStdString() << "\", risk "
        << riskRank(item.junkRisk) << "}";
}

void PrintTo(const UtilityProgress &progress, std::ostream *os)
{
    *os << "{" << rawValue(progress.phase).toStdString() << ", " << progress.fraction << ", " << progress.bytesFound
        << ", " << progress.bytesFreed << ", \"" << progress.currentPath.toStdString() << "\", \""
        << progress.message.toStdString() << "\"}";
}

} // namespace vellomar::utilities
