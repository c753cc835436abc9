#pragma once

#include <functional>

namespace vellomar::testing {

// Delivers this thread's posted events one pass at a time until `condition` holds, and
// returns whether it did within `timeoutMs`. A pass never delivers what was posted during
// it, so a test can stop right after one awaited handoff ran, with the next still queued
// (QTest::qWaitFor goes on delivering while events keep coming).
[[nodiscard]] bool deliverPostedEventsUntil(const std::function<bool()> &condition, int timeoutMs = 30000);

} // namespace vellomar::testing
