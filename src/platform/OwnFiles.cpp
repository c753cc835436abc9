#include "platform/OwnFiles.h"

#include "platform/AppPaths.h"
#include "platform/FileEffects.h"
#include "platform/FileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

#include <unistd.h>

namespace vellomar::platform {
namespace {

QStringList ownFolders()
{
    const QString vellomar = QStringLiteral("/Vellomar");
    return {applicationSupportDirectory() + vellomar, configDirectory() + vellomar, cacheDirectory() + vellomar,
            privateTempDirectory()};
}

// Whether `path` still holds the recorded file. Device and inode name it; the kind is compared
// too, since a number reused by a file made after ours was removed is no longer ours.
Status stillOwn(const OwnFile &file, const QString &what)
{
    const std::optional<FileIdentity> now = fileIdentity(file.path);
    if (!now)
        return Error::fromErrno(ENOENT, QStringLiteral("%1 “%2”").arg(what, QFileInfo(file.path).fileName()));
    if (!file.identity.known() || !now->isSameFile(file.identity) || now->kind != file.identity.kind)
        return Error{ESTALE, QStringLiteral("“%1” is no longer the file Vellomar made, so it was left where it is.")
                                 .arg(QFileInfo(file.path).fileName())};
    return {};
}

} // namespace

std::optional<OwnFile> recordOwnFile(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    if (const std::optional<FileIdentity> identity = fileIdentity(path))
        return OwnFile{path, *identity};
    return std::nullopt;
}

std::optional<OwnFile> recordOwnRegularFile(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    if (const std::optional<FileIdentity> identity = regularFileIdentity(path))
        return OwnFile{path, *identity};
    return std::nullopt;
}

std::optional<OwnFile> recordOwnFile(const QString &path, int fd)
{
    if (path.isEmpty())
        return std::nullopt;
    if (const std::optional<FileIdentity> identity = fileIdentity(fd))
        return OwnFile{path, *identity};
    return std::nullopt;
}

std::optional<OwnFile> ownEntryAt(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QString standardized = standardizedPath(path);
    for (const QString &folder : ownFolders()) {
        if (isSameOrInside(standardized, folder))
            return recordOwnFile(standardized);
    }
    return std::nullopt;
}

Status removeOwnFile(const OwnFile &file)
{
    if (Status own = stillOwn(file, QStringLiteral("Could not delete")); !own)
        return own;
    // A regular file is removed the one way that refuses anything else at the last moment.
    return file.identity.isRegularFile() ? removeRegularFile(file.path) : removeTree(file.path);
}

Status removeOwnEmptyFolder(const OwnFile &folder)
{
    if (Status own = stillOwn(folder, QStringLiteral("Could not delete")); !own)
        return own;
    if (folder.identity.kind != FileIdentity::Kind::directory)
        return Error::fromErrno(ENOTDIR, folder.path);
    if (Status absolute = refuseRelativeRemoval(folder.path); !absolute)
        return absolute;
    // rmdir itself refuses a folder with anything in it.
    if (::rmdir(QFile::encodeName(folder.path).constData()) != 0)
        return Error::fromErrno(errno, folder.path);
    return {};
}

Result<OwnFile> moveOwnFile(const OwnFile &file, const QString &destination, const StopTest &stop)
{
    if (Status own = stillOwn(file, QStringLiteral("Could not move")); !own)
        return own.error();
    if (Status moved = moveFile(file.path, destination, stop); !moved)
        return moved.error();
    return recordOwnFile(destination).value_or(OwnFile{destination, file.identity});
}

} // namespace vellomar::platform
