#pragma once

#include "utilities/UtilityModels.h"

#include <functional>
#include <optional>

// What every utility operation takes and gives. The operations are plain synchronous
// functions run on the engine's worker thread (UtilityEngine); tests call them directly.
namespace vellomar::utilities {

// Receives one progress value. The engine's sink returns only once the value is published
// on the receiving thread (or the receiver is gone), so a report is shown before later work.
using ProgressSink = std::function<void(const UtilityProgress &)>;

// Polled at each operation's checkpoints; true ends the operation as cancelled.
using CancelTest = std::function<bool()>;

// A result or the news that the run was cancelled (std::nullopt): cancellation is an
// outcome of its own, never an error and never a report.
template <typename T>
using Cancellable = std::optional<T>;

} // namespace vellomar::utilities
