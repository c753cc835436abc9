#pragma once

#include <QString>

#include <optional>

namespace vellomar::platform {

// What an automated run ("--uitesting") changes for the engines: no access panels, a fixture
// home in place of the user's, a fixture folder to seed from. Engines ask this object and
// never read launch flags themselves, so the automation layer decides in one place.
struct AutomationPolicy {
    // True for an automated run.
    bool automatedRun = false;
    // VELLOMAR_UI_FIXTURE_ROOT when set and not empty (the folder seeds copy from).
    QString fixtureRoot;
};

// The policy in force. The automation layer installs it at start-up; until then (and in
// unit tests that drive the launch arguments directly) it follows the launch arguments and
// the environment, read at each call.
[[nodiscard]] AutomationPolicy automationPolicy();
[[nodiscard]] inline bool isAutomatedRun() { return automationPolicy().automatedRun; }

// Installs `policy` for the rest of the process; std::nullopt returns to following the
// launch arguments. Thread-safe.
void installAutomationPolicy(std::optional<AutomationPolicy> policy);

// The policy that the given launch arguments and environment describe.
[[nodiscard]] AutomationPolicy automationPolicyFromLaunch();

} // namespace vellomar::platform
