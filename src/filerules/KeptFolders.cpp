/*
 * Tells whether a folder belongs to the application or the trash, by comparing its resolved path
 * with a list of roots built anew at each call, and words the refusal.
 */
#include "filerules/KeptFolders.h"

#include "core/files/QuarantinePlaces.h"
#include "filerules/FileRuleTexts.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/HomeLayout.h"
#include "platform/Trash.h"

#include <QStringList>

namespace vellomar::filerules {

bool isKeptByVellomar(const QString &folder)
{
    const QString path = platform::resolvedPath(folder);
    if (path.isEmpty())
        return false;
    // Has to come before the list below: this home lies under the support folder and would
    // otherwise be refused.
    if (const auto fixtureHome = platform::HomeLayout::automatedRunHome())
        if (platform::isSameOrInside(path, platform::resolvedPath(*fixtureHome)))
            return false;
    QStringList kept{platform::applicationSupportDirectory() + QStringLiteral("/Vellomar"), platform::supportDirectory(),
                     platform::configDirectory() + QStringLiteral("/Vellomar"),
                     platform::cacheDirectory() + QStringLiteral("/Vellomar"), platform::Trash::userTrash().root(),
                     platform::HomeLayout::trashFolder()};
    kept += core::QuarantinePlaces::keptRoots();
    if (platform::Trash::driveTrashHolding(path))
        return true;
    // Both sides are resolved, so a link leading into a kept folder is caught too. An empty root
    // is skipped, as it names no folder to compare with.
    for (const QString &own : kept)
        if (!own.isEmpty() && platform::isSameOrInside(path, platform::resolvedPath(own)))
            return true;
    return false;
}

QString keptByVellomarText(const QString &folder, const QString &home)
{
    return QStringLiteral("%1 is kept by Vellomar, so it cannot be watched.").arg(homeRelativePath(folder, home));
}

} // namespace vellomar::filerules
