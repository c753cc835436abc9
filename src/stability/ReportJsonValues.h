#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

// Lenient readers of the values in a JSON crash report, where a field may be a string in one
// report and a number in another. A key that is missing or of the wrong kind counts as
// missing. Pure.
namespace vellomar::stability::ReportJsonValues {

// The text trimmed and parsed as JSON; only an object counts. None for anything else.
[[nodiscard]] std::optional<nlohmann::json> jsonObjectFromText(const QString &text);

// A string as itself, a number as its decimal text, a boolean as 1 or 0; else none.
[[nodiscard]] std::optional<QString> stringValue(const nlohmann::json &value);
// An integer as itself, another number truncated, a boolean as 1 or 0, a decimal string with
// an optional sign; none when it does not fit 64 bits or is anything else.
[[nodiscard]] std::optional<int64_t> intValue(const nlohmann::json &value);

// The same, for a member of an object (none when `object` is no object or lacks the key).
[[nodiscard]] std::optional<QString> stringMember(const nlohmann::json &object, const char *key);
[[nodiscard]] std::optional<int64_t> intMember(const nlohmann::json &object, const char *key);
// A member that is a JSON string, and only then.
[[nodiscard]] std::optional<QString> textMember(const nlohmann::json &object, const char *key);
// A member that is an object / an array whose every element is an object.
[[nodiscard]] const nlohmann::json *objectMember(const nlohmann::json &object, const char *key);
[[nodiscard]] const nlohmann::json *objectArrayMember(const nlohmann::json &object, const char *key);

} // namespace vellomar::stability::ReportJsonValues
