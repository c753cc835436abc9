#include "previews/PlaybackTime.h"

#include <cmath>
#include <limits>

namespace vellomar::previews {

QString formatPlaybackTime(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("0:00");
    // llround of a value past the 64-bit range is undefined; hold it at the largest instead.
    constexpr double kLargest = 9.2e18;
    const qint64 rounded = seconds >= kLargest ? std::numeric_limits<qint64>::max() : std::llround(seconds);
    return QStringLiteral("%1:%2").arg(rounded / 60).arg(rounded % 60, 2, 10, QLatin1Char('0'));
}

} // namespace vellomar::previews
