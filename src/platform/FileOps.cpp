#include "platform/FileOps.h"

#include "platform/FaultInjection.h"
#include "platform/FileEffects.h"
#include "platform/FileIdentity.h"
#include "platform/FileNames.h"
#include "platform/ReadLease.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace vellomar::platform {
namespace {

QByteArray encoded(const QString &path) { return QFile::encodeName(path); }

// A file descriptor closed when it leaves scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    void hold(int fd)
    {
        reset();
        m_fd = fd;
    }
    int reset()
    {
        int result = 0;
        if (m_fd >= 0)
            result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// renameat2 with RENAME_NOREPLACE, each name relative to a folder open as a descriptor (or
// AT_FDCWD). Some file systems refuse the flag (EINVAL); a hard link followed by unlinking the
// old name gives the same no-replace guarantee there. Where hard links are refused as well
// (exfat-fuse answers EPERM), that error is returned and `offered`, when given, is set false.
// `path` is the file renamed, for the fault seam.
int renameNoReplaceAt(int fromFolder, const QByteArray &from, int toFolder, const QByteArray &to, const QString &path,
                      bool *offered = nullptr)
{
    int error = refusedNoReplaceWay(NoReplaceWay::renameFlag, path);
    if (!error) {
        if (::syscall(SYS_renameat2, fromFolder, from.constData(), toFolder, to.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        error = errno;
    }
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return error;
    error = refusedNoReplaceWay(NoReplaceWay::hardLink, path);
    if (!error && ::linkat(fromFolder, from.constData(), toFolder, to.constData(), 0) != 0)
        error = errno;
    if (error) {
        if (offered)
            *offered = error != EPERM && error != ENOTSUP && error != ENOSYS;
        return error;
    }
    if (::unlinkat(fromFolder, from.constData(), 0) != 0) {
        const int unlinkError = errno;
        ::unlinkat(toFolder, to.constData(), 0);
        return unlinkError;
    }
    return 0;
}

int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    return renameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to, QFile::decodeName(from));
}

int copyRange(int in, int out, off_t from, off_t to, std::vector<char> &buffer, const StopTest &stop)
{
    while (from < to) {
        if (stop && stop())
            return ECANCELED;
        const size_t wanted = static_cast<size_t>(std::min<off_t>(to - from, static_cast<off_t>(buffer.size())));
        const ssize_t got = ::pread(in, buffer.data(), wanted, from);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0; // the file shrank; the identity check before removal notices
        ssize_t written = 0;
        while (written < got) {
            const ssize_t put = ::pwrite(out, buffer.data() + written, static_cast<size_t>(got - written), from + written);
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            written += put;
        }
        from += got;
    }
    return 0;
}

// Copies the data regions only, so a sparse file (a disk image, a virtual machine's disk)
// stays sparse instead of filling the destination with zeros; the holes come back from the
// final size. A file system that cannot tell holes gets a plain copy.
int copyContents(int in, int out, off_t size, const StopTest &stop)
{
    std::vector<char> buffer(1 << 20);
    off_t position = 0;
    while (position < size) {
        const off_t data = ::lseek(in, position, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) // only a hole is left
                break;
            return copyRange(in, out, position, size, buffer, stop);
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = size;
        if (const int error = copyRange(in, out, data, std::min(hole, size), buffer, stop))
            return error;
        position = hole;
    }
    return ::ftruncate(out, size) == 0 ? 0 : errno;
}

// Extended attributes that the target file system cannot hold (ENOTSUP, or the "trusted."
// and "security." namespaces for an unprivileged user) are skipped: the file's contents,
// mode and times matter more than a label the destination cannot keep.
int copyExtendedAttributes(int in, int out)
{
    ssize_t size = ::flistxattr(in, nullptr, 0);
    if (size < 0)
        return (errno == ENOTSUP) ? 0 : errno;
    if (size == 0)
        return 0;
    std::vector<char> names(static_cast<size_t>(size));
    size = ::flistxattr(in, names.data(), names.size());
    if (size < 0)
        return errno;
    for (ssize_t offset = 0; offset < size;) {
        const char *name = names.data() + offset;
        offset += static_cast<ssize_t>(std::strlen(name)) + 1;
        ssize_t valueSize = ::fgetxattr(in, name, nullptr, 0);
        if (valueSize < 0)
            continue;
        std::vector<char> value(static_cast<size_t>(valueSize));
        valueSize = ::fgetxattr(in, name, value.data(), value.size());
        if (valueSize < 0)
            continue;
        if (::fsetxattr(out, name, value.data(), static_cast<size_t>(valueSize), 0) != 0) {
            const int error = errno;
            if (error != ENOTSUP && error != EPERM)
                return error;
        }
    }
    return 0;
}

Status fail(int code, const QString &what, const QString &path)
{
    return Error::fromErrno(code, QStringLiteral("%1 “%2”").arg(what, QFileInfo(path).fileName()));
}

Error taken(const QString &what, const QString &source, const QString &destination)
{
    return Error{EEXIST, QStringLiteral("%1 “%2”: “%3” already exists")
                             .arg(what, QFileInfo(source).fileName(), QFileInfo(destination).fileName())};
}

Error changedWhileMoving(const QString &source)
{
    return Error{ESTALE, QStringLiteral("“%1” changed while it was being moved, so it was left where it is")
                             .arg(QFileInfo(source).fileName())};
}

Error stillBeingWritten(const QString &source)
{
    return Error{ETXTBSY, QStringLiteral("“%1” is still being written, so it was left where it is.")
                            .arg(QFileInfo(source).fileName())};
}

QString temporaryPathFor(const QString &destination)
{
    return QFileInfo(destination).absolutePath() + QStringLiteral("/.vellomar-move-") + QUuid::createUuid().toString(QUuid::Id128);
}

// The times the copy stores: the source's, cut to what the fault seam says the destination
// keeps (a test's stand-in for a file system with coarse times).
void coarsened(timespec &time)
{
    const int64_t resolution = injectedTimeResolution();
    if (resolution <= 1)
        return;
    const int64_t at = int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    const int64_t kept = at - at % resolution;
    time.tv_sec = time_t(kept / 1'000'000'000);
    time.tv_nsec = long(kept % 1'000'000'000);
}

// What a copy is asked to do beyond copying.
struct CopyGuard {
    QString failedVerb;
    StopTest stop;
    // The version the caller checked: the copy reads only from that file, as it still is
    // before the first byte and after the last; none reads whatever the path holds.
    std::optional<FileIdentity> checked;
};

// A copy placed at its destination, with the source still open for the move's last look.
struct PlacedCopy {
    FileDescriptor in;
    FileIdentity read; // the source as it was read
    ReadLease lease;   // held on the source until the move is done
};

// Copies a regular file to a temporary name in the destination folder, syncs it with the
// source's mode, times and extended attributes, and renames it into place without replacing.
// On failure the temporary copy is gone and nothing is at the destination.
// The copy reads from one descriptor, leased against writers where the kernel gives a lease,
// and compared with the checked version before the first byte and after the last: a file
// saved over meanwhile (a new file renamed into place, or the same one rewritten keeping its
// size and times) is never taken for the one checked.
Status placeCopy(const QString &source, const QString &destination, const QString &tempPath, const CopyGuard &guard,
                 PlacedCopy &placed)
{
    const QByteArray from = encoded(source);
    const QByteArray to = encoded(destination);
    const QByteArray temp = encoded(tempPath);
    const bool moving = guard.failedVerb == QLatin1String("Could not move");

    if (const int fault = injectedFailure(FileOperation::Copy, source))
        return fail(fault, QStringLiteral("Could not copy"), source);
    // Without blocking: a FIFO put at the path opens at once and is refused below.
    placed.in.hold(::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    const int in = placed.in.get();
    if (in < 0)
        return fail(errno, QStringLiteral("Could not copy"), source);
    struct stat info {};
    if (::fstat(in, &info) != 0)
        return fail(errno, QStringLiteral("Could not copy"), source);
    if (!S_ISREG(info.st_mode))
        return fail(moving ? EXDEV : EINVAL, guard.failedVerb, source);
    // A process that has the file open for writing may add to it after the last byte read:
    // nothing is copied while one has, and one that opens it meanwhile stops the copy. Where
    // no lease can be had (another owner, a network file system), the checks of the version
    // below stand alone.
    placed.lease = ReadLease::takeOn(in, source);
    if (placed.lease.state() == ReadLease::State::writerOpen)
        return stillBeingWritten(source);
    // Looked at again under the lease: the mode and times the copy is given are of the version
    // it reads.
    if (::fstat(in, &info) != 0)
        return fail(errno, QStringLiteral("Could not copy"), source);
    const std::optional<FileIdentity> before = fileIdentity(in);
    if (!before)
        return fail(errno, QStringLiteral("Could not copy"), source);
    if (guard.checked && !isStillVersion(*guard.checked, before))
        return changedWhileMoving(source);
    placed.read = *before;

    if (const int fault = injectedFailure(FileOperation::Open, tempPath))
        return fail(fault, QStringLiteral("Could not copy"), source);
    // Owner-only until the copy is complete; the source's mode is applied below.
    FileDescriptor out(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return fail(errno, QStringLiteral("Could not copy"), source);

    auto abandon = [&](Error error) {
        out.reset();
        ::unlink(temp.constData());
        return Status(std::move(error));
    };
    const ReadLease &lease = placed.lease;
    const auto stopOrWriter = [&] { return (guard.stop && guard.stop()) || lease.broken(); };

    int error = injectedFailure(FileOperation::Write, tempPath);
    if (!error)
        error = copyContents(in, out.get(), off_t(placed.read.byteSize), stopOrWriter);
    if (lease.broken())
        return abandon(stillBeingWritten(source));
    if (error)
        return abandon(fail(error, QStringLiteral("Could not copy"), source).error());
    // Every write moves the change time, which nobody can set back: the same version after
    // the last byte as before the first is all of it.
    if (!isStillVersion(placed.read, fileIdentity(in)))
        return abandon(changedWhileMoving(source));

    error = injectedFailure(FileOperation::SetAttributes, tempPath);
    if (!error)
        error = copyExtendedAttributes(in, out.get());
    if (!error && ::fchmod(out.get(), info.st_mode & 07777) != 0)
        error = errno;
    if (!error) {
        timespec times[2] = {info.st_atim, info.st_mtim};
        coarsened(times[0]);
        coarsened(times[1]);
        if (::futimens(out.get(), times) != 0)
            error = errno;
    }
    if (error)
        return abandon(fail(error, QStringLiteral("Could not copy the attributes of"), source).error());

    // The copy must be on disk before the source goes away.
    error = injectedFailure(FileOperation::Sync, tempPath);
    if (!error && ::fsync(out.get()) != 0)
        error = errno;
    if (!error && out.reset() != 0)
        error = errno;
    if (error)
        return abandon(fail(error, QStringLiteral("Could not copy"), source).error());

    error = injectedFailure(FileOperation::Rename, tempPath);
    if (!error)
        error = renameNoReplace(temp, to);
    if (error) {
        ::unlink(temp.constData());
        if (error == EEXIST)
            return taken(guard.failedVerb, source, destination);
        return fail(error, guard.failedVerb, source);
    }
    // Make the new name durable before the caller goes on (a move then removes the source).
    FileDescriptor folder(::open(encoded(QFileInfo(destination).absolutePath()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return {};
}

// Held while a name is looked at and then taken by a plain rename: no two moves of this
// process take the same free name between the look and the rename.
QMutex &freeNameLock()
{
    static QMutex lock;
    return lock;
}

// Whether the folder open as `folder` has an entry `name` (or it cannot be told).
bool hasEntry(int folder, const QByteArray &name)
{
    struct stat info {};
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Renames the entry `from` of the folder open as `folder` to `to` in it, never over anything:
// a no-replace rename where the file system offers one; where it offers neither that nor hard
// links (exfat-fuse), a plain rename once the name is found free, under one lock for the
// process. EEXIST when the name is taken. `path` is the file renamed, for the fault seam.
int renameInFolderNoReplace(int folder, const QByteArray &from, const QByteArray &to, const QString &path)
{
    bool offered = true;
    const int error = renameNoReplaceAt(folder, from, folder, to, path, &offered);
    if (error == 0 || offered)
        return error;
    const QMutexLocker lock(&freeNameLock());
    struct stat info {};
    if (::fstatat(folder, to.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(folder, from.constData(), folder, to.constData()) == 0 ? 0 : errno;
}

// How a version set aside went back.
struct PutBack {
    int error = 0;
    // The name it has now: its own, or one beside it.
    QString name;
    // The folder has no entry of the aside's name (removed by someone else meanwhile).
    bool gone = false;
};

// Puts the entry `asideName` of the folder open as `folder` back under `name`, never over a
// file: when that is taken, under the first free "<name>-restored-<n>.<ext>" beside it, in
// sight. ENOENT counts as gone only while the folder has no entry of the aside's name. Asks
// the fault seam Rename(asidePath) first.
PutBack putBackAt(int folder, const QString &asideName, const QString &name, const QString &asidePath)
{
    const QByteArray aside = encoded(asideName);
    int error = injectedFailure(FileOperation::Rename, asidePath);
    if (!error)
        error = renameInFolderNoReplace(folder, aside, encoded(name), asidePath);
    if (error == 0)
        return {0, name};
    for (qint64 n = 1; error == EEXIST && n < 10000; ++n) {
        const QString beside = restoredName(name, n);
        error = renameInFolderNoReplace(folder, aside, encoded(beside), asidePath);
        if (error == 0)
            return {0, beside};
    }
    return {error, {}, error == ENOENT && !hasEntry(folder, aside)};
}

// What the folder open as `folder` has at `name`, not following a link.
std::optional<FileIdentity> identityIn(int folder, const QByteArray &name)
{
    struct statx info;
    if (::statx(folder, name.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MTIME | STATX_CTIME, &info)
        != 0)
        return std::nullopt;
    return identityOfStatus(info);
}

// The last step of a move across file systems, with its copy in place: the source goes. It is
// renamed aside in its own folder first, and only what the rename took is checked and removed,
// never the path: a new version saved over the path after the last look (a new file renamed
// into place, as editors, exiftool and sync tools save; a rename does not break a lease) is
// then never the one removed. Anything but the version copied goes back to its name (never
// over a file saved there since, else beside it under a visible name), and the copy is dropped
// only once it is back in sight. The aside has the name leavingSourceName() gives, so whoever
// noted the move finds it after a kill or a put-back that failed.
// Every step is relative to the source's folder, opened once before the rename: a folder
// renamed meanwhile still holds its aside, and the put-back finds it there.
Result<Moved> removeCopiedSource(const QString &source, const QString &destination, const PlacedCopy &placed)
{
    const QString aside = leavingSourceName(source);
    const QFileInfo asideInfo(aside);
    const QString name = QFileInfo(standardizedPath(source)).fileName();
    const QByteArray asideName = encoded(asideInfo.fileName());
    const QByteArray to = encoded(destination);
    // Opened as a place only: a folder the user may write but not list is still one to move from.
    FileDescriptor folder(::open(encoded(asideInfo.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Not asked of the fault seam: a test's seam that takes every rename of a user's file for
    // one across file systems would stand for a rename that cannot cross. Remove(source) was
    // asked for this step.
    int error = folder.get() < 0 ? errno : renameInFolderNoReplace(folder.get(), encoded(name), asideName, source);
    if (error) {
        ::unlink(to.constData());
        // The name is taken only by a source an earlier move set aside and a kill left (the
        // next start settles it). Not EEXIST: that would read as a taken destination, which a
        // move to the Trash answers by copying again under the next name.
        return fail(error == EEXIST ? EBUSY : error, QStringLiteral("Could not move"), source).error();
    }
    // `asCopied`: what was set aside is the version copied, whole, so the copy holds all of it.
    const auto putBack = [&](Error why, bool asCopied) -> Result<Moved> {
        const PutBack back = putBackAt(folder.get(), asideInfo.fileName(), name, aside);
        if (back.error == 0) {
            ::unlink(to.constData());
            if (back.name == name)
                return why;
            // Yet another version took the name meanwhile: this one stays beside it, in sight.
            return Error{why.code, QStringLiteral("“%1” changed while it was being moved; the version taken aside was "
                                                  "kept as “%2”")
                                       .arg(name, back.name)};
        }
        // It can neither go nor go back (the drive turned read-only, an I/O error): the copy
        // stays, and whoever noted the move settles the aside at the next start. The version
        // copied is then moved all the same, its copy being whole; a newer one fails the move.
        if (asCopied)
            return Moved{MovedBy::copy, placed.lease.broken(), !back.gone};
        // Taken away by someone else meanwhile: the copy is the version left.
        if (back.gone)
            return why;
        return Error{back.error, QStringLiteral("“%1” changed while it was being moved, and the newer version could not "
                                                "go back to its name (%2); the copy made was kept")
                                     .arg(name, QString::fromLocal8Bit(std::strerror(back.error)))};
    };
    // A writer that opened the file before the rename writes into what is about to go.
    if (placed.lease.broken())
        return putBack(stillBeingWritten(source), false);
    if (!sameAfterRename(placed.read, identityIn(folder.get(), asideName)))
        return putBack(changedWhileMoving(source), false);
    error = injectedFailure(FileOperation::Remove, aside);
    if (!error && ::unlinkat(folder.get(), asideName.constData(), 0) != 0)
        error = errno;
    if (error)
        return putBack(fail(error, QStringLiteral("Could not move"), source).error(), true);
    // A writer whose open began in the instant before the removal writes to the removed file.
    return Moved{MovedBy::copy, placed.lease.broken()};
}

Result<Moved> copyAcrossFileSystems(const QString &source, const QString &destination, const MoveSteps &steps,
                                    const FileIdentity &checked)
{
    const QString tempPath = temporaryPathFor(destination);
    if (steps.beforeCopy)
        steps.beforeCopy(tempPath, destination);
    PlacedCopy placed;
    if (Status copied = placeCopy(source, destination, tempPath, {QStringLiteral("Could not move"), steps.stop, checked}, placed);
        !copied)
        return copied.error();
    const QByteArray to = encoded(destination);
    // The path must still name the file that was copied, as it was read: one saved over
    // (written elsewhere and renamed into place) or written to since is newer than the copy.
    // The last look spares the rename aside when the answer is plain already.
    // A writer that opened the file since the copy ended is the reason it changed: asked first,
    // so the file is left to be taken once written, as one being written is.
    int error = injectedFailure(FileOperation::Remove, source);
    if (!error && placed.lease.broken()) {
        ::unlink(to.constData());
        return stillBeingWritten(source);
    }
    if (!error && !isStillVersion(placed.read, fileIdentity(source))) {
        ::unlink(to.constData());
        return changedWhileMoving(source);
    }
    // The last moment to give up with the source untouched: a caller asked to stop.
    if (!error && steps.stop && steps.stop())
        error = ECANCELED;
    if (error) {
        // The source stays: drop the copy so exactly one file remains, at the place the caller
        // still believes it to be.
        ::unlink(to.constData());
        return fail(error, QStringLiteral("Could not move"), source).error();
    }
    return removeCopiedSource(source, destination, placed);
}

} // namespace

Status moveFile(const QString &source, const QString &destination, const StopTest &stop)
{
    return moveFile(source, destination, MoveSteps{stop, {}, {}});
}

Status moveFile(const QString &source, const QString &destination, const MoveSteps &steps)
{
    const Result<Moved> moved = moveCheckedFile(source, destination, steps);
    if (!moved)
        return moved.error();
    return {};
}

Result<Moved> moveCheckedFile(const QString &source, const QString &destination, const MoveSteps &steps)
{
    const QByteArray from = encoded(source);
    const QByteArray to = encoded(destination);
    int error = injectedFailure(FileOperation::Rename, source);
    // The version the caller checked, looked at once more right before the rename: a file
    // rewritten in place keeping its size and times has another change time. What the rename
    // leaves is then the same file, which the caller confirms where it arrived. A copy compares
    // what it reads with the version checked itself.
    const std::optional<FileIdentity> now = fileIdentity(source);
    if (!now)
        return fail(error ? error : ENOENT, QStringLiteral("Could not move"), source).error();
    const FileIdentity checked = steps.checked.value_or(*now);
    if (!error) {
        if (steps.checked && !isStillVersion(checked, now))
            return changedWhileMoving(source);
        error = renameNoReplace(from, to);
    }
    if (error == 0)
        return Moved{MovedBy::rename, false};
    if (error == EXDEV)
        return copyAcrossFileSystems(source, destination, steps, checked);
    if (error == EEXIST)
        return taken(QStringLiteral("Could not move"), source, destination);
    return fail(error, QStringLiteral("Could not move"), source).error();
}

Status copyFile(const QString &source, const QString &destination, const StopTest &stop)
{
    return copyFile(source, destination, MoveSteps{stop, {}, {}});
}

Status copyFile(const QString &source, const QString &destination, const MoveSteps &steps)
{
    // The final rename refuses a taken name too; checking first spares copying a large file
    // only to throw the copy away.
    if (entryExists(destination))
        return taken(QStringLiteral("Could not copy"), source, destination);
    const QString tempPath = temporaryPathFor(destination);
    if (steps.beforeCopy)
        steps.beforeCopy(tempPath, destination);
    PlacedCopy placed;
    return placeCopy(source, destination, tempPath, {QStringLiteral("Could not copy"), steps.stop, steps.checked}, placed);
}

QString leavingSourceName(const QString &source)
{
    const QString standardized = standardizedPath(source);
    const QByteArray digest = QCryptographicHash::hash(encoded(standardized), QCryptographicHash::Md5).toHex();
    return QFileInfo(standardized).path() + QStringLiteral("/.vellomar-leaving-") + QString::fromLatin1(digest);
}

Result<QString> putBackAside(const QString &aside, const QString &original)
{
    const QFileInfo from(standardizedPath(aside));
    const QFileInfo to(standardizedPath(original));
    if (from.path() != to.path())
        return Error::fromErrno(EINVAL, QStringLiteral("Could not put back “%1”: it is not beside “%2”")
                                            .arg(from.fileName(), to.fileName()));
    const FileDescriptor folder(::open(encoded(from.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return fail(errno, QStringLiteral("Could not put back"), original).error();
    const PutBack back = putBackAt(folder.get(), from.fileName(), to.fileName(), from.filePath());
    if (back.error)
        return fail(back.error, QStringLiteral("Could not put back"), original).error();
    return to.dir().filePath(back.name);
}

bool isMoveTemporaryName(const QString &path)
{
    static const QRegularExpression form(QStringLiteral("^\\.vellomar-move-[0-9a-f]{32}$"));
    return form.match(QFileInfo(path).fileName()).hasMatch();
}

Status makeDirectories(const QString &path)
{
    if (const int fault = injectedFailure(FileOperation::MakeDirectory, path))
        return fail(fault, QStringLiteral("Could not create the folder"), path);
    if (directoryExists(path))
        return {};
    // mkdir one level at a time so the errno of the failing level reaches the caller.
    const QString clean = standardizedPath(path);
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        if (::mkdir(encoded(current).constData(), 0755) != 0) {
            const int error = errno;
            if (error == EEXIST && directoryExists(current))
                continue;
            return fail(error, QStringLiteral("Could not create the folder"), current);
        }
    }
    return {};
}

Status refuseRelativeRemoval(const QString &path)
{
    if (path.isEmpty())
        return Error{EINVAL, QStringLiteral("Nothing was removed: no path was given")};
    if (!QDir::isAbsolutePath(path))
        return Error{EINVAL, QStringLiteral("Nothing was removed: “%1” is not a full path").arg(path)};
    return {};
}

Status removeRegularFile(const QString &path)
{
    if (Status absolute = refuseRelativeRemoval(path); !absolute)
        return absolute;
    const QByteArray name = encoded(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return fail(errno, QStringLiteral("Could not delete"), path);
    if (!S_ISREG(info.st_mode))
        return Error{EINVAL,
                     QStringLiteral("“%1” is not a regular file, so it was not deleted").arg(QFileInfo(path).fileName())};
    if (const int fault = injectedFailure(FileOperation::Remove, path))
        return fail(fault, QStringLiteral("Could not delete"), path);
    if (::unlink(name.constData()) != 0)
        return fail(errno, QStringLiteral("Could not delete"), path);
    return {};
}

bool entryExists(const QString &path)
{
    struct stat info {};
    return !path.isEmpty() && ::lstat(encoded(path).constData(), &info) == 0;
}

bool fileExists(const QString &path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(encoded(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool directoryExists(const QString &path)
{
    struct stat info {};
    return !path.isEmpty() && ::stat(encoded(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// A descriptor for reading the regular file at `path` (a link followed), or -1. Opening never
// waits: a FIFO put at the path must not hold the caller.
int openRegularFile(const QString &path, struct stat &info)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool haveSameBytes(const QString &first, const QString &second)
{
    struct stat leftInfo {};
    struct stat rightInfo {};
    const FileDescriptor left(openRegularFile(first, leftInfo));
    const FileDescriptor right(openRegularFile(second, rightInfo));
    if (left.get() < 0 || right.get() < 0 || leftInfo.st_size != rightInfo.st_size)
        return false;
    constexpr size_t kChunk = 1 << 20;
    std::vector<char> a(kChunk);
    std::vector<char> b(kChunk);
    for (off_t at = 0; at < leftInfo.st_size;) {
        const ssize_t got = ::pread(left.get(), a.data(), kChunk, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        ssize_t matched = 0;
        while (matched < got) {
            const ssize_t other = ::pread(right.get(), b.data() + matched, size_t(got - matched), at + matched);
            if (other < 0 && errno == EINTR)
                continue;
            if (other <= 0)
                return false;
            matched += other;
        }
        if (std::memcmp(a.data(), b.data(), size_t(got)) != 0)
            return false;
        at += got;
    }
    return true;
}

int removeMoveLeftovers(const QString &folderPath)
{
    // Only names this code makes: ".vellomar-move-<32 hex>" (a copy across file systems) and
    // ".<name>.vellomar-write-<32 hex>" (an atomic write), and only regular files.
    static const QRegularExpression ours(QStringLiteral("^(\\.vellomar-move-|\\..+\\.vellomar-write-)[0-9a-f]{32}$"));
    int removed = 0;
    if (!refuseRelativeRemoval(folderPath))
        return removed;
    const QDir folder(folderPath);
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!ours.match(name).hasMatch())
            continue;
        const QByteArray path = encoded(folder.filePath(name));
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (injectedFailure(FileOperation::Remove, folder.filePath(name)) == 0 && ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

FileFacts readFileFacts(const QString &path)
{
    FileFacts facts;
    const QFileInfo info(path);
    if (!info.exists())
        return facts;
    facts.byteSize = info.size();
    const QDateTime birth = info.birthTime();
    if (birth.isValid())
        facts.createdAt = birth;
    const QDateTime modified = info.lastModified();
    if (modified.isValid())
        facts.modifiedAt = modified;
    return facts;
}

QString standardizedPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    // Most paths are already standard; planning asks for thousands, so cleaning is only paid
    // for the others. Standard: absolute, no empty, "." or ".." component, no trailing slash.
    bool alreadyStandard = path.startsWith(QLatin1Char('/')) && (path.size() == 1 || !path.endsWith(QLatin1Char('/')));
    for (qsizetype i = 0; alreadyStandard && i < path.size(); ++i) {
        if (path.at(i) != QLatin1Char('/'))
            continue;
        const QStringView rest = QStringView(path).mid(i + 1);
        alreadyStandard = !rest.startsWith(QLatin1Char('/')) && rest != QLatin1String(".") && rest != QLatin1String("..")
            && !rest.startsWith(QLatin1String("./")) && !rest.startsWith(QLatin1String("../"));
    }
    if (alreadyStandard)
        return path;
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

bool isSameOrInside(const QString &path, const QString &folder)
{
    const QString inner = standardizedPath(path);
    const QString outer = standardizedPath(folder);
    return inner == outer || inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

QString resolvedPath(const QString &path)
{
    QString existing = standardizedPath(path);
    QString rest;
    while (!existing.isEmpty()) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest);
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        const QString name = existing.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
        if (existing == QLatin1String("/") && QFileInfo(existing).canonicalFilePath().isEmpty())
            break;
    }
    return standardizedPath(path);
}

} // namespace vellomar::platform
