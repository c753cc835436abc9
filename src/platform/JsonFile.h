#pragma once

#include "platform/Error.h"

#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Writing a JSON file is in platform/AtomicWrite.h.
namespace vellomar::platform {

// The deepest nesting of arrays and objects the application reads. Its own files and
// preferences nest a few levels; copying, comparing or writing a value recurses once per
// level, so a damaged text nested many thousand levels deep would end the process.
inline constexpr int kJsonDepthLimit = 256;

// Every JSON text the application reads goes through here. The error (EINVAL) says whether
// the text is not JSON or nests deeper than kJsonDepthLimit; reading stops at the first level
// past the limit, before anything there is built, and the log names the text by `what` (a
// path, a preference).
[[nodiscard]] Result<nlohmann::json> parseJson(QByteArrayView text, const QString &what);

// Reads a whole JSON file. A missing file is empty state (none); a file that exists but
// cannot be read or parsed is an error, so callers never mistake damage for emptiness.
// A failed open or read keeps its errno (EACCES stays a permission error).
// Readers accept escaped "\/" and integers up to 2^64 - 1 exactly; the file is parsed by
// parseJson.
// Steps asked of the fault seam: Open(path), Read(path).
[[nodiscard]] Result<std::optional<nlohmann::json>> readJsonFile(const QString &path);
// readJsonFile() for a file whose value must be of one type (a list the application keeps is
// an array): a value of another type is damage as a text that is not JSON is (EINVAL, "… holds
// a JSON object, not the array it should hold"), so its reader logs it and reads past it the
// same way.
[[nodiscard]] Result<std::optional<nlohmann::json>> readJsonFile(const QString &path, nlohmann::json::value_t expected);

} // namespace vellomar::platform
