/*
 * Runs the folder panels through the installed presenter and keeps two preferences current: the
 * recent scan folders and the folder the scan panel starts in next. A scan choice goes from
 * defaultScanFolder through the presenter to FolderAccess::remember and then into the recent list;
 * a choice made by chooseFolder stops after the grant. Added paths are standardized before they
 * are stored, which lets duplicates be found by plain string comparison. The remaining functions
 * read or edit those preferences and shorten paths into labels.
 */
#include "core/files/FolderChoosers.h"

#include "core/files/FolderAccess.h"
#include "core/files/FolderPanelPresenter.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/HomeLayout.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vellomar::core {
namespace {

const platform::Preference<QStringList> kRecent{QStringLiteral("scanFolderRecentPaths"), {}};
const platform::Preference<QString> kLastPanel{QStringLiteral("scanFolderLastPanelDirectory"), QString()};
constexpr qsizetype kMaxRecent = 5;

// The choosers go through the panel presenter in automated runs too: a run drives them
// through the interface (its presenter answers), and only the access panels stay silent there.
bool panelsAllowed()
{
    // Asked again for every panel, since the presenter can be installed or uninstalled while the
    // process runs. The choosers dereference the presenter only after this returned true.
    return folderPanelPresenter() != nullptr;
}

QString picturesFolder()
{
    // The platform can name a Pictures location that does not exist on disk. An empty result
    // leaves the start folder to the panel instead of pointing it at a missing one.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return platform::directoryExists(pictures) ? pictures : QString();
}

} // namespace

std::unique_ptr<QSettings> appUserDefaults()
{
    return platform::openAppUserDefaults();
}

QStringList chooseFolders(const QString &prompt, const QString &message, bool allowsMultiple)
{
    if (!panelsAllowed())
        return {};
    FolderPanelRequest request;
    request.prompt = prompt;
    request.message = message;
    request.startDirectory = defaultScanFolder();
    request.allowsMultipleSelection = allowsMultiple;
    QStringList chosen = folderPanelPresenter()->chooseFolders(request);
    // The single-selection flag is only a request to the presenter, so a longer answer is cut to
    // its first folder before anything is remembered or recorded.
    if (!allowsMultiple && chosen.size() > 1)
        chosen = chosen.mid(0, 1);
    if (chosen.isEmpty())
        return {};
    FolderAccess::remember(chosen);
    // Only the menu of recent folders misses them if this cannot be stored; they are scanned.
    recordRecentScanFoldersSoon(chosen);
    return chosen;
}

std::optional<QString> chooseFolder(const QString &prompt, const QString &message,
                                    const std::optional<QString> &startFolder)
{
    if (!panelsAllowed())
        return std::nullopt;
    FolderPanelRequest request;
    request.prompt = prompt;
    request.message = message;
    // A start folder given by the caller is passed on as it stands; only the Pictures fallback is
    // checked for existence.
    request.startDirectory = startFolder ? *startFolder : picturesFolder();
    request.canCreateDirectories = true;
    const QStringList chosen = folderPanelPresenter()->chooseFolders(request);
    if (chosen.isEmpty())
        return std::nullopt;
    FolderAccess::remember({chosen.first()});
    return chosen.first();
}

std::optional<QString> lastScanPanelDirectory()
{
    const QString stored = kLastPanel.read();
    if (stored.isEmpty())
        return std::nullopt;
    // The stored folder may have been deleted or its drive unmounted since. Then the result is one
    // level up: with "/data/photos/trip" gone, "/data/photos" is returned, without a further look
    // at the disk.
    const QString path = platform::standardizedPath(stored);
    if (platform::directoryExists(path))
        return path;
    return QFileInfo(path).path();
}

QString defaultScanFolder()
{
    // Tried in order: the folder of the last scan panel, Pictures below the user's home, the home
    // itself.
    if (const auto last = lastScanPanelDirectory())
        return *last;
    const QString home = platform::HomeLayout::userHome();
    const QString pictures = home + QStringLiteral("/Pictures");
    if (platform::directoryExists(pictures))
        return pictures;
    return home;
}

QStringList recentScanFolderPaths()
{
    // A list written by another version or by hand may be longer; the menu never shows more.
    return kRecent.read().mid(0, kMaxRecent);
}

namespace {

// The recent folders with `folderPaths` put first, the last of them first of all.
QStringList recentWith(const QStringList &folderPaths)
{
    QStringList recent = kRecent.read();
    // Removing a path before prepending it keeps the list free of duplicates. With a, b, c, d, e
    // stored, adding c and f gives c, a, b, d, e and then f, c, a, b, d, e; the cut to five drops
    // e.
    for (const QString &folder : folderPaths) {
        const QString path = platform::standardizedPath(folder);
        recent.removeAll(path);
        recent.prepend(path);
    }
    return recent.mid(0, kMaxRecent);
}

} // namespace

platform::Status recordRecentScanFolders(const QStringList &folderPaths)
{
    // Must come first: last() below needs a non-empty list.
    if (folderPaths.isEmpty())
        return {};
    // The panel folder is written first, and a failure here returns before the recent list is
    // touched.
    if (platform::Status stored = kLastPanel.write(platform::standardizedPath(folderPaths.last())); !stored)
        return stored;
    return kRecent.write(recentWith(folderPaths));
}

void recordRecentScanFoldersSoon(const QStringList &folderPaths, QObject *context,
                                 const std::function<void(const platform::Error &)> &failed)
{
    if (folderPaths.isEmpty())
        return;
    const QStringList recent = recentWith(folderPaths);
    // One wrapped callback is shared by both writes below, so that a store failing for both is
    // reported to the caller once, not twice.
    const auto told = platform::firstFailureOnly(failed);
    kLastPanel.writeSoon(platform::standardizedPath(folderPaths.last()), context, told);
    kRecent.writeSoon(recent, context, told);
}

void removeRecentScanFolderSoon(const QString &path, QObject *context,
                                const std::function<void(const platform::Error &)> &failed)
{
    // The path is compared exactly as given, without standardizing, so pass an entry as
    // recentScanFolderPaths() returned it; another spelling of the same folder removes nothing.
    QStringList recent = kRecent.read();
    recent.removeAll(path);
    kRecent.writeSoon(recent, context, failed);
}

void clearRecentScanFoldersSoon(QObject *context, const std::function<void(const platform::Error &)> &failed)
{
    // Only the list goes; the last panel folder stays, so the next scan chooser still starts
    // there.
    kRecent.eraseSoon(context, failed);
}

QString abbreviateHomePath(const QString &path)
{
    const QString home = platform::HomeLayout::userHome();
    // The added slash keeps "/home/me2" from counting as below "/home/me". With that home,
    // "/home/me/Music/Live" becomes "~/Music/Live", and "/home/me/" leaves no rest and becomes
    // "~".
    if (!home.isEmpty() && path.startsWith(home + QLatin1Char('/'))) {
        const QString rest = path.mid(home.size() + 1);
        return rest.isEmpty() ? QStringLiteral("~") : QStringLiteral("~/") + rest;
    }
    QString trimmed = path;
    // Without this a trailing slash would make the name empty. "/media/disk/Photos/" is cut to
    // "/media/disk/Photos" and ends as "disk/Photos".
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    const QString name = trimmed.mid(slash + 1);
    // No slash, or only the leading one, means there is no parent name to show: "/mnt" gives
    // "mnt".
    if (slash <= 0)
        return name;
    const QString parent = trimmed.left(slash);
    const QString parentName = parent.mid(parent.lastIndexOf(QLatin1Char('/')) + 1);
    if (parentName.isEmpty() || parentName == QLatin1String("/"))
        return name;
    return parentName + QLatin1Char('/') + name;
}

QString realHomeDirectoryPath() { return platform::HomeLayout::home(); }

} // namespace vellomar::core
