#include "platform/OwnFiles.h"

#include "platform/AppPaths.h"
#include "platform/FaultInjection.h"
#include "platform/FileEffects.h"
#include "platform/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::platform {

// The one maker of OwnFile records, for the functions of this file only.
class OwnFileMaker {
public:
    static OwnFile make(const QString &path, const FileIdentity &identity) { return OwnFile(path, identity); }
};

namespace {

QStringList ownFolders()
{
    const QString vellomar = QStringLiteral("/Vellomar");
    return {applicationSupportDirectory() + vellomar, configDirectory() + vellomar, cacheDirectory() + vellomar,
            privateTempDirectory()};
}

// A descriptor closed with its scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// The entry at `path` (a link not followed) when it is one of Vellomar's own folders or lies
// inside one, as the file system resolves the path now. Its folder is opened once, the entry is
// read relative to that descriptor and the folders above are climbed through "..", so a link
// on the way is judged where it leads and a swap of a folder between the looks cannot make an
// outside entry pass for an inside one.
std::optional<FileIdentity> entryInsideOwnFolders(const QString &path)
{
    const QString standardized = standardizedPath(path);
    if (standardized.isEmpty() || !standardized.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QList<FileIdentity> own;
    for (const QString &folder : ownFolders())
        if (const auto identity = followedFileIdentity(folder))
            own.append(*identity);
    const auto isOwnFolder = [&own](const FileIdentity &identity) {
        return std::any_of(own.cbegin(), own.cend(), [&](const FileIdentity &o) { return o.isSameFile(identity); });
    };

    const QByteArray encoded = QFile::encodeName(standardized);
    const qsizetype slash = encoded.lastIndexOf('/');
    const QByteArray name = encoded.mid(slash + 1);
    if (name.isEmpty())
        return std::nullopt; // the root
    Descriptor folder(::open(slash == 0 ? "/" : encoded.left(slash).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return std::nullopt;
    struct statx info;
    if (::statx(folder.get(), name.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_SIZE | STATX_INO | STATX_MTIME | STATX_CTIME, &info) != 0)
        return std::nullopt;
    const FileIdentity entry = identityOfStatus(info);
    if (isOwnFolder(entry))
        return entry;
    std::optional<FileIdentity> last;
    while (folder.get() >= 0) {
        const std::optional<FileIdentity> here = fileIdentity(folder.get());
        if (!here || (last && last->isSameFile(*here)))
            break; // ".." of the root is the root
        if (isOwnFolder(*here))
            return entry;
        last = here;
        folder.reset(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return std::nullopt;
}

// Whether `path` still holds the recorded file, and as what version. Device and inode name it;
// the kind is compared too, since a number reused by a file made after ours was removed is no
// longer ours.
Result<FileIdentity> stillOwn(const OwnFile &file, const QString &what)
{
    const std::optional<FileIdentity> now = fileIdentity(file.path());
    if (!now)
        return Error::fromErrno(ENOENT, QStringLiteral("%1 “%2”").arg(what, QFileInfo(file.path()).fileName()));
    if (!file.identity().known() || !now->isSameFile(file.identity()) || now->kind != file.identity().kind)
        return Error{ESTALE, QStringLiteral("“%1” is no longer the file Vellomar made, so it was left where it is.")
                                 .arg(QFileInfo(file.path()).fileName())};
    return *now;
}

} // namespace

std::optional<OwnFile> recordOwnFile(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    if (const std::optional<FileIdentity> identity = entryInsideOwnFolders(path))
        return OwnFileMaker::make(path, *identity);
    return std::nullopt;
}

std::optional<OwnFile> recordOwnRegularFile(const QString &path)
{
    std::optional<OwnFile> found = recordOwnFile(path);
    if (found && !found->identity().isRegularFile())
        return std::nullopt;
    return found;
}

std::optional<OwnFile> recordOwnFile(const QString &path, int fd)
{
    if (path.isEmpty())
        return std::nullopt;
    if (const std::optional<FileIdentity> identity = fileIdentity(fd))
        return OwnFileMaker::make(path, *identity);
    return std::nullopt;
}

std::optional<OwnFile> ownEntryAt(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    return recordOwnFile(standardizedPath(path));
}

std::optional<OwnFile> notedOwnFile(const QString &path, const FileIdentity &made)
{
    const std::optional<FileIdentity> now = regularFileIdentity(path);
    if (!made.known() || !now || !now->isSameFile(made))
        return std::nullopt;
    return OwnFileMaker::make(path, *now);
}

Result<QList<OwnFile>> makeOwnFolders(const QString &folder)
{
    if (const int fault = injectedFailure(FileOperation::MakeDirectory, folder))
        return Error::fromErrno(fault, QStringLiteral("Could not create the folder “%1”").arg(QFileInfo(folder).fileName()));
    const QString clean = standardizedPath(folder);
    if (clean.isEmpty() || !clean.startsWith(QLatin1Char('/')))
        return Error::fromErrno(EINVAL, QStringLiteral("Could not create the folder “%1”").arg(QFileInfo(folder).fileName()));
    QList<OwnFile> made;
    // A failure part-way takes back the folders this call made, while each is empty and still
    // the folder it made.
    const auto failed = [&made](int error, const QString &at) -> Result<QList<OwnFile>> {
        for (const OwnFile &folder : std::as_const(made))
            if (!removeOwnEmptyFolder(folder).ok())
                break;
        return Error::fromErrno(error, QStringLiteral("Could not create the folder “%1”").arg(QFileInfo(at).fileName()));
    };
    QString current;
    Descriptor parent(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const QString &part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(part);
        const bool madeHere = ::mkdirat(parent.get(), name.constData(), 0755) == 0;
        if (const int error = errno; !madeHere && error != EEXIST)
            return failed(error, current);
        // Opened as the folder it is, a link followed as makeDirectories follows one; a folder
        // this call made is recorded from that descriptor, before anything else can be put there.
        Descriptor next(::openat(parent.get(), name.constData(),
                                 O_PATH | O_DIRECTORY | O_CLOEXEC | (madeHere ? O_NOFOLLOW : 0)));
        // Something other than a folder standing there is a name taken, as makeDirectories says.
        if (const int error = errno; next.get() < 0)
            return failed(!madeHere && error == ENOTDIR ? EEXIST : error, current);
        if (madeHere)
            if (const std::optional<FileIdentity> identity = fileIdentity(next.get()))
                made.prepend(OwnFileMaker::make(current, *identity));
        parent.reset(next.release());
    }
    return made;
}

Status removeOwnFile(const OwnFile &file)
{
    if (const auto own = stillOwn(file, QStringLiteral("Could not delete")); !own)
        return own.error();
    // A regular file is removed the one way that refuses anything else at the last moment.
    return file.identity().isRegularFile() ? removeRegularFile(file.path()) : removeTree(file.path());
}

Status removeOwnEmptyFolder(const OwnFile &folder)
{
    if (const auto own = stillOwn(folder, QStringLiteral("Could not delete")); !own)
        return own.error();
    if (folder.identity().kind != FileIdentity::Kind::directory)
        return Error::fromErrno(ENOTDIR, folder.path());
    if (Status absolute = refuseRelativeRemoval(folder.path()); !absolute)
        return absolute;
    // rmdir itself refuses a folder with anything in it.
    if (::rmdir(QFile::encodeName(folder.path()).constData()) != 0)
        return Error::fromErrno(errno, folder.path());
    return {};
}

Result<OwnFile> moveOwnFile(const OwnFile &file, const QString &destination, const StopTest &stop)
{
    const auto own = stillOwn(file, QStringLiteral("Could not move"));
    if (!own)
        return own.error();
    // Moved only while the path still holds the version just looked at.
    const FileIdentity &before = own.value();
    const Result<Moved> moved = moveCheckedFile(file.path(), destination, MoveSteps{stop, {}, before});
    if (!moved)
        return moved.error();
    // The record names the file moved: what stands at the destination now only when it is
    // what the move left there (a copy across file systems is a new file). Anything else put
    // there meanwhile is not Vellomar's, and every later act on the record refuses it.
    const std::optional<FileIdentity> arrived = fileIdentity(destination);
    if (arrived && arrivedAsMoved(before, arrived, moved->by))
        return OwnFileMaker::make(destination, *arrived);
    return OwnFileMaker::make(destination, before);
}

} // namespace vellomar::platform
