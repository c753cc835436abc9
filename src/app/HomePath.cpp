#include "app/HomePath.h"

#include "platform/AppPaths.h"

#include <QDir>

namespace vellomar::app {

QString abbreviateHomePath(const QString &path)
{
    const QString home = QDir::cleanPath(platform::userHomeDirectory());
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // Only whole folder names match: /home/ann must not shorten /home/anna.
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

} // namespace vellomar::app
