#pragma once

#include <functional>

namespace vellomar::platform {

// Asked between the steps of a long file operation (a walk's entries, a copy's chunks); true
// stops it. Called on the thread doing the work, so it must be thread-safe. Empty: never stops.
using StopTest = std::function<bool()>;

} // namespace vellomar::platform
