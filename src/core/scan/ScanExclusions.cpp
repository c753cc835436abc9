/*
 * Decides by text comparison whether a path is left out of a scan. prepare() sorts the exclusions
 * into files and folder prefixes and derives the file names from the files, so all three must
 * change together. The queries clean paths the same way; symbolic links are not resolved.
 */
#include "core/scan/ScanExclusions.h"

#include <QDir>
#include <QFileInfo>

namespace vellomar::core {
namespace {

QString standardized(const QString &path)
{
    QString expanded = path;
    // "~/Pictures" keeps its slash after the home path; "~name/x" is not expanded.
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
        // The root cleans to "/" and must not gain a second slash, since no cleaned path would
        // begin with "//".
        if (QFileInfo(clean).isDir())
            exclusions.folderPrefixes.append(clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/'));
        else
            exclusions.files.insert(clean);
    }
    for (const QString &file : std::as_const(exclusions.files))
        exclusions.fileNames.insert(file.mid(file.lastIndexOf(QLatin1Char('/')) + 1));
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

bool ScanExclusions::isFolderExcluded(const QString &folder) const
{
    if (folderPrefixes.isEmpty())
        return false;
    // A name holds no "/", so a path lies below an excluded folder exactly when its folder does.
    QString clean = standardized(folder);
    // Cleaning dropped the trailing slash; without it "/a/b" would not match its own prefix
    // "/a/b/".
    if (!clean.endsWith(QLatin1Char('/')))
        clean.append(QLatin1Char('/'));
    for (const QString &prefix : folderPrefixes)
        if (clean.startsWith(prefix))
            return true;
    return false;
}

bool ScanExclusions::isFileExcluded(const QString &folder, const QString &name) const
{
    // The name test comes first, so a path is built and cleaned only for a name that is on the
    // list.
    return fileNames.contains(name) && files.contains(standardized(folder + name));
}

} // namespace vellomar::core
