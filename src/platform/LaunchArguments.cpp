/*
 * Answers with the process's own arguments unless a replacement list is set, which the mutex
 * guards.
 */
#include "platform/LaunchArguments.h"

#include <QCoreApplication>
#include <QMutex>

#include <optional>

namespace vellomar::platform {
namespace {
QMutex s_mutex;
std::optional<QStringList> s_override;
} // namespace

QStringList launchArguments()
{
    {
        QMutexLocker lock(&s_mutex);
        // An empty replacement list still counts as set, so the real arguments stay hidden until
        // the override is cleared.
        if (s_override)
            return *s_override;
    }
    return QCoreApplication::arguments();
}

bool hasLaunchArgument(const QString &argument)
{
    return launchArguments().contains(argument);
}

void setLaunchArgumentsForTesting(const QStringList &arguments)
{
    QMutexLocker lock(&s_mutex);
    s_override = arguments;
}

void clearLaunchArgumentsOverride()
{
    QMutexLocker lock(&s_mutex);
    s_override.reset();
}

} // namespace vellomar::platform
