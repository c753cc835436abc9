#pragma once

#include <QString>

namespace vellomar::previews {

// A playback position as "m:ss": whole seconds rounded half away from zero, minutes not
// padded and without an hour field (3725 s gives "62:05"). A negative or non-finite value
// gives "0:00"; values beyond what 64 bits of seconds hold show that largest count.
[[nodiscard]] QString formatPlaybackTime(double seconds);

} // namespace vellomar::previews
