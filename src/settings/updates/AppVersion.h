#pragma once

#include <QString>

namespace vellomar::settings {

// The running build's version: `shortVersion` is the marketing version (the project version,
// as in "1.2.1") and `build` the build number compiled in; each "0" when empty.
struct AppVersion {
    QString shortVersion;
    QString build;
};

[[nodiscard]] AppVersion appVersion();

// "Vellomar <short> (<build>) · Direct".
[[nodiscard]] QString versionLine(const AppVersion &version);

} // namespace vellomar::settings
