#pragma once

namespace vellomar::stability {

// The monitor's saved state, the whole of "prefs.json". All three keys are required.
struct StabilityPrefs {
    bool monitoringEnabled = false; // resume at the next launch
    bool paused = false;
    bool wantsLoginRelaunch = false; // written for the record; nothing acts on it

    friend bool operator==(const StabilityPrefs &, const StabilityPrefs &) = default;
};

} // namespace vellomar::stability
