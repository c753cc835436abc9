#pragma once

#include "stability/StabilityEvent.h"
#include "stability/StabilityPrefs.h"

#include <QByteArray>

#include <optional>

// The file formats of the stability history: one compact JSON object per event, dates as
// seconds since 1970, absent optionals left out (never null). Decoding ignores unknown keys,
// reads null as absent and refuses a record whose required members are missing or of the
// wrong kind. Pure; never throws.
namespace vellomar::stability::StabilityJson {

// The compact object of one event, without a line feed; none when it cannot be encoded.
[[nodiscard]] std::optional<QByteArray> encodeEvent(const StabilityEvent &event);
[[nodiscard]] std::optional<StabilityEvent> decodeEvent(const QByteArray &line);

[[nodiscard]] QByteArray encodePrefs(const StabilityPrefs &prefs);
// None unless all three keys hold booleans.
[[nodiscard]] std::optional<StabilityPrefs> decodePrefs(const QByteArray &bytes);

} // namespace vellomar::stability::StabilityJson
