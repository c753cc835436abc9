#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>

// The conventions of every JSON file and blob the application writes.
namespace vellomar::platform {

// Seconds between 1 January 1970 and 1 January 2001, both UTC.
inline constexpr double kReferenceDateOffset = 978307200.0;

// Dates are seconds since 1 January 2001 as a double.
[[nodiscard]] double toReferenceSeconds(const QDateTime &date);
// A number too large for any date gives an invalid QDateTime, which readers treat as absent.
[[nodiscard]] QDateTime fromReferenceSeconds(double seconds);

// UUIDs are upper-case without braces.
[[nodiscard]] QString uuidString(const QUuid &uuid);
[[nodiscard]] std::optional<QUuid> parseUuid(const QString &text);

[[nodiscard]] inline std::string toStd(const QString &text) { return text.toStdString(); }
[[nodiscard]] inline QString fromStd(const std::string &text) { return QString::fromStdString(text); }

// Optional keys: absent and null both read as none.
[[nodiscard]] const nlohmann::json *optionalMember(const nlohmann::json &object, const char *key);

} // namespace vellomar::platform
