#include "platform/FileIdentity.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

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
    return FileIdentity{(static_cast<uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor,
                        info.stx_ino,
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

bool arrivedAsMoved(const FileIdentity &checked, const std::optional<FileIdentity> &arrived)
{
    if (!arrived)
        return true;
    if (arrived->kind != checked.kind)
        return false;
    if (arrived->isSameFile(checked))
        return checked.kind == FileIdentity::Kind::directory || arrived->isUnchanged(checked);
    return checked.kind != FileIdentity::Kind::directory && arrived->byteSize == checked.byteSize
        && arrived->modifiedNanoseconds == checked.modifiedNanoseconds;
}

} // namespace vellomar::platform
