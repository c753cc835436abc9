#pragma once

#include <memory>

namespace vellomar::app {

class AppState;

// Builds the application's one AppState with its engines (the Quarantine store among them)
// and starts its start-up load. The entry point and end-to-end tests use this.
[[nodiscard]] std::unique_ptr<AppState> makeAppState();

} // namespace vellomar::app
