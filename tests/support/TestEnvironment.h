#pragma once

#include <QString>

namespace vellomar::testing {

// Points HOME and every XDG folder into a fresh temporary folder for this test process and
// selects the offscreen platform, so no test can touch a real home, Trash or setting.
// Call before the Q*Application is made.
void isolateTestEnvironment();

// The temporary folder that stands in for the home folder of this process.
[[nodiscard]] QString testHomeDirectory();

} // namespace vellomar::testing
