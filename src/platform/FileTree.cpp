#include "platform/FileTree.h"

#include "platform/FaultInjection.h"
#include "platform/FileOps.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::platform {
namespace {

QDateTime fromTimespec(const struct statx_timestamp &stamp)
{
    return QDateTime::fromMSecsSinceEpoch(stamp.tv_sec * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
}

// Names of a directory opened by descriptor; the descriptor is consumed.
QList<QByteArray> namesIn(int directoryFd)
{
    QList<QByteArray> names;
    DIR *directory = fdopendir(directoryFd);
    if (!directory) {
        ::close(directoryFd);
        return names;
    }
    while (const dirent *entry = readdir(directory)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    closedir(directory);
    return names;
}

int64_t sizeAt(int parentFd, const QByteArray &name)
{
    struct stat info {};
    if (fstatat(parentFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (S_ISREG(info.st_mode))
        return info.st_size;
    if (!S_ISDIR(info.st_mode))
        return 0;
    // O_NOFOLLOW: a folder swapped for a link after the stat is refused, not entered.
    const int fd = openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int listFd = dup(fd);
    int64_t total = 0;
    for (const QByteArray &child : namesIn(listFd))
        total += sizeAt(fd, child);
    ::close(fd);
    return total;
}

Status removeAt(int parentFd, const QByteArray &name, const QString &path)
{
    struct stat info {};
    if (fstatat(parentFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Error::fromErrno(errno, QStringLiteral("Could not remove %1").arg(path));
    if (S_ISDIR(info.st_mode)) {
        const int fd = openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return Error::fromErrno(errno, QStringLiteral("Could not remove %1").arg(path));
        const int listFd = dup(fd);
        for (const QByteArray &child : namesIn(listFd)) {
            const Status status = removeAt(fd, child, path + QLatin1Char('/') + QFile::decodeName(child));
            if (!status) {
                ::close(fd);
                return status;
            }
        }
        ::close(fd);
    }
    if (const int fault = injectedFailure(FileOperation::Remove, path))
        return Error::fromErrno(fault, QStringLiteral("Could not remove %1").arg(path));
    if (unlinkat(parentFd, name.constData(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return Error::fromErrno(errno, QStringLiteral("Could not remove %1").arg(path));
    return {};
}

std::pair<QByteArray, QByteArray> splitPath(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const qsizetype slash = encoded.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray("."), encoded};
    return {slash == 0 ? QByteArray("/") : encoded.left(slash), encoded.mid(slash + 1)};
}

} // namespace

QList<FolderEntry> listFolderEntries(const QString &folder)
{
    Result<QList<FolderEntry>> entries = readFolderEntries(folder);
    return entries.ok() ? std::move(entries).value() : QList<FolderEntry>{};
}

Result<QList<FolderEntry>> readFolderEntries(const QString &folder)
{
    if (const int fault = injectedFailure(FileOperation::Read, folder))
        return Error::fromErrno(fault, QStringLiteral("Could not list %1").arg(folder));
    QList<FolderEntry> entries;
    const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Error::fromErrno(errno, QStringLiteral("Could not list %1").arg(folder));
    const int listFd = dup(fd);
    for (const QByteArray &name : namesIn(listFd)) {
        struct statx info {};
        if (statx(fd, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MTIME | STATX_BTIME, &info) != 0)
            continue;
        FolderEntry entry;
        entry.name = QFile::decodeName(name);
        entry.path = folder + QLatin1Char('/') + entry.name;
        entry.isDirectory = S_ISDIR(info.stx_mode);
        entry.isSymbolicLink = S_ISLNK(info.stx_mode);
        entry.isRegularFile = S_ISREG(info.stx_mode);
        if (info.stx_mask & STATX_MTIME)
            entry.modifiedAt = fromTimespec(info.stx_mtime);
        if (info.stx_mask & STATX_BTIME)
            entry.createdAt = fromTimespec(info.stx_btime);
        entries.append(entry);
    }
    ::close(fd);
    return entries;
}

int64_t treeByteSize(const QString &path)
{
    const auto [parent, name] = splitPath(path);
    const int fd = open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int64_t total = sizeAt(fd, name);
    ::close(fd);
    return total;
}

int64_t directoryByteSize(const QString &path)
{
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode))
        return treeByteSize(resolvedPath(path));
    return treeByteSize(path);
}

Status removeTree(const QString &path)
{
    const auto [parent, name] = splitPath(path);
    const int fd = open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Error::fromErrno(errno, QStringLiteral("Could not remove %1").arg(path));
    Status status = removeAt(fd, name, path);
    ::close(fd);
    return status;
}

bool isRealDirectory(const QString &path)
{
    struct stat info {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace vellomar::platform
