#pragma once

#include <QString>

#include <functional>

namespace vellomar::quarantine {

// Handing quarantined files to their default application.
//
// A quarantined file may be a download that the rules filed away, so a program must never
// start from a click here: executables (any execute permission bit, or a program, library,
// script or installer by content type) and desktop launchers are refused. Opening goes
// through the desktop's opener (xdg-open or the portal), never through a shell. Main thread.

// Why the file is refused, or empty when it may be opened. A missing file is not refused
// here; opening it simply does nothing.
[[nodiscard]] QString refusalToOpen(const QString &path);

// Opens the file with its default application unless it is refused; returns the refusal.
QString openStoredFile(const QString &path);

// Replaces the desktop opener (tests count what would have opened); empty restores it.
void setFileOpenerForTesting(std::function<void(const QString &path)> opener);

} // namespace vellomar::quarantine
