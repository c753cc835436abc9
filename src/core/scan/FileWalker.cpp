#include "core/scan/FileWalker.h"

#include <QFile>

#include <algorithm>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace vellomar::core {
namespace {

std::optional<QDateTime> toDate(const struct statx_timestamp &stamp)
{
    const qint64 msecs = static_cast<qint64>(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

bool statEntry(const QByteArray &path, int flags, struct statx &info)
{
    return ::statx(AT_FDCWD, path.constData(), flags | AT_STATX_SYNC_AS_STAT,
                   STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MTIME | STATX_BTIME, &info)
        == 0;
}

FileIdentity identityOf(const struct statx &info)
{
    return FileIdentity{(static_cast<uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor, info.stx_ino};
}

std::vector<std::string> sortedNames(const QByteArray &folder)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        // Hidden entries are never listed, "." and ".." included.
        if (entry->d_name[0] == '.')
            continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

bool FileWalker::walk(const QString &root, const Visitor &visitor)
{
    QByteArray folder = QFile::encodeName(root);
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    struct statx info;
    if (folder.isEmpty() || !statEntry(folder, 0, info) || !S_ISDIR(info.stx_mode))
        return true;
    if (!m_listedFolders.insert(identityOf(info)).second)
        return true;
    return walkFolder(folder, visitor);
}

bool FileWalker::walkFolder(const QByteArray &folder, const Visitor &visitor)
{
    const std::vector<std::string> names = sortedNames(folder);
    const QByteArray prefix = folder == "/" ? folder : folder + '/';
    const QString decodedPrefix = QFile::decodeName(prefix);
    WalkedEntry entry;
    for (const std::string &name : names) {
        const QByteArray path = prefix + QByteArray(name.data(), static_cast<qsizetype>(name.size()));
        struct statx info;
        if (!statEntry(path, AT_SYMLINK_NOFOLLOW, info))
            continue; // gone or unreadable: skipped without a report
        entry.name = QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
        entry.path = decodedPrefix + entry.name;
        entry.isRegularFile = S_ISREG(info.stx_mode);
        entry.byteSize = static_cast<int64_t>(info.stx_size);
        entry.identity = identityOf(info);
        entry.modifiedAt = (info.stx_mask & STATX_MTIME) ? toDate(info.stx_mtime) : std::nullopt;
        entry.createdAt = (info.stx_mask & STATX_BTIME) ? toDate(info.stx_btime) : std::nullopt;
        if (!visitor(entry))
            return false;
        if (S_ISDIR(info.stx_mode) && m_listedFolders.insert(entry.identity).second)
            if (!walkFolder(path, visitor))
                return false;
    }
    return true;
}

} // namespace vellomar::core
