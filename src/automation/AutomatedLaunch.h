#pragma once

#include "state/AppState.h"
#include "core/quarantine/QuarantineStore.h"
#include "filerules/FileRulesController.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace vellomar::automation {

// What this run's launch arguments change in the engines and the state: the file rules
// watch only when an automated run asks for it, a bulk run's final progress is not held
// under "--uitesting-fast", automatic clean-up is off under "--uitesting-no-auto-clean", the
// section of "--uitesting-goto", and the fixture seeds run before the state loads. Read once,
// on the main thread, when the application (or a test) makes its state.
[[nodiscard]] filerules::FileRulesController::Options fileRulesOptions();
// `bulkSettleNanoseconds`: none gives 0.6 s, or 0 under "--uitesting-fast".
[[nodiscard]] app::AppStateOptions appStateOptions(std::optional<uint64_t> bulkSettleNanoseconds = std::nullopt);

// A state with the engines the application makes, over `store` (none: the application's own
// store), with this run's options. For tests and benchmarks; the application makes its
// engines itself.
[[nodiscard]] std::unique_ptr<app::AppState> makeAppState(std::unique_ptr<core::QuarantineStore> store = nullptr,
                                                          std::optional<uint64_t> bulkSettleNanoseconds = std::nullopt);

} // namespace vellomar::automation
