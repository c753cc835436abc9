#include "core/scan/ScanExclusions.h"

#include <QDir>
#include <QFileInfo>

namespace vellomar::core {
namespace {

QString standardized(const QString &path)
{
    QString expanded = path;
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    return QDir::cleanPath(expanded);
}

} // namespace

ScanExclusions ScanExclusions::prepare(const QStringList &excludedPaths)
{
    ScanExclusions exclusions;
    for (const QString &path : excludedPaths) {
        if (path.isEmpty())
            continue;
        const QString clean = standardized(path);
        if (QFileInfo(clean).isDir())
            exclusions.folderPrefixes.append(clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/'));
        else
            exclusions.files.insert(clean);
    }
    return exclusions;
}

bool ScanExclusions::isExcluded(const QString &path) const
{
    if (files.isEmpty() && folderPrefixes.isEmpty())
        return false;
    const QString clean = standardized(path);
    if (files.contains(clean))
        return true;
    for (const QString &prefix : folderPrefixes)
        if (clean.startsWith(prefix))
            return true;
    return false;
}

} // namespace vellomar::core
