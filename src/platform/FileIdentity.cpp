#include "platform/FileIdentity.h"

#include "platform/FaultInjection.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace vellomar::platform {
namespace {

constexpr unsigned int kIdentityMask = STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MTIME | STATX_CTIME;

std::optional<FileIdentity> identityAt(int base, const char *path, int flags)
{
    struct statx info;
    if (::statx(base, path, flags | AT_STATX_SYNC_AS_STAT, kIdentityMask, &info) != 0)
        return std::nullopt;
    return identityOfStatus(info);
}

// Older kernel headers name neither.
#ifndef MSDOS_SUPER_MAGIC
#define MSDOS_SUPER_MAGIC 0x4d44
#endif
#ifndef EXFAT_SUPER_MAGIC
#define EXFAT_SUPER_MAGIC 0x2011BAB0
#endif
#ifndef FUSE_SUPER_MAGIC
#define FUSE_SUPER_MAGIC 0x65735546
#endif

} // namespace

FileIdentity identityOfStatus(const struct statx &info)
{
    const auto nanoseconds = [](const struct statx_timestamp &stamp) {
        return static_cast<int64_t>(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
    };
    FileIdentity::Kind kind = FileIdentity::Kind::other;
    if (S_ISREG(info.stx_mode))
        kind = FileIdentity::Kind::regularFile;
    else if (S_ISDIR(info.stx_mode))
        kind = FileIdentity::Kind::directory;
    else if (S_ISLNK(info.stx_mode))
        kind = FileIdentity::Kind::symbolicLink;
    const uint64_t device = reportedDeviceNumber((static_cast<uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor);
    return FileIdentity{device,
                        renumberedInode(device, info.stx_ino).value_or(info.stx_ino),
                        static_cast<int64_t>(info.stx_size),
                        nanoseconds(info.stx_mtime),
                        nanoseconds(info.stx_ctime),
                        kind};
}

std::optional<FileIdentity> fileIdentity(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    return identityAt(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW);
}

bool keepsInodeNumbers(const QString &path)
{
    if (path.isEmpty())
        return true;
    const QByteArray native = QFile::encodeName(path);
    struct statx info;
    if (::statx(AT_FDCWD, native.constData(), AT_STATX_SYNC_AS_STAT, STATX_INO, &info) == 0) {
        const uint64_t device = reportedDeviceNumber((static_cast<uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor);
        if (renumberedInode(device, info.stx_ino))
            return false;
    }
    struct statfs system;
    if (::statfs(native.constData(), &system) != 0)
        return true;
    // The vfat and exfat drivers number an inode when they read it in: anew at every mount,
    // and again within one once it left the cache. So does exfat-fuse, as most FUSE file
    // systems do (a number of a file at one mount is another file's at the next), and a FUSE
    // mount does not say which file system it serves: none is taken to keep its numbers.
    switch (static_cast<unsigned long>(system.f_type)) {
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:
        return false;
    default:
        return true;
    }
}

std::optional<FileIdentity> followedFileIdentity(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    return identityAt(AT_FDCWD, QFile::encodeName(path).constData(), 0);
}

QList<FileIdentity> enclosingFolderIdentities(const QString &path)
{
    QList<FileIdentity> found;
    QByteArray folder = QFile::encodeName(path);
    int fd = -1;
    while (fd < 0) {
        const qsizetype slash = folder.lastIndexOf('/');
        if (slash < 0)
            return found;
        folder.truncate(slash == 0 ? 1 : slash);
        fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && (errno != ENOENT || slash == 0))
            return found;
    }
    // ".." of the root is the root itself: the walk ends where the folder stays the same.
    while (fd >= 0) {
        const std::optional<FileIdentity> identity = fileIdentity(fd);
        if (!identity || (!found.isEmpty() && found.constLast().isSameFile(*identity))) {
            ::close(fd);
            break;
        }
        found.append(*identity);
        const int parent = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = parent;
    }
    return found;
}

std::optional<FileIdentity> fileIdentity(int fd)
{
    if (fd < 0)
        return std::nullopt;
    return identityAt(fd, "", AT_EMPTY_PATH);
}

std::optional<FileIdentity> regularFileIdentity(const QString &path)
{
    auto identity = fileIdentity(path);
    if (identity && !identity->isRegularFile())
        return std::nullopt;
    return identity;
}

std::optional<FileIdentity> regularFileIdentity(int fd)
{
    auto identity = fileIdentity(fd);
    if (identity && !identity->isRegularFile())
        return std::nullopt;
    return identity;
}

namespace {

// The steps file systems keep times in, coarsest first: FAT's 2 s, whole seconds (ext4 with
// 128-byte inodes), exFAT's 10 ms.
constexpr int64_t kKeptSteps[] = {2'000'000'000, 1'000'000'000, 10'000'000};
constexpr int64_t kCoarsestTimes = kKeptSteps[0];

} // namespace

bool arrivedAsMoved(const FileIdentity &checked, const std::optional<FileIdentity> &arrived, MovedBy movedBy)
{
    if (!arrived)
        return true;
    if (arrived->kind != checked.kind)
        return false;
    if (movedBy == MovedBy::rename)
        return arrived->isSameFile(checked)
            && (checked.kind == FileIdentity::Kind::directory || arrived->isUnchanged(checked));
    // Nothing else of the times is asked, since the copy was read from the checked file itself.
    const int64_t apart = arrived->modifiedNanoseconds - checked.modifiedNanoseconds;
    return checked.kind == FileIdentity::Kind::regularFile && !arrived->isSameFile(checked)
        && arrived->byteSize == checked.byteSize && apart > -kCoarsestTimes && apart < kCoarsestTimes;
}

bool sameAfterRename(const FileIdentity &before, const std::optional<FileIdentity> &after)
{
    if (!after || after->kind != before.kind)
        return false;
    return before.kind == FileIdentity::Kind::directory ? after->isSameFile(before) : after->isUnchanged(before);
}

bool isStillVersion(const FileIdentity &checked, const std::optional<FileIdentity> &now)
{
    if (!now || now->kind != checked.kind || !now->isSameFile(checked))
        return false;
    return checked.kind == FileIdentity::Kind::directory
        || (now->byteSize == checked.byteSize && now->modifiedNanoseconds == checked.modifiedNanoseconds
            && now->changedNanoseconds == checked.changedNanoseconds);
}

bool notBeforeAsKept(int64_t timeNanoseconds, int64_t referenceNanoseconds)
{
    // A kept time shows its step: one that is a whole number of 2 s, seconds or 10 ms was cut to
    // it (a finer time has that fraction once in a billion), and the reference is cut alike. A
    // time kept to the nanosecond is compared as it is, so a file written before the reference
    // never passes for one written since.
    int64_t step = 1;
    for (const int64_t kept : kKeptSteps) {
        if (timeNanoseconds % kept == 0) {
            step = kept;
            break;
        }
    }
    const int64_t cut = referenceNanoseconds - ((referenceNanoseconds % step) + step) % step;
    return timeNanoseconds >= cut;
}

} // namespace vellomar::platform
