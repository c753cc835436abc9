#pragma once

#include "utilities/UtilityModels.h"

#include <QString>

// What the orbit progress ring shows for one progress value: pure functions, so the ring's
// tables are tested without drawing.
namespace vellomar::utilities::orbit {

enum class ArcColor { dimAccent, accent, orange, secondary };

struct ArcStyle {
    double end = 0;           // 0 to 1 of the circle, from the top, clockwise
    ArcColor color = ArcColor::dimAccent;
    bool dashed = false;
    double outerOpacity = 0;  // of the outer orbit
    double innerOpacity = 0;  // of the inner orbit
    friend bool operator==(const ArcStyle &, const ArcStyle &) = default;
};

[[nodiscard]] ArcStyle arcStyle(const UtilityProgress &progress);
// What bytesFound carries: bytes for every tool but Stability, whose figure is its number of
// reports, to be shown as a plain number rather than as a byte count.
enum class Figure { bytes, count };
// The large figure in the centre: a byte count (or the count) or one word.
[[nodiscard]] QString valueText(const UtilityProgress &progress, bool needsFolderAccess,
                                Figure figure = Figure::bytes);
// The small word under it; may be empty.
[[nodiscard]] QString unitText(const UtilityProgress &progress, bool needsFolderAccess);
// The line under the ring: the message, or a word for the phase.
[[nodiscard]] QString statusText(const UtilityProgress &progress);
// The spoken value: status text, ", ", value text.
[[nodiscard]] QString accessibleValue(const UtilityProgress &progress, bool needsFolderAccess,
                                      Figure figure = Figure::bytes);

// Whether the orbits turn: only while scanning or cleaning.
[[nodiscard]] bool isActive(UtilityPhase phase);
// Whether the centre shows the check mark.
[[nodiscard]] bool showsCheckmark(UtilityPhase phase);
// Whether the path line is shown under the status.
[[nodiscard]] bool showsCurrentPath(const UtilityProgress &progress);

// The turning parts at `seconds` on the animation clock.
struct Motion {
    double pulse = 1;        // scale of the centre figure
    double outerDegrees = 0; // clockwise
    double innerDegrees = 20;
    friend bool operator==(const Motion &, const Motion &) = default;
};
[[nodiscard]] Motion motionAt(double seconds, bool active);

} // namespace vellomar::utilities::orbit
