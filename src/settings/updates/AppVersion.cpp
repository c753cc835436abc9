/*
 * Combines the application version set at run time with the build number compiled in, and formats
 * both for display.
 */
#include "settings/updates/AppVersion.h"

#include <QCoreApplication>

namespace vellomar::settings {

AppVersion appVersion()
{
    const QString shortVersion = QCoreApplication::applicationVersion();
    // The macro must expand to a string literal, because QStringLiteral accepts nothing else.
    const QString build = QStringLiteral(VELLOMAR_BUILD_NUMBER);
    return {shortVersion.isEmpty() ? QStringLiteral("0") : shortVersion,
            build.isEmpty() ? QStringLiteral("0") : build};
}

QString versionLine(const AppVersion &version)
{
    return QStringLiteral("Vellomar %1 (%2) · Direct").arg(version.shortVersion, version.build);
}

} // namespace vellomar::settings
