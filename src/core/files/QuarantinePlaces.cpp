#include "core/files/QuarantinePlaces.h"

#include "platform/AppPaths.h"
#include "platform/FileNames.h"
#include "platform/FileOps.h"
#include "platform/HomeLayout.h"
#include "platform/JsonConventions.h"
#include "platform/Preferences.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace vellomar::core {
namespace {

const QString kFolderPathKey = QStringLiteral("quarantineFolderPath");
const platform::Preference<QString> kFolderPath{kFolderPathKey, QString()};
// Folders the store may move and delete quarantined files in, besides its own: every folder the
// user chose as the quarantine folder or moved quarantined files to. Kept in the preferences
// so that the manifest, which anyone can edit, can never widen where deletion is allowed.
const QString kStoreFoldersKey = QStringLiteral("quarantineStoreFolders");
const platform::Preference<QStringList> kStoreFolders{kStoreFoldersKey, {}};

QString joined(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

using platform::splitExtension;

QString dotted(const QString &extension)
{
    if (extension.isEmpty())
        return {};
    return QLatin1Char('.') + extension;
}

// The registered store folders with `folderPath` added; none when it is there already.
std::optional<QStringList> withStoreFolder(const QString &folderPath)
{
    QStringList folders = kStoreFolders.read();
    const QString folder = platform::standardizedPath(folderPath);
    if (folder.isEmpty() || folders.contains(folder))
        return std::nullopt;
    folders.append(folder);
    return folders;
}

platform::Error notOnRecord(const QString &folder)
{
    return platform::Error::fromErrno(EIO, QStringLiteral("“%1” could not be put on record as a Quarantine folder").arg(folder));
}

platform::Status addStoreFolder(const QString &folderPath)
{
    const QString folder = platform::standardizedPath(folderPath);
    if (folder.isEmpty())
        return {};
    // Files are moved into the folder once this says it is on record, and must stay removable
    // after a restart: what it reads is the preferences file on disk, neither a write still
    // queued that may yet fail nor the copy Qt keeps in memory of a write that failed.
    platform::finishPreferenceWrites();
    const auto onDisk = kStoreFolders.readOnDisk();
    if (!onDisk.ok())
        return onDisk.error();
    if (onDisk.value().contains(folder))
        return {};
    // Written whole: what the disk holds, what this process holds besides (a write of it that
    // failed), and the folder.
    QStringList folders = onDisk.value();
    for (const QString &held : kStoreFolders.read())
        if (!folders.contains(held))
            folders.append(held);
    if (!folders.contains(folder))
        folders.append(folder);
    if (platform::Status written = kStoreFolders.write(folders); !written)
        return written;
    const auto written = kStoreFolders.readOnDisk();
    if (!written.ok())
        return written.error();
    return written.value().contains(folder) ? platform::Status{} : platform::Status{notOnRecord(folder)};
}

} // namespace

QString QuarantinePlaces::defaultStoreName(const QUuid &id, const QString &fileName)
{
    const QString prefix = platform::uuidString(id) + QLatin1Char('_');
    const auto [base, extension] = splitExtension(fileName);
    return prefix + platform::fittedName(base, dotted(extension), platform::kMaxNameBytes - prefix.toUtf8().size());
}

QString QuarantinePlaces::uniqueDestination(const QString &fileName, const QString &folderPath)
{
    const QString folder = platform::standardizedPath(folderPath);
    const QString plain = joined(folder, platform::fittedName(fileName, QString()));
    if (!platform::entryExists(plain))
        return plain;
    const auto [base, extension] = splitExtension(fileName);
    for (qint64 i = 2;; ++i) {
        const QString candidate =
            joined(folder, platform::fittedName(base, QLatin1Char('-') + QString::number(i) + dotted(extension)));
        if (!platform::entryExists(candidate))
            return candidate;
    }
}

QString QuarantinePlaces::restoredDestination(const QString &path)
{
    const QFileInfo info(platform::standardizedPath(path));
    for (qint64 i = 1;; ++i) {
        const QString candidate = joined(info.path(), platform::restoredName(info.fileName(), i));
        if (!platform::entryExists(candidate))
            return candidate;
    }
}

std::unique_ptr<QSettings> QuarantinePlaces::defaults()
{
    return platform::openAppUserDefaults();
}

std::optional<QString> QuarantinePlaces::configuredFolderPath()
{
    const QString path = kFolderPath.read();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

platform::Status QuarantinePlaces::setConfiguredFolderPath(const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return kFolderPath.erase();
    if (platform::Status stored = kFolderPath.write(*path); !stored)
        return stored;
    return addStoreFolder(*path);
}

void QuarantinePlaces::setConfiguredFolderPathSoon(const std::optional<QString> &path, QObject *context,
                                                   std::function<void(const platform::Error &)> failed)
{
    const auto told = platform::firstFailureOnly(std::move(failed));
    if (!path || path->isEmpty()) {
        kFolderPath.eraseSoon(context, told);
        return;
    }
    kFolderPath.writeSoon(*path, context, told);
    if (const auto folders = withStoreFolder(*path))
        kStoreFolders.writeSoon(*folders, context, told);
}

QStringList QuarantinePlaces::registeredStoreFolders()
{
    return kStoreFolders.read();
}

platform::Status QuarantinePlaces::registerStoreFolder(const QString &folderPath)
{
    return addStoreFolder(folderPath);
}

namespace {

// The chosen folder when it exists as a folder (through its stored grant when there is one).
std::optional<QString> existingConfiguredFolder(const QuarantinePlaces::FolderSettings &settings)
{
    if (!settings.configuredPath)
        return std::nullopt;
    const QString &path = *settings.configuredPath;
    const QString folder = (settings.configuredGrant
                                ? FolderAccess::resolveBookmark(*settings.configuredGrant, platform::standardizedPath(path))
                                : std::nullopt)
                               .value_or(path);
    if (!platform::directoryExists(folder))
        return std::nullopt;
    return folder;
}

} // namespace

std::optional<QString> QuarantinePlaces::configuredFolderURL()
{
    return existingConfiguredFolder(folderSettings());
}

QuarantinePlaces::FolderSettings QuarantinePlaces::folderSettings()
{
    // Read at every scan start: key by key, so the store is not opened (and waited for) while
    // the preferences' worker writes it.
    FolderSettings read;
    if (const QString path = kFolderPath.read(); !path.isEmpty()) {
        read.configuredPath = path;
        read.configuredGrant = FolderAccess::storedBookmark(path);
    }
    read.registered = kStoreFolders.read();
    return read;
}

bool QuarantinePlaces::isConfiguredFolderUnavailable()
{
    return configuredFolderPath().has_value() && !configuredFolderURL().has_value();
}

QStringList QuarantinePlaces::knownRoots()
{
    return knownRoots(folderSettings());
}

QStringList QuarantinePlaces::knownRoots(const FolderSettings &settings)
{
    QStringList roots{defaultRoot()};
    if (settings.configuredPath)
        roots.append(*settings.configuredPath);
    if (const auto folder = existingConfiguredFolder(settings))
        roots.append(*folder);
    roots.removeDuplicates();
    return roots;
}

QStringList QuarantinePlaces::keptAmong(const QStringList &resolvedRoots, const QStringList &resolvedUserPlaces)
{
    QStringList kept;
    for (const QString &root : resolvedRoots)
        if (!root.isEmpty() && std::none_of(resolvedUserPlaces.cbegin(), resolvedUserPlaces.cend(), [&root](const QString &place) {
                return !place.isEmpty() && platform::isSameOrInside(place, root);
            }))
            kept.append(root);
    return kept;
}

QStringList QuarantinePlaces::keptRoots(const FolderSettings &settings)
{
    const auto resolved = [](const QStringList &paths) {
        QStringList all;
        for (const QString &path : paths)
            if (!path.isEmpty())
                all.append(platform::resolvedPath(path));
        return all;
    };
    QStringList userPlaces = platform::HomeLayout::standardFolders();
    userPlaces.append(platform::HomeLayout::userHome());
    if (const auto fixtureHome = platform::HomeLayout::automatedRunHome())
        userPlaces.append(*fixtureHome);
    QStringList roots{defaultRoot()};
    roots += keptAmong(resolved(knownRoots(settings)), resolved(userPlaces));
    roots.removeDuplicates();
    return roots;
}

QStringList QuarantinePlaces::keptRoots()
{
    return keptRoots(folderSettings());
}

platform::Status StoreFoldersOnRecord::confirm(const QString &folderPath)
{
    const QString folder = platform::standardizedPath(folderPath);
    if (m_confirmed.contains(folder))
        return {};
    platform::Status registered = QuarantinePlaces::registerStoreFolder(folder);
    if (registered)
        m_confirmed.insert(folder);
    return registered;
}

QString QuarantinePlaces::defaultRoot()
{
    return platform::supportDirectory() + QStringLiteral("/Quarantine");
}

} // namespace vellomar::core
