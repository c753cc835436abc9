/*
 * Answers what is at a path with a single statx call. The text overload only encodes the path; the
 * byte overload does the work, turning a failed call into no result and leaving a size or date the
 * kernel did not report at its default.
 */
#include "platform/FileStatus.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace vellomar::platform {
namespace {

// Whole milliseconds, the rest cut off: 5 s and 250999999 ns give 5250.
QDateTime fromTimestamp(const struct statx_timestamp &stamp)
{
    return QDateTime::fromMSecsSinceEpoch(stamp.tv_sec * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
}

} // namespace

std::optional<FileStatus> fileStatus(const QString &path)
{
    return fileStatus(QFile::encodeName(path));
}

std::optional<FileStatus> fileStatus(const QByteArray &nativePath)
{
    if (nativePath.isEmpty())
        return std::nullopt;
    struct statx info {};
    if (::statx(AT_FDCWD, nativePath.constData(), AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info)
        != 0)
        return std::nullopt;
    FileStatus status;
    status.isDirectory = S_ISDIR(info.stx_mode);
    status.isRegularFile = S_ISREG(info.stx_mode);
    if (info.stx_mask & STATX_SIZE)
        status.byteSize = static_cast<int64_t>(info.stx_size);
    if (info.stx_mask & STATX_MTIME)
        status.modifiedAt = fromTimestamp(info.stx_mtime);
    // A birth time of exactly zero counts as absent even when the mask reports it.
    if ((info.stx_mask & STATX_BTIME) && (info.stx_btime.tv_sec != 0 || info.stx_btime.tv_nsec != 0))
        status.createdAt = fromTimestamp(info.stx_btime);
    return status;
}

} // namespace vellomar::platform
