#include "platform/FileContents.h"

#include "platform/FaultInjection.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::platform {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

bool endsWithLineFeed(int fd, off_t size)
{
    char last = 0;
    return pread(fd, &last, 1, size - 1) == 1 && last == '\n';
}

} // namespace

Result<std::optional<QByteArray>> readFileBytes(const QString &path, qint64 maxBytes)
{
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat info {};
    if (::stat(nativePath.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::optional<QByteArray>{};
        return Error::fromErrno(errno, QStringLiteral("Could not read %1").arg(path));
    }
    // A FIFO or device would block or never end; only regular files are read.
    if (!S_ISREG(info.st_mode))
        return Error{EINVAL, QStringLiteral("%1 is not a regular file").arg(path)};
    if (const int fault = injectedFailure(FileOperation::Open, path))
        return Error::fromErrno(fault, QStringLiteral("Could not read %1").arg(path));
    // Plain descriptors keep the errno of a failed open or read: EACCES must stay a
    // permission error the caller can ask the user about. Non-blocking, and checked again once
    // open: a FIFO put in the file's place since the test above must not block the caller.
    const FileDescriptor fd(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT) // removed since the test above: still nothing there
            return std::optional<QByteArray>{};
        return Error::fromErrno(errno, QStringLiteral("Could not read %1").arg(path));
    }
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Error{EINVAL, QStringLiteral("%1 is not a regular file").arg(path)};
    if (const int fault = injectedFailure(FileOperation::Read, path))
        return Error::fromErrno(fault, QStringLiteral("Could not read %1").arg(path));
    QByteArray bytes;
    char buffer[64 * 1024];
    while (maxBytes < 0 || bytes.size() < maxBytes) {
        const qint64 room = maxBytes < 0 ? qint64(sizeof buffer) : std::min<qint64>(sizeof buffer, maxBytes - bytes.size());
        const ssize_t got = ::read(fd.get(), buffer, size_t(room));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Error::fromErrno(errno, QStringLiteral("Could not read %1").arg(path));
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    return std::optional<QByteArray>{std::move(bytes)};
}

AppendResult appendLineToFile(const QString &path, const QByteArray &line)
{
    const auto failure = [&path](AppendOutcome outcome, int code) {
        return AppendResult{outcome, Error::fromErrno(code, QStringLiteral("Could not add to “%1”").arg(QFileInfo(path).fileName()))};
    };
    if (const int fault = injectedFailure(FileOperation::Open, path))
        return failure(AppendOutcome::notOpened, fault);
    // No O_CREAT: a missing file is the caller's case (it writes the first line atomically).
    // Read access too, to look at the last byte.
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0)
        return failure(AppendOutcome::notOpened, errno);
    struct stat info {};
    if (fstat(fd.get(), &info) != 0)
        return failure(AppendOutcome::notOpened, errno);
    if (!S_ISREG(info.st_mode))
        return failure(AppendOutcome::notOpened, EINVAL);
    QByteArray bytes;
    if (info.st_size > 0 && !endsWithLineFeed(fd.get(), info.st_size))
        bytes.append('\n');
    bytes.append(line);
    if (const int fault = injectedFailure(FileOperation::Write, path))
        return failure(AppendOutcome::failed, fault);
    // A short write (the disk filled up part-way) goes on with the rest: the next write
    // reports the errno that stopped it.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd.get(), bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return failure(AppendOutcome::failed, errno);
        }
        done += written;
    }
    return {};
}

Status setModificationTime(const QString &path, const QDateTime &time)
{
    if (const int fault = injectedFailure(FileOperation::SetAttributes, path))
        return Error::fromErrno(fault, QStringLiteral("Could not set the date of %1").arg(path));
    const qint64 msecs = time.toMSecsSinceEpoch();
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(msecs / 1000), static_cast<long>(msecs % 1000) * 1000000}};
    if (utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return Error::fromErrno(errno, QStringLiteral("Could not set the date of %1").arg(path));
    return {};
}

} // namespace vellomar::platform
