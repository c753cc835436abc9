#pragma once

namespace vellomar::app {

// The whole application run: makes the QApplication (or, inside a test process, uses the
// one that exists, with `argv` standing in for its arguments), sets up the automation
// suite before anything reads a preference, builds VellomarApp, shows the window and runs
// the event loop. Returns the event loop's exit code. Main thread; one run at a time.
int runApplication(int &argc, char **argv);

} // namespace vellomar::app
