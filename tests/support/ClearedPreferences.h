#pragma once

#include "platform/Preferences.h"

namespace vellomar::testing {

// Empties the application's preferences store, as a test starts from. What an earlier test
// asked of the preferences' worker is written first: a write landing after the clear would
// bring its key back, and until it lands every read of the key answers from it, so one test's
// values would reach the next.
inline void clearAppPreferences()
{
    platform::finishPreferenceWrites();
    const auto defaults = platform::openAppUserDefaults();
    defaults->clear();
    defaults->sync();
}

} // namespace vellomar::testing
