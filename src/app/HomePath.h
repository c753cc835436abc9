#pragma once

#include <QString>

namespace vellomar::app {

// A path with the process's home folder written as "~" (the home itself is "~"); other
// paths unchanged. Stands in for the core's helper of the same job until the shell can
// call that one.
[[nodiscard]] QString abbreviateHomePath(const QString &path);

} // namespace vellomar::app
