#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vellomar::automation {

// Readers of the value-carrying launch arguments and environment variables of automated
// runs. Each call reads the process's arguments (platform::launchArguments) and
// environment anew and keeps nothing. An argument "<prefix><value>" with an empty value
// counts as absent and the next argument with the same prefix is tried. Main thread only,
// like everything that reads the launch arguments. Never fails: an unusable value is none.

// VELLOMAR_UI_FIXTURE_ROOT as a folder path; none when absent or empty.
[[nodiscard]] std::optional<QString> uiTestFixtureRoot();

// "--uitesting-capture-name=": the text after the argument's last "=".
[[nodiscard]] std::optional<QString> uiTestCaptureName();

// "--uitesting-screenshot-dir=": the text after the first "=" (a folder may contain "="),
// else VELLOMAR_SCREENSHOT_DIR when set and not empty.
[[nodiscard]] std::optional<QString> uiTestScreenshotDirectory();

// "--uitesting-goto=": meant to be the raw value of a sidebar section; not checked here.
[[nodiscard]] std::optional<QString> uiTestGotoSection();

// "--uitesting-seed-quarantine-count=": the first value that is a decimal integer
// (optional "+" or "-", then digits, within 64 bits) greater than 0.
[[nodiscard]] std::optional<int64_t> uiTestSeedQuarantineCount();

} // namespace vellomar::automation
