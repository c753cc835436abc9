/*
 * Lists a folder in two stages: the raw names are read and sorted first, then each is looked at
 * with statx relative to the open folder descriptor. Names stay bytes until listFolder builds its
 * entries, so a name that does not decode cleanly can still be looked at. Failures travel as errno
 * values through the descriptor-based functions and become an Error with a message in listFolder.
 */
#include "platform/FileListing.h"

#include "platform/FaultInjection.h"
#include "platform/FolderItems.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::platform {
namespace detail {
namespace {

EntryType typeFromMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryType::regularFile;
    if (S_ISDIR(mode))
        return EntryType::directory;
    if (S_ISLNK(mode))
        return EntryType::symbolicLink;
    return EntryType::other;
}

QDateTime fromTimestamp(const struct statx_timestamp &stamp)
{
    // Anything below a millisecond is cut: 5 s and 1999999 ns give 5001.
    return QDateTime::fromMSecsSinceEpoch(stamp.tv_sec * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
}

// Fills all of `item` but its name.
int statAt(int parentFd, const char *name, bool followLink, bool withDates, FolderItem &item)
{
    struct statx info {};
    const int flags = followLink ? 0 : AT_SYMLINK_NOFOLLOW;
    // Inode, size and both times are asked for even without dates, because the identity is built
    // from the same status.
    const unsigned int mask = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MTIME | STATX_CTIME | (withDates ? STATX_BTIME : 0);
    if (::statx(parentFd, name, flags, mask, &info) != 0)
        return errno;
    item.type = typeFromMode(info.stx_mode);
    item.byteSize = item.type == EntryType::regularFile ? int64_t(info.stx_size) : 0;
    item.identity = identityOfStatus(info);
    // The first test asks whether the attribute is reported at all; where it is not, the entry
    // counts as no mount root.
    item.isMountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    // Cleared first, so an item used before keeps no old date when the file system supplies none.
    item.modifiedAt.reset();
    item.createdAt.reset();
    if (withDates && (info.stx_mask & STATX_MTIME))
        item.modifiedAt = fromTimestamp(info.stx_mtime);
    if (withDates && (info.stx_mask & STATX_BTIME))
        item.createdAt = fromTimestamp(info.stx_btime);
    return 0;
}

} // namespace

// Returns 0 or an errno; on failure `item` is left untouched, its name included.
int lookAt(int parentFd, const QByteArray &name, bool followLink, FolderItem &item)
{
    if (const int error = statAt(parentFd, name.constData(), followLink, true, item))
        return error;
    item.name = name;
    return 0;
}

// Appends to `items` what the folder holds, without following links. It rewinds first, since
// getdents64 continues from the descriptor's position, and a failed read leaves `items` as it was.
int readFolderAt(int folderFd, bool skipHidden, ItemDates dates, std::vector<FolderItem> &items)
{
    // Read straight into a buffer on the stack: a directory stream per folder would cost a
    // descriptor and a heap buffer each, which a walk of many small folders pays for in
    // allocations and page faults more than in reading.
    if (::lseek(folderFd, 0, SEEK_SET) < 0)
        return errno;
    // Aligned because the records are read in place as dirent64.
    alignas(struct dirent64) char buffer[32 * 1024];
    std::vector<QByteArray> names;
    for (;;) {
        const ssize_t filled = ::getdents64(folderFd, buffer, sizeof buffer);
        if (filled < 0)
            return errno;
        if (filled == 0)
            break;
        for (ssize_t offset = 0; offset < filled;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + offset);
            // Records vary in length; stepping on before the checks lets each `continue` reach the
            // next one.
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            // Drops just "." and ".."; a name such as "..a" passes.
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            if (skipHidden && name[0] == '.')
                continue;
            names.emplace_back(name);
        }
    }
    // The kernel gives names in the file system's own order; by bytes, "B" (0x42) comes before "a"
    // (0x61).
    std::sort(names.begin(), names.end());
    items.reserve(items.size() + names.size());
    for (QByteArray &name : names) {
        FolderItem &item = items.emplace_back();
        if (statAt(folderFd, name.constData(), false, dates == ItemDates::read, item) == 0)
            item.name = std::move(name);
        else
            items.pop_back(); // gone since it was listed: left out
    }
    return 0;
}

} // namespace detail

QString childPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

Result<QList<ListedEntry>> listFolder(const QString &folder, bool skipHidden)
{
    const auto failed = [&folder](int error) {
        return Error::fromErrno(error, QStringLiteral("Could not list \u201c%1\u201d").arg(QFileInfo(folder).fileName()));
    };
    if (const int fault = injectedFailure(FileOperation::Read, folder))
        return failed(fault);
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    std::vector<detail::FolderItem> items;
    // The error is returned by value, so closing the descriptor cannot overwrite it as it could
    // errno.
    const int error = detail::readFolderAt(fd, skipHidden, detail::ItemDates::read, items);
    ::close(fd);
    if (error)
        return failed(error);
    QList<ListedEntry> entries;
    entries.reserve(qsizetype(items.size()));
    for (detail::FolderItem &item : items) {
        const QString name = QFile::decodeName(item.name);
        entries.append({childPath(folder, name), name, item.type, item.byteSize, std::move(item.modifiedAt),
                        std::move(item.createdAt), decodesExactly(item.name, name), item.identity});
    }
    return entries;
}

bool decodesExactly(const QByteArray &raw, const QString &name)
{
    // Only a name with a byte from 0x80 up pays for encoding. In UTF-8 a lone 0xFF decodes to a
    // replacement character, which encodes to three other bytes: false.
    for (const char c : raw)
        if (static_cast<unsigned char>(c) >= 0x80)
            return QFile::encodeName(name) == raw;
    return true;
}

// The error is dropped, so a caller cannot tell an unreadable folder from an empty one.
QList<ListedEntry> listFolderOrEmpty(const QString &folder, bool skipHidden)
{
    Result<QList<ListedEntry>> entries = listFolder(folder, skipHidden);
    return entries.ok() ? std::move(entries).value() : QList<ListedEntry>{};
}

} // namespace vellomar::platform
