/*
 * Reads loosely typed values out of parsed JSON and reports whatever does not fit as missing
 * instead of failing. The member functions share one lookup, `member`, and then either convert the
 * value found or check its kind. Converted values are returned as copies, but the object and array
 * readers return pointers into the caller's JSON. Those pointers hold only while that JSON lives
 * and is not changed.
 */
#include "stability/ReportJsonValues.h"

#include "platform/JsonFile.h"

#include <cmath>
#include <limits>

namespace vellomar::stability::ReportJsonValues {
namespace {

using nlohmann::json;

// Null stands for both "not an object" and "no such key", so callers need a single check.
const json *member(const json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

std::optional<json> jsonObjectFromText(const QString &text)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    // Malformed text and valid JSON of another kind, such as an array, give the same empty result.
    auto parsed = platform::parseJson(bytes, QStringLiteral("A diagnostic report"));
    if (!parsed.ok() || !parsed.value().is_object())
        return std::nullopt;
    return std::move(parsed).value();
}

std::optional<QString> stringValue(const json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
    // Must come before the integer test, which is also true for unsigned numbers: read as signed,
    // a value above 9223372036854775807 would turn negative.
    if (value.is_number_unsigned())
        return QString::number(value.get<uint64_t>());
    if (value.is_number_integer())
        return QString::number(value.get<int64_t>());
    // 17 significant digits are enough to restore the same double, at the price of long texts: 0.1
    // becomes "0.10000000000000001".
    if (value.is_number_float())
        return QString::number(value.get<double>(), 'g', 17);
    return std::nullopt;
}

std::optional<int64_t> intValue(const json &value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        // Checked before the cast, as 9223372036854775808 would otherwise wrap to a negative
        // number.
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return static_cast<int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    if (value.is_number_float()) {
        // A number the parser could only keep as a double (beyond 64 bits) counts as missing.
        const double number = std::trunc(value.get<double>());
        // The bounds are 2^63 and -2^63, both exact as doubles. The upper one is excluded because
        // the largest int64_t is one less; the lower one is itself a valid value. Truncation goes
        // toward zero, so -2.7 gives -2.
        if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<int64_t>(number);
    }
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        bool ok = false;
        // toLongLong accepts surrounding spaces; a decimal integer does not have them.
        if (text.isEmpty() || text.trimmed() != text)
            return std::nullopt;
        const qlonglong number = text.toLongLong(&ok, 10);
        // `ok` is false for overflow as well as for stray characters, so "12a" and a number of 30
        // digits both count as missing.
        return ok ? std::optional<int64_t>(number) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> stringMember(const json &object, const char *key)
{
    const json *value = member(object, key);
    return value ? stringValue(*value) : std::nullopt;
}

std::optional<int64_t> intMember(const json &object, const char *key)
{
    const json *value = member(object, key);
    return value ? intValue(*value) : std::nullopt;
}

std::optional<QString> textMember(const json &object, const char *key)
{
    const json *value = member(object, key);
    // Stricter than `stringMember`: a number 5 stored under the key gives none here, not "5".
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

const json *objectMember(const json &object, const char *key)
{
    const json *value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

const json *objectArrayMember(const json &object, const char *key)
{
    const json *value = member(object, key);
    if (!value || !value->is_array())
        return nullptr;
    // One element of another kind rejects the whole array, so callers may treat each element as an
    // object without checking. An empty array passes and is returned, not null.
    for (const json &element : *value) {
        if (!element.is_object())
            return nullptr;
    }
    return value;
}

} // namespace vellomar::stability::ReportJsonValues
