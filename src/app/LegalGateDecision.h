#pragma once

namespace vellomar::app {

// Decides once per launch whether the window opens on the legal gate, from the stored
// acceptance and the launch arguments, and applies the argument's side effects first:
// under "--uitesting" the Quarantine screen's layout is reset and the acceptance is
// recorded ("--uitesting-accepted-legal") or cleared; "--force-legal-gate" clears it and
// shows the gate in any run. Returns true when the acceptance is current (no gate).
// Main thread; run it before the central state is made.
[[nodiscard]] bool decideHasAcceptedLegal();

} // namespace vellomar::app
