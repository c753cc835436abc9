#include "compress/NewFileWriter.h"

#include "platform/FaultInjection.h"
#include "platform/FileOps.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vellomar::compress {
namespace {

platform::Error failure(int code, const QString &path)
{
    return platform::Error::fromErrno(code, QStringLiteral("Could not write “%1”").arg(QFileInfo(path).fileName()));
}

} // namespace

platform::Status writeNewFile(const QString &path, const QByteArray &bytes)
{
    if (const int injected = platform::injectedFailure(platform::FileOperation::Open, path))
        return failure(injected, path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return failure(errno, path);

    int code = platform::injectedFailure(platform::FileOperation::Write, path);
    const char *next = bytes.constData();
    qsizetype left = bytes.size();
    while (code == 0 && left > 0) {
        const ssize_t written = ::write(fd, next, static_cast<size_t>(left));
        if (written < 0) {
            if (errno != EINTR)
                code = errno;
            continue;
        }
        next += written;
        left -= written;
    }
    if (code == 0)
        code = platform::injectedFailure(platform::FileOperation::Sync, path);
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    // A close can report a write the sync did not (on network file systems): it counts too.
    if (::close(fd) != 0 && code == 0 && errno != EINTR)
        code = errno;
    if (code != 0) {
        (void)platform::removeRegularFile(path);
        return failure(code, path);
    }
    return {};
}

platform::Error newFileWriteError(const platform::Error &cause, const QString &originalName)
{
    if (cause.code == 0)
        return platform::Error{0, QStringLiteral("Vellomar couldn’t write a smaller version of %1.").arg(originalName)};
    const QString reason = QString::fromLocal8Bit(std::strerror(cause.code));
    return platform::Error{cause.code, QStringLiteral("Vellomar couldn’t write a smaller version of %1 (%2).")
                                           .arg(originalName, reason)};
}

} // namespace vellomar::compress
