#include "platform/ByteCountText.h"

#include <QLocale>

#include <array>
#include <cmath>

namespace vellomar::platform {

QString formatByteCount(int64_t bytes)
{
    // Widened before negating, so the smallest 64-bit value keeps its magnitude.
    const double magnitude = std::fabs(static_cast<double>(bytes));
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    if (magnitude < 1000.0)
        return sign + (magnitude == 1.0 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(std::llabs(bytes)));

    static constexpr std::array<const char *, 6> kUnits = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = magnitude / 1000.0;
    std::size_t unit = 0;
    // The unit is chosen after rounding, so 999,999 bytes read "1.0 MB" rather than "1000.0 kB".
    while (unit + 1 < kUnits.size() && std::round(value * 10.0) / 10.0 >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    return sign + QLocale().toString(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

} // namespace vellomar::platform
