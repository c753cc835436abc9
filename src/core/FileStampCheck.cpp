/*
 * Reads a file's status with statx and condenses it into a stamp that tells one version of a file
 * from another. Lookups by path and by descriptor share regularStamp(), which refuses anything but
 * a regular file, and isStillAsScanned() compares a fresh reading with the scan's.
 */
#include "core/FileStampCheck.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace vellomar::core {

FileStamp stampOfStatus(const struct statx &info)
{
    const auto nanoseconds = [](const struct statx_timestamp &stamp) {
        return static_cast<int64_t>(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
    };
    // Both device halves fit one number, major on top: 8 and 1 give 0x800000001.
    return FileStamp{(static_cast<uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor, info.stx_ino,
                     nanoseconds(info.stx_mtime), nanoseconds(info.stx_ctime)};
}

namespace {

std::optional<FileStamp> regularStamp(int base, const char *path, int flags, int64_t *byteSize)
{
    struct statx info;
    constexpr unsigned int mask = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MTIME | STATX_CTIME;
    if (::statx(base, path, flags | AT_STATX_SYNC_AS_STAT, mask, &info) != 0 || !S_ISREG(info.stx_mode))
        return std::nullopt;
    // Written only on success; a failed call leaves the caller's value alone.
    if (byteSize)
        *byteSize = static_cast<int64_t>(info.stx_size);
    return stampOfStatus(info);
}

} // namespace

std::optional<FileStamp> regularFileStamp(const QString &path, int64_t *byteSize)
{
    return regularStamp(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, byteSize);
}

std::optional<FileStamp> openRegularFileStamp(int fd, int64_t *byteSize)
{
    // AT_EMPTY_PATH makes the empty name mean `fd` itself, so a rename does not matter.
    return regularStamp(fd, "", AT_EMPTY_PATH, byteSize);
}

bool isStillAsScanned(const MediaItem &item)
{
    if (!item.stamp.known())
        return true;
    int64_t size = -1;
    const auto now = regularFileStamp(item.path, &size);
    return now && *now == item.stamp && size == item.byteSize;
}

} // namespace vellomar::core
