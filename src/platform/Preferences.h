#pragma once

#include <QSettings>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace vellomar::platform {

// The preferences store: $XDG_CONFIG_HOME/Vellomar/<suite>.conf when VELLOMAR_TEST_SUITE
// names a valid suite, else $XDG_CONFIG_HOME/Vellomar/Vellomar.conf. Each call opens a new
// QSettings on that file; QSettings objects on one file share their data within the
// process, so a fresh object per thread is safe.
[[nodiscard]] std::unique_ptr<QSettings> openAppUserDefaults();

// The standard store, whatever the suite.
[[nodiscard]] std::unique_ptr<QSettings> openStandardUserDefaults();

// JSON values kept as byte arrays under one key (a map keyed by paths stays one value,
// since "/" in a QSettings key would split groups).
[[nodiscard]] std::optional<nlohmann::json> readJsonPreference(const QSettings &settings, const QString &key);
// Writes nothing and returns false when the value cannot be encoded (a string that is not
// UTF-8), so a stored value is never replaced by a broken one.
bool writeJsonPreference(QSettings &settings, const QString &key, const nlohmann::json &value);

} // namespace vellomar::platform
