#pragma once

#include "platform/Error.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Writing a JSON file is in platform/AtomicWrite.h.
namespace vellomar::platform {

// Reads a whole JSON file. A missing file is empty state (none); a file that exists but
// cannot be read or parsed is an error, so callers never mistake damage for emptiness.
// A failed open or read keeps its errno (EACCES stays a permission error).
// Readers accept escaped "\/" and integers up to 2^64 - 1 exactly.
// Steps asked of the fault seam: Open(path), Read(path).
[[nodiscard]] Result<std::optional<nlohmann::json>> readJsonFile(const QString &path);

} // namespace vellomar::platform
