#pragma once

#include <QString>
#include <QStringList>

namespace vellomar::platform {

// The process's launch arguments. Tests replace them to drive the "--uitesting" family
// without starting a new process.
[[nodiscard]] QStringList launchArguments();
[[nodiscard]] bool hasLaunchArgument(const QString &argument);
void setLaunchArgumentsForTesting(const QStringList &arguments);
void clearLaunchArgumentsOverride();

} // namespace vellomar::platform
