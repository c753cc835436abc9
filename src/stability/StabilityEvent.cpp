/*
 * Maps sample kinds to their stored names and back, both through one table, so the two directions
 * cannot drift apart.
 */
#include "stability/StabilityEvent.h"

#include <array>
#include <utility>

namespace vellomar::stability {
namespace {

// A new kind needs a row here and a larger array size, else it has no name and cannot be read
// back.
constexpr std::array<std::pair<StabilitySampleKind, const char *>, 6> kRawValues{{
    {StabilitySampleKind::sample, "sample"},
    {StabilitySampleKind::sleep, "sleep"},
    {StabilitySampleKind::wake, "wake"},
    {StabilitySampleKind::start, "start"},
    {StabilitySampleKind::stop, "stop"},
    {StabilitySampleKind::gap, "gap"},
}};

} // namespace

QString rawValue(StabilitySampleKind kind)
{
    for (const auto &[value, raw] : kRawValues) {
        if (value == kind)
            return QString::fromLatin1(raw);
    }
    return {};
}

std::optional<StabilitySampleKind> sampleKindFromRaw(const QString &raw)
{
    for (const auto &[value, text] : kRawValues) {
        // Compared exactly, so "Sample" or " sample" is not recognised and gives none.
        if (raw == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

} // namespace vellomar::stability
