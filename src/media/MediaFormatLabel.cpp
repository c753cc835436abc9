#include "media/MediaFormatLabel.h"

#include <QStringList>

namespace vellomar::media {

std::optional<QString> mediaFormatLabel(const QString &path, const std::optional<QString> &contentType)
{
    // The extension is what follows the last dot of the last path component; a name that is
    // only a leading dot (".profile") has none.
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? name.mid(dot + 1).toUpper() : QString();
    if (!extension.isEmpty())
        return extension == QLatin1String("JPG") ? QStringLiteral("JPEG") : extension;
    if (contentType) {
        const QStringList pieces = contentType->split(QLatin1Char('.'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            return pieces.last().toUpper();
    }
    return std::nullopt;
}

} // namespace vellomar::media
