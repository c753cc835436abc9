/*
 * Creates a file, writes it step by step, and turns the first failure into the status the caller
 * gets. A NewFileDescriptor goes through open, then writes and seeks, then finish, with discard to
 * take the file away again. The steps share one descriptor and one sticky error: after a failure,
 * later writes and seeks refuse to run, so a caller may ignore their results and look only at
 * finish. writeNewFile runs that sequence for bytes already in memory.
 */
#include "compress/NewFileWriter.h"

#include "platform/FaultInjection.h"
#include "platform/FileOps.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::compress {

NewFileDescriptor::~NewFileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Keeps the first cause, since later errors are often just its consequences. A code of 0 becomes
// EIO because 0 in m_error means that nothing has failed.
void NewFileDescriptor::fail(int code)
{
    if (m_error == 0)
        m_error = code != 0 ? code : EIO;
}

platform::Status NewFileDescriptor::open(const QString &path)
{
    m_path = path;
    // An injected failure takes the place of the real open, so no file is created and m_fd stays
    // -1.
    if (const int injected = platform::injectedFailure(platform::FileOperation::Open, path)) {
        fail(injected);
    } else {
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (m_fd < 0)
            fail(errno);
        // Recorded only after a successful exclusive create, so a path that was already taken
        // (EEXIST) leaves m_created empty and discard cannot remove that file.
        if (m_fd >= 0)
            m_created = platform::recordOwnFile(path, m_fd);
    }
    if (m_error != 0)
        return platform::Error::fromErrno(m_error, QStringLiteral("Could not write “%1”").arg(QFileInfo(path).fileName()));
    return {};
}

bool NewFileDescriptor::write(const char *data, int64_t size)
{
    if (m_error != 0 || m_fd < 0)
        return false;
    if (const int injected = platform::injectedFailure(platform::FileOperation::Write, m_path)) {
        fail(injected);
        return false;
    }
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(size));
        if (written < 0) {
            // A signal arrived before any byte was taken, so the same range is tried again.
            if (errno == EINTR)
                continue;
            fail(errno);
            return false;
        }
        // The kernel may take less than asked: of 10000 bytes with 4096 taken, the next pass
        // writes 5904 from data + 4096.
        data += written;
        size -= written;
    }
    return true;
}

int64_t NewFileDescriptor::seek(int64_t offset, int whence)
{
    if (m_error != 0 || m_fd < 0)
        return -1;
    const off_t at = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (at < 0) {
        fail(errno);
        return -1;
    }
    return at;
}

int64_t NewFileDescriptor::size() const
{
    // Asks the descriptor, not the path, so a rename does not matter. A failure here is not kept
    // as the object's error.
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return -1;
    return info.st_size;
}

platform::Status NewFileDescriptor::finish()
{
    // The sync is skipped after an earlier failure, but the close below still runs so the
    // descriptor does not leak.
    if (m_error == 0 && m_fd >= 0) {
        if (const int injected = platform::injectedFailure(platform::FileOperation::Sync, m_path))
            fail(injected);
        else if (::fsync(m_fd) != 0)
            fail(errno);
    }
    if (m_fd >= 0) {
        // A close can report a write the sync did not (on network file systems): it counts too.
        if (::close(m_fd) != 0 && errno != EINTR)
            fail(errno);
        // Stops the destructor or discard from closing the number again, which by then may belong
        // to another open file.
        m_fd = -1;
    }
    if (m_error != 0)
        return platform::Error::fromErrno(m_error,
                                          QStringLiteral("Could not write “%1”").arg(QFileInfo(m_path).fileName()));
    return {};
}

void NewFileDescriptor::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Only what this object created: a name that was taken is someone else's file.
    if (m_created)
        (void)platform::removeOwnFile(*m_created);
    m_created.reset();
}

platform::Status writeNewFile(const QString &path, const QByteArray &bytes)
{
    NewFileDescriptor file;
    platform::Status status = file.open(path);
    if (status.ok()) {
        (void)file.write(bytes.constData(), bytes.size());
        // A failed write is reported here, through the kept error, which is why its own result is
        // dropped above.
        status = file.finish();
    }
    if (!status.ok())
        file.discard();
    return status;
}

platform::Error newFileWriteError(const platform::Error &cause, const QString &originalName)
{
    // Without an errno there is no reason to quote: strerror(0) would describe success.
    if (cause.code == 0)
        return platform::Error{0, QStringLiteral("Vellomar couldn’t write a smaller version of %1.").arg(originalName)};
    const QString reason = QString::fromLocal8Bit(std::strerror(cause.code));
    return platform::Error{cause.code, QStringLiteral("Vellomar couldn’t write a smaller version of %1 (%2).")
                                           .arg(originalName, reason)};
}

} // namespace vellomar::compress
