#pragma once

#include "core/MediaKind.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace vellomar::core {

// Which kinds a scan includes.
struct ScanScope {
    bool photos = true;
    bool videos = true;
    bool audio = true;
    bool documents = false;
    bool code = false;
    bool allFiles = false;

    [[nodiscard]] bool includes(MediaKind kind) const;

    // {"photos":…,"videos":…,"audio":…,"documents":…,"code":…,"allFiles":…}
    [[nodiscard]] nlohmann::json toJson() const;
    // Strict: all six keys must be present and Boolean, else none.
    [[nodiscard]] static std::optional<ScanScope> fromJson(const nlohmann::json &json);

    friend bool operator==(const ScanScope &, const ScanScope &) = default;
};

// How many files a scan hashes at once.
enum class ScanSpeed { efficient, balanced, fast };

[[nodiscard]] QString rawValue(ScanSpeed speed);
[[nodiscard]] std::optional<ScanSpeed> scanSpeedFromRawValue(const QString &text);

// Width of the hashing window for `speed` on a machine with `processorCount` active
// processors (MediaScanner.hashingWidth).
[[nodiscard]] int hashingWidth(ScanSpeed speed, int processorCount);
// The same for this machine.
[[nodiscard]] int hashingWidth(ScanSpeed speed);

} // namespace vellomar::core
