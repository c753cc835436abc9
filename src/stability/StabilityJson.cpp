/*
 * Converts events and preferences to compact JSON and back. Encoding writes optional values only
 * when they are set. Decoding goes through platform::parseJson, then fetches each value with
 * member() and checks its type and range in wholeNumber() or anyNumber() before it is narrowed or
 * stored. A record is taken whole or not at all: one bad value makes the result empty, so callers
 * never see a half-filled event. The functions share no state and can be called in any order.
 */
#include "stability/StabilityJson.h"

#include "platform/JsonFile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

namespace vellomar::stability::StabilityJson {
namespace {

using nlohmann::json;

// Beyond this a "ts" is no date anyone wrote (about year 33,000).
constexpr double kLargestTimestamp = 1e12;

// nlohmann::json holds its strings as UTF-8, so text crosses between QString and JSON through this
// function and fromUtf8().
std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// A member that is missing or null counts as absent.
const json *member(const json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    // Points into the parsed document, so it is valid only while that document lives unchanged.
    return &*found;
}

// Whole numbers only, in range: 5 and 5.0 read as 5; 5.5, 2^63 and text do not.
std::optional<int64_t> wholeNumber(const json &value)
{
    // The library counts unsigned values as integers too, and its parser stores 5 as unsigned and
    // -5 as signed; unsigned ones are left to the next branch, which checks their upper limit.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        const uint64_t unsignedValue = value.get<uint64_t>();
        // 9223372036854775807 still fits; one more would turn negative in the cast.
        if (unsignedValue > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return static_cast<int64_t>(unsignedValue);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(number) || std::trunc(number) != number || number >= 9223372036854775808.0
            || number < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<int64_t>(number);
    }
    return std::nullopt;
}

// Takes whole and fractional numbers alike, so a share written as 3 reads the same as 3.0;
// infinities and NaN are refused.
std::optional<double> anyNumber(const json &value)
{
    if (!value.is_number())
        return std::nullopt;
    const double number = value.get<double>();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

// A braced list of pairs that each begin with a string becomes a JSON object, not an array.
json encodeSnapshot(const StabilityProcessSnapshot &snapshot)
{
    json object = {{"pid", snapshot.pid},
                   {"name", utf8(snapshot.name)},
                   {"cpuPercent", snapshot.cpuPercent},
                   {"residentBytes", snapshot.residentBytes}};
    if (snapshot.bundleID)
        object["bundleID"] = utf8(*snapshot.bundleID);
    return object;
}

// Four members are required and bundleID may be absent, but a bundleID that is present and not
// text refuses the snapshot.
std::optional<StabilityProcessSnapshot> decodeSnapshot(const json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const json *pid = member(object, "pid");
    const json *name = member(object, "name");
    const json *cpu = member(object, "cpuPercent");
    const json *resident = member(object, "residentBytes");
    if (!pid || !name || !cpu || !resident || !name->is_string())
        return std::nullopt;
    const auto pidValue = wholeNumber(*pid);
    const auto cpuValue = anyNumber(*cpu);
    const auto residentValue = wholeNumber(*resident);
    // The range is checked before the cast to 32 bits: 2147483648 would otherwise come out as a
    // different, negative pid.
    if (!pidValue || *pidValue < std::numeric_limits<int32_t>::min() || *pidValue > std::numeric_limits<int32_t>::max()
        || !cpuValue || !residentValue)
        return std::nullopt;
    StabilityProcessSnapshot snapshot;
    snapshot.pid = static_cast<int32_t>(*pidValue);
    snapshot.name = fromUtf8(name->get<std::string>());
    snapshot.cpuPercent = *cpuValue;
    snapshot.residentBytes = *residentValue;
    if (const json *bundle = member(object, "bundleID")) {
        if (!bundle->is_string())
            return std::nullopt;
        snapshot.bundleID = fromUtf8(bundle->get<std::string>());
    }
    return snapshot;
}

// Present-but-wrong optional members fail the whole record, as a strict decoder would.
bool decodeSnapshots(const json &object, const char *key, std::optional<QList<StabilityProcessSnapshot>> &out)
{
    const json *list = member(object, key);
    // Absent is a success that leaves `out` unset, while an empty array sets it to an empty list,
    // so the two stay distinct.
    if (!list)
        return true;
    if (!list->is_array())
        return false;
    QList<StabilityProcessSnapshot> snapshots;
    for (const json &entry : *list) {
        auto snapshot = decodeSnapshot(entry);
        if (!snapshot)
            return false;
        snapshots.append(std::move(*snapshot));
    }
    // Set only after the last entry has decoded, so a failure halfway leaves `out` as it was.
    out = std::move(snapshots);
    return true;
}

// The return value says whether the record may go on, not whether a value was found: absent gives
// true with `out` untouched, 5 gives true with 5, and 5.5 gives false.
bool decodeWhole(const json &object, const char *key, std::optional<int64_t> &out)
{
    const json *value = member(object, key);
    if (!value)
        return true;
    out = wholeNumber(*value);
    return out.has_value();
}

} // namespace

std::optional<QByteArray> encodeEvent(const StabilityEvent &event)
{
    // Milliseconds become fractional seconds: 1500 ms is written as 1.5.
    json object = {{"ts", static_cast<double>(event.ts.toMSecsSinceEpoch()) / 1000.0},
                   {"kind", utf8(rawValue(event.kind))}};
    if (event.freeBytes)
        object["freeBytes"] = *event.freeBytes;
    if (event.physicalBytes)
        object["physicalBytes"] = *event.physicalBytes;
    if (event.thermalRaw)
        object["thermalRaw"] = *event.thermalRaw;
    for (const auto &[key, list] : {std::pair{"topCPU", &event.topCPU}, std::pair{"topRAM", &event.topRAM}}) {
        // Tests whether the list is set, not whether it has entries; an empty list is written as
        // [].
        if (!*list)
            continue;
        json array = json::array();
        for (const StabilityProcessSnapshot &snapshot : **list)
            array.push_back(encodeSnapshot(snapshot));
        object[key] = std::move(array);
    }
    if (event.note)
        object["note"] = utf8(*event.note);
    // dump() throws when a string is not valid UTF-8; the caller then gets no line instead of an
    // exception.
    try {
        const std::string text = object.dump();
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const json::exception &) {
        return std::nullopt;
    }
}

std::optional<StabilityEvent> decodeEvent(const QByteArray &line)
{
    // The parser refuses bytes that are not UTF-8, so one damaged line fails alone.
    const auto parsed = platform::parseJson(line, QStringLiteral("A line of the stability history"));
    if (!parsed.ok() || !parsed.value().is_object())
        return std::nullopt;
    const json &object = parsed.value();
    try {
        const json *ts = member(object, "ts");
        const json *kind = member(object, "kind");
        if (!ts || !kind || !kind->is_string())
            return std::nullopt;
        const auto seconds = anyNumber(*ts);
        const auto kindValue = sampleKindFromRaw(fromUtf8(kind->get<std::string>()));
        // The limit also keeps the conversion below in range: 1e12 s is 1e15 ms, well inside 64
        // bits. A kind that sampleKindFromRaw does not know refuses the line.
        if (!seconds || std::fabs(*seconds) > kLargestTimestamp || !kindValue)
            return std::nullopt;
        StabilityEvent event;
        // Rounds to the nearest millisecond, because a decimal such as 1.234 has no exact double
        // and cutting off the fraction could lose a millisecond.
        event.ts = QDateTime::fromMSecsSinceEpoch(std::llround(*seconds * 1000.0), Qt::UTC);
        event.kind = *kindValue;
        if (!decodeWhole(object, "freeBytes", event.freeBytes) || !decodeWhole(object, "physicalBytes", event.physicalBytes))
            return std::nullopt;
        // Read as 64 bits first and narrowed to int only once the range is known to fit.
        std::optional<int64_t> thermal;
        if (!decodeWhole(object, "thermalRaw", thermal))
            return std::nullopt;
        if (thermal) {
            if (*thermal < std::numeric_limits<int>::min() || *thermal > std::numeric_limits<int>::max())
                return std::nullopt;
            event.thermalRaw = static_cast<int>(*thermal);
        }
        if (!decodeSnapshots(object, "topCPU", event.topCPU) || !decodeSnapshots(object, "topRAM", event.topRAM))
            return std::nullopt;
        if (const json *note = member(object, "note")) {
            if (!note->is_string())
                return std::nullopt;
            event.note = fromUtf8(note->get<std::string>());
        }
        return event;
    } catch (const json::exception &) {
        return std::nullopt;
    }
}

// Writes all three keys each time, since decodePrefs() refuses an object that lacks one.
QByteArray encodePrefs(const StabilityPrefs &prefs)
{
    const json object = {{"monitoringEnabled", prefs.monitoringEnabled},
                         {"paused", prefs.paused},
                         {"wantsLoginRelaunch", prefs.wantsLoginRelaunch}};
    const std::string text = object.dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<StabilityPrefs> decodePrefs(const QByteArray &bytes)
{
    const auto parsed = platform::parseJson(bytes, QStringLiteral("The stability monitor’s settings"));
    if (!parsed.ok() || !parsed.value().is_object())
        return std::nullopt;
    const json &object = parsed.value();
    const json *enabled = member(object, "monitoringEnabled");
    const json *paused = member(object, "paused");
    const json *relaunch = member(object, "wantsLoginRelaunch");
    // Only true and false count: 1, "true" or null in one key refuses the whole object.
    if (!enabled || !paused || !relaunch || !enabled->is_boolean() || !paused->is_boolean() || !relaunch->is_boolean())
        return std::nullopt;
    // Filled by position, so the order here has to follow the order of the fields in
    // StabilityPrefs.
    return StabilityPrefs{enabled->get<bool>(), paused->get<bool>(), relaunch->get<bool>()};
}

} // namespace vellomar::stability::StabilityJson
