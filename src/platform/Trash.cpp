#include "platform/Trash.h"

#include "platform/AppPaths.h"
#include "platform/FaultInjection.h"
#include "platform/FileEffects.h"
#include "platform/FileOps.h"
#include "platform/FileTree.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::platform {
namespace {

constexpr auto kInfoSuffix = ".trashinfo";
constexpr auto kDateFormat = "yyyy-MM-ddTHH:mm:ss";

// Creates `infoPath` only if it does not exist yet and writes the record into it.
Status claimInfoFile(const QString &infoPath, const QString &originalPath, const QDateTime &now)
{
    if (const int fault = injectedFailure(FileOperation::Write, infoPath))
        return Error::fromErrno(fault, QStringLiteral("Could not write %1").arg(infoPath));
    const QByteArray text = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(originalPath, "/")
        + "\nDeletionDate=" + now.toString(QLatin1String(kDateFormat)).toLatin1() + '\n';
    const int fd = ::open(QFile::encodeName(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error::fromErrno(errno, QStringLiteral("Could not write %1").arg(infoPath));
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(QFile::encodeName(infoPath).constData());
            return Error::fromErrno(error, QStringLiteral("Could not write %1").arg(infoPath));
        }
        written += n;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(infoPath).constData());
        return Error::fromErrno(error, QStringLiteral("Could not write %1").arg(infoPath));
    }
    return {};
}

QString candidateName(const QString &base, int attempt)
{
    if (attempt == 0)
        return base;
    const QFileInfo info(base);
    const QString suffix = info.completeSuffix();
    const QString stem = suffix.isEmpty() ? base : base.left(base.size() - suffix.size() - 1);
    return suffix.isEmpty() ? QStringLiteral("%1.%2").arg(stem).arg(attempt + 1)
                            : QStringLiteral("%1.%2.%3").arg(stem).arg(attempt + 1).arg(suffix);
}

// One of the Trash's own folders, opened without following a link: a link or anything but a
// folder leaves it closed. Its subfolders are opened relative to it, so a link put in place of
// the Trash folder itself leads nowhere either.
class OwnFolder final {
public:
    explicit OwnFolder(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
    }
    OwnFolder(const OwnFolder &parent, const char *name)
        : m_fd(parent.isOpen() ? ::openat(parent.fd(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1)
    {
    }
    ~OwnFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY_MOVE(OwnFolder)
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    [[nodiscard]] int fd() const { return m_fd; }

private:
    int m_fd;
};

bool isRealFolder(const QString &path)
{
    const auto identity = fileIdentity(path);
    return identity && identity->kind == FileIdentity::Kind::directory;
}

// Reads the info file opened as `fd` into `entry` and closes it (nothing when `fd` is negative):
// only a regular file counts.
void readInfoFrom(int fd, Trash::Entry &entry)
{
    if (fd < 0)
        return;
    const auto identity = fileIdentity(fd);
    if (!identity || !identity->isRegularFile()) {
        ::close(fd);
        return;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    entry.hasOwnInfo = true;
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (const QByteArray &raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("Path="))
            entry.originalPath = QUrl::fromPercentEncoding(line.mid(5));
        else if (line.startsWith("DeletionDate=")) {
            QDateTime date = QDateTime::fromString(QString::fromLatin1(line.mid(13)), QLatin1String(kDateFormat));
            if (date.isValid())
                entry.deletionDate = date;
        }
    }
}

// Reads the entry's own info file: a regular file, opened without following a link and
// without blocking (a FIFO named like an info file is refused, never waited on).
void readInfo(Trash::Entry &entry)
{
    readInfoFrom(::open(QFile::encodeName(entry.infoPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY),
                 entry);
}

} // namespace

Trash::Trash(QString root) : m_root(std::move(root)) {}

Trash Trash::userTrash()
{
    return Trash(applicationSupportDirectory() + QStringLiteral("/Trash"));
}

namespace {

// Whether `folder` (resolved) is where a file system is mounted.
bool isMountRoot(const QString &folder)
{
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(folder).constData(), AT_SYMLINK_NOFOLLOW, STATX_INO, &info) != 0)
        return false;
    if (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Kernels before 5.8: a file system's root lies on another device than its parent.
    struct statx parent {};
    const QString above = folder == QLatin1String("/") ? folder : QFileInfo(folder).path();
    if (::statx(AT_FDCWD, QFile::encodeName(above).constData(), AT_SYMLINK_NOFOLLOW, STATX_INO, &parent) != 0)
        return false;
    return folder == QLatin1String("/") || info.stx_dev_major != parent.stx_dev_major
        || info.stx_dev_minor != parent.stx_dev_minor;
}

} // namespace

std::optional<QString> Trash::driveTrashHolding(const QString &path)
{
    const QString resolved = resolvedPath(path);
    if (!resolved.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QString uid = QString::number(::getuid());
    const QStringList parts = resolved.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString topdir = QStringLiteral("/");
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &name = parts.at(i);
        const QString below = topdir == QLatin1String("/") ? QString(topdir + name) : QString(topdir + QLatin1Char('/') + name);
        QString trash;
        if (name == QLatin1String(".Trash-") + uid)
            trash = below;
        else if (name == QLatin1String(".Trash") && i + 1 < parts.size() && parts.at(i + 1) == uid)
            trash = below + QLatin1Char('/') + uid;
        if (!trash.isEmpty() && isMountRoot(topdir))
            return trash;
        topdir = below;
    }
    return std::nullopt;
}

QString Trash::filesFolder() const { return m_root + QStringLiteral("/files"); }
QString Trash::infoFolder() const { return m_root + QStringLiteral("/info"); }

Result<QString> Trash::moveToTrash(const QString &path, const StopTest &stop) const
{
    return moveToTrash(path, MoveSteps{stop, {}, {}});
}

Result<QString> Trash::moveToTrash(const QString &path, const MoveSteps &steps, Moved *moved) const
{
    const QString source = standardizedPath(path);
    if (!entryExists(source))
        return Error::fromErrno(ENOENT, QStringLiteral("Could not move %1 to the Trash").arg(source));
    for (const QString &folder : {filesFolder(), infoFolder()}) {
        if (Status made = makeDirectories(folder); !made)
            return made.error();
    }
    const QString baseName = QFileInfo(source).fileName();
    const QDateTime now = QDateTime::currentDateTime();
    // A name is free when neither its info file nor its entry exists; claiming the info file
    // with an exclusive create settles races with other programs that trash at the same time.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const QString name = candidateName(baseName, attempt);
        const QString target = filesFolder() + QLatin1Char('/') + name;
        const QString infoPath = infoFolder() + QLatin1Char('/') + name + QLatin1String(kInfoSuffix);
        if (entryExists(target) || entryExists(infoPath))
            continue;
        Status claimed = claimInfoFile(infoPath, source, now);
        if (!claimed) {
            if (claimed.error().code == EEXIST)
                continue;
            return claimed.error();
        }
        const Result<Moved> went = moveCheckedFile(source, target, steps);
        if (went) {
            if (moved)
                *moved = went.value();
            return target;
        }
        // A move that failed after its copy arrived may keep that copy (its source could not
        // go back); the copy keeps its record, so the Trash lists it.
        if (went.error().code != EEXIST && entryExists(target))
            return went.error();
        ::unlink(QFile::encodeName(infoPath).constData());
        if (went.error().code == EEXIST)
            continue;
        return went.error();
    }
    return Error::fromErrno(EEXIST, QStringLiteral("Could not move %1 to the Trash").arg(source));
}

QList<Trash::Entry> Trash::entries() const
{
    QList<Entry> result;
    // The Trash folder, files/ or info/ reached through a link is some other folder, never the
    // Trash.
    if (!isRealFolder(m_root) || !isRealFolder(filesFolder()))
        return result;
    const bool infoUsable = isRealFolder(infoFolder());
    for (const ListedEntry &item : listFolderOrEmpty(filesFolder(), false)) {
        Entry entry;
        entry.name = item.name;
        entry.path = filesFolder() + QLatin1Char('/') + item.name;
        entry.infoPath = infoFolder() + QLatin1Char('/') + item.name + QLatin1String(kInfoSuffix);
        if (infoUsable)
            readInfo(entry);
        result.append(entry);
    }
    return result;
}

Status Trash::removeEntry(const Entry &entry) const
{
    // Only a real entry of this Trash, with its own record: files/ or info/ reached through a
    // link is another folder (Documents, say), and a name without a record is not ours to
    // judge (another program's leftovers, or something placed there by hand).
    const QString files = filesFolder() + QLatin1Char('/') + entry.name;
    const QString infoName = entry.name + QLatin1String(kInfoSuffix);
    const QString info = infoFolder() + QLatin1Char('/') + infoName;
    const auto notOurs = [&entry] {
        return Error::fromErrno(EPERM, QStringLiteral("%1 is not an entry of the Trash").arg(entry.path));
    };
    const bool ownEntry = !entry.name.isEmpty() && !entry.name.contains(QLatin1Char('/')) && entry.name != QLatin1String(".")
        && entry.name != QLatin1String("..") && standardizedPath(entry.path) == standardizedPath(files)
        && standardizedPath(entry.infoPath) == standardizedPath(info);
    if (!ownEntry)
        return notOurs();
    // Both folders are opened once, never through a link, and everything below happens
    // relative to them: a folder swapped for a link after this is never followed.
    const OwnFolder rootFd(m_root);
    const OwnFolder filesFd(rootFd, "files");
    const OwnFolder infoFd(rootFd, "info");
    if (!filesFd.isOpen() || !infoFd.isOpen())
        return notOurs();
    struct stat record {};
    if (::fstatat(infoFd.fd(), QFile::encodeName(infoName).constData(), &record, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISREG(record.st_mode))
        return Error::fromErrno(EPERM, QStringLiteral("%1 has no Trash record of its own").arg(entry.path));
    if (Status removed = removeTreeAt(filesFd.fd(), entry.name, files); !removed)
        return removed;
    if (const int fault = injectedFailure(FileOperation::Remove, info))
        return Error::fromErrno(fault, QStringLiteral("Could not remove %1").arg(info));
    if (::unlinkat(infoFd.fd(), QFile::encodeName(infoName).constData(), 0) != 0 && errno != ENOENT)
        return Error::fromErrno(errno, QStringLiteral("Could not remove %1").arg(info));
    return {};
}

Status Trash::removeClaimedRecord(const QString &name, const QString &originalPath) const
{
    const QString infoName = name + QLatin1String(kInfoSuffix);
    const QString info = infoFolder() + QLatin1Char('/') + infoName;
    const auto notOurs = [&info] {
        return Error::fromErrno(EPERM, QStringLiteral("%1 is not a record of an entry that never arrived").arg(info));
    };
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return notOurs();
    const OwnFolder rootFd(m_root);
    const OwnFolder infoFd(rootFd, "info");
    if (!infoFd.isOpen())
        return {};
    const OwnFolder filesFd(rootFd, "files");
    struct stat arrived {};
    if (!filesFd.isOpen()
        || ::fstatat(filesFd.fd(), QFile::encodeName(name).constData(), &arrived, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return notOurs();
    const int fd = ::openat(infoFd.fd(), QFile::encodeName(infoName).constData(),
                            O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == ENOENT)
        return {};
    Entry record;
    readInfoFrom(fd, record);
    if (!record.hasOwnInfo || record.originalPath.isEmpty()
        || standardizedPath(record.originalPath) != standardizedPath(originalPath))
        return notOurs();
    if (const int fault = injectedFailure(FileOperation::Remove, info))
        return Error::fromErrno(fault, QStringLiteral("Could not remove %1").arg(info));
    if (::unlinkat(infoFd.fd(), QFile::encodeName(infoName).constData(), 0) != 0 && errno != ENOENT)
        return Error::fromErrno(errno, QStringLiteral("Could not remove %1").arg(info));
    return {};
}

} // namespace vellomar::platform
