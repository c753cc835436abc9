/*
 * Splits slash-separated paths into their parts and puts such parts together again, by string work
 * alone that never touches the disk.
 */
#include "compress/FileNames.h"

namespace vellomar::compress {

FileNameParts splitFileName(const QString &path)
{
    FileNameParts parts;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "/x/a.jpg" gives "/x", "/a.jpg" keeps the root "/", and a bare "a.jpg" gives ".".
    parts.folder = slash > 0 ? path.left(slash) : (slash == 0 ? QStringLiteral("/") : QStringLiteral("."));
    parts.name = path.mid(slash + 1);
    const qsizetype dot = parts.name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 does not count: ".jpg" is all base, while "a.tar.gz" splits into "a.tar"
    // and "gz".
    if (dot > 0) {
        parts.base = parts.name.left(dot);
        parts.extension = parts.name.mid(dot + 1);
    } else {
        parts.base = parts.name;
    }
    return parts;
}

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString nameWithExtension(const QString &base, const QString &extension)
{
    if (extension.isEmpty())
        return base;
    return base + QLatin1Char('.') + extension;
}

} // namespace vellomar::compress
