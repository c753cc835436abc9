/*
 * Decides which paths belong to an automated run, to tell what it may move or delete. A path
 * qualifies by lying below the fixture home or below a seed folder, compared as standardized text.
 * Both the move check and the store check rest on that one test.
 */
#include "automation/FixturePlaces.h"

#include "core/files/QuarantineManifest.h"
#include "platform/AppPaths.h"
#include "platform/AutomationPolicy.h"
#include "platform/FileOps.h"
#include "platform/HomeLayout.h"

#include <QDir>

namespace vellomar::automation {
namespace {

bool isInside(const QString &path, const QString &folder)
{
    const QString clean = platform::standardizedPath(path);
    const QString root = platform::standardizedPath(folder);
    // The slash keeps a sibling out: /a/home2/x is not inside /a/home, and neither is /a/home
    // itself. An empty root would otherwise match every absolute path.
    return !root.isEmpty() && clean.startsWith(root + QLatin1Char('/'));
}

// makeSeedFolder's folders all start so.
bool isInsideASeedFolder(const QString &path)
{
    const QString temp = platform::standardizedPath(platform::privateTempDirectory()) + QLatin1Char('/');
    const QString clean = platform::standardizedPath(path);
    // The search starts behind the temporary folder's slash, so the seed folder itself fails and
    // only entries below it pass.
    return clean.startsWith(temp + QStringLiteral("vellomar-ui-"))
        && clean.indexOf(QLatin1Char('/'), temp.size()) > 0;
}

} // namespace

bool isFixturePath(const QString &path)
{
    return isInside(path, platform::HomeLayout::fixtureHomePath()) || isInsideASeedFolder(path);
}

bool automaticCleanMayMove(const QString &path)
{
    return !platform::isAutomatedRun() || isFixturePath(path);
}

bool storeHoldsOnlyFixtures(const QString &storeRoot)
{
    const QDir root(storeRoot);
    if (!root.exists())
        return true;
    const QString manifestPath = root.filePath(QLatin1String(core::QuarantineManifest::kFileName));
    if (!QFileInfo::exists(manifestPath)) {
        // Nothing recorded: only an empty store is surely nobody's.
        return root.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    const auto records = core::QuarantineManifest::read(manifestPath);
    if (!records.ok())
        return false;
    for (const core::QuarantineRecord &record : records.value()) {
        if (!isFixturePath(record.originalPath))
            return false;
    }
    return true;
}

} // namespace vellomar::automation
