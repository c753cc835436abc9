/*
 * Settles which home the process works in and derives the cache, Trash and standard folders from
 * it. The lookups for those ask automatedRunHome() first: a path from it becomes the base of the
 * answer, and only without one do the environment, the user database or Qt decide. Nothing is
 * remembered between calls. Since automatedRunHome() goes through fixtureHome(), even a plain
 * lookup in an automated run creates folders on disk.
 */
#include "platform/HomeLayout.h"

#include "platform/AppPaths.h"
#include "platform/AutomationPolicy.h"
#include "platform/FileOps.h"
#include "platform/Trash.h"

#include <QDir>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace vellomar::platform {
namespace {

QString homeFromUserDatabase()
{
    // sysconf gives -1 when the system states no limit, hence the fixed size. The strings of
    // `entry` point into this buffer, so pw_dir is copied into a QString before the buffer goes
    // away.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd *found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry; only a null `found` tells that case
    // apart.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QString::fromLocal8Bit(found->pw_dir);
    return QDir::homePath();
}

QStandardPaths::StandardLocation locationOf(HomeLayout::Folder which)
{
    switch (which) {
    case HomeLayout::Folder::desktop: return QStandardPaths::DesktopLocation;
    case HomeLayout::Folder::documents: return QStandardPaths::DocumentsLocation;
    case HomeLayout::Folder::downloads: return QStandardPaths::DownloadLocation;
    case HomeLayout::Folder::movies: return QStandardPaths::MoviesLocation;
    case HomeLayout::Folder::music: return QStandardPaths::MusicLocation;
    case HomeLayout::Folder::pictures: return QStandardPaths::PicturesLocation;
    }
    return QStandardPaths::DownloadLocation;
}

// standardFolders() walks this array, so a new Folder value has to be added here as well as to the
// switches.
constexpr HomeLayout::Folder kFolders[] = {HomeLayout::Folder::desktop,   HomeLayout::Folder::documents,
                                          HomeLayout::Folder::downloads, HomeLayout::Folder::movies,
                                          HomeLayout::Folder::music,     HomeLayout::Folder::pictures};

} // namespace

QString HomeLayout::userHome()
{
    const QString home = qEnvironmentVariable("HOME");
    // A relative HOME such as "work" would change meaning with the current directory, so it is
    // passed over like an empty one.
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return QDir::cleanPath(home);
    return homeFromUserDatabase();
}

QString HomeLayout::home()
{
    return automatedRunHome().value_or(userHome());
}

std::optional<QString> HomeLayout::automatedRunHome()
{
    if (!isAutomatedRun())
        return std::nullopt;
    return fixtureHome();
}

QString HomeLayout::cacheFolder()
{
    if (const auto fixture = automatedRunHome())
        return *fixture + QStringLiteral("/.cache");
    return cacheDirectory();
}

QString HomeLayout::trashFolder()
{
    if (const auto fixture = automatedRunHome())
        return *fixture + QStringLiteral("/.local/share/Trash");
    return Trash::userTrash().root();
}

QString HomeLayout::fixtureHomePath()
{
    return applicationSupportDirectory() + QStringLiteral("/Vellomar/UITestHomes/")
        + testSuiteName().value_or(QStringLiteral("default"));
}

QString HomeLayout::fixtureHome()
{
    const QString home = fixtureHomePath();
    // Results are dropped: the path is returned even when a folder could not be made.
    for (const char *folder : {"Downloads", "Documents", "Desktop", "Pictures", "Library/Caches", "Library/Logs",
                               ".Trash", "Pictures/Screenshots"})
        (void)makeDirectories(home + QLatin1Char('/') + QLatin1String(folder));
    return home;
}

QString HomeLayout::libraryHome()
{
    const QString working = home();
    // Outside an automated run both returns give the same path; the test matters only for a
    // fixture home without a Library.
    if (directoryExists(working + QStringLiteral("/Library")))
        return working;
    return userHome();
}

QString HomeLayout::fallbackName(Folder which)
{
    switch (which) {
    case Folder::desktop: return QStringLiteral("Desktop");
    case Folder::documents: return QStringLiteral("Documents");
    case Folder::downloads: return QStringLiteral("Downloads");
    case Folder::movies: return QStringLiteral("Movies");
    case Folder::music: return QStringLiteral("Music");
    case Folder::pictures: return QStringLiteral("Pictures");
    }
    return {};
}

std::optional<QString> HomeLayout::folder(Folder which)
{
    QString path;
    QString homePath;
    if (const auto fixture = automatedRunHome()) {
        homePath = *fixture;
        path = homePath + QLatin1Char('/') + fallbackName(which);
    } else {
        homePath = userHome();
        path = QStandardPaths::writableLocation(locationOf(which));
        if (path.isEmpty())
            path = homePath + QLatin1Char('/') + fallbackName(which);
    }
    // With the home at /home/ann, "/home/ann/" is cleaned to "/home/ann" and gives none, as does
    // "/home"; "/home/ann/Downloads" does not contain the home and is returned.
    path = QDir::cleanPath(path);
    // The home itself, or a folder holding it, is no standard folder: links followed on both
    // sides, so a Downloads that is a link to the home counts as well.
    if (isSameOrInside(resolvedPath(homePath), resolvedPath(path)))
        return std::nullopt;
    return path;
}

QStringList HomeLayout::standardFolders()
{
    // Paths are not compared with each other, so two standard folders set to one place are both
    // listed.
    QStringList folders;
    for (const Folder which : kFolders)
        if (const auto path = folder(which))
            folders.append(*path);
    return folders;
}

} // namespace vellomar::platform
