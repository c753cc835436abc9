/*
 * Gathers the protected folders and files once, in the constructor, as resolved paths; isOrHolds()
 * then compares a path with them as text. The list does not change afterwards, so places added
 * later need a new object.
 */
#include "utilities/ApplicationPlaces.h"

#include "core/files/FolderChoosers.h"
#include "core/files/QuarantineManifest.h"
#include "core/files/QuarantinePlaces.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/HomeLayout.h"
#include "platform/Trash.h"

namespace vellomar::utilities {

QString utilityTrashRoot()
{
    return platform::HomeLayout::trashFolder();
}

ApplicationPlaces::ApplicationPlaces()
{
    QStringList &folders = m_folders;
    folders.append(platform::supportDirectory());
    folders += core::QuarantinePlaces::knownRoots();
    // Every folder files were ever quarantined into, and every recorded file: a store folder
    // may lie in Downloads, and a recorded file may be a direct entry of a listed folder.
    folders += core::QuarantinePlaces::registeredStoreFolders();
    const QString manifest = core::QuarantinePlaces::defaultRoot() + QLatin1Char('/')
        + QLatin1String(core::QuarantineManifest::kFileName);
    if (const auto records = core::QuarantineManifest::read(manifest); records.ok())
        for (const core::QuarantineRecord &record : records.value())
            folders.append(record.quarantinePath);
    folders.append(platform::applicationSupportDirectory() + QStringLiteral("/Trash"));
    folders.append(utilityTrashRoot());
    folders.append(platform::cacheDirectory() + QStringLiteral("/Vellomar"));
    // Resolving comes before removing duplicates, so two links to one folder merge into one entry.
    for (QString &folder : folders)
        folder = platform::resolvedPath(folder);
    folders.removeDuplicates();
}

bool ApplicationPlaces::isOrHolds(const QString &path) const
{
    const QString resolved = platform::resolvedPath(path);
    for (const QString &folder : m_folders) {
        // "/home/a" holds "/home/a/Trash", but a path inside a listed folder does not match. The
        // added slash stops "/data/Tr" from matching "/data/Trash". The root needs its own test,
        // because adding a slash to it gives "//", which starts no resolved path.
        if (folder == resolved || folder.startsWith(resolved + QLatin1Char('/')) || resolved == QLatin1String("/"))
            return true;
    }
    return false;
}

} // namespace vellomar::utilities
