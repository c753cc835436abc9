#pragma once

#include <QString>

#include <functional>

namespace vellomar::ui {

// The one guard in front of every "Open" of the screens (Quarantine rows and panes, the
// compare panes): a file may reach them through a rule that filed a download, so a program
// must never start from a click.
//
// The file's content type decides first: a picture, video, audio or document opens, even
// with execute bits (every file on an exFAT, NTFS or FAT drive has them). A program,
// library, script, installer, package, AppImage or desktop launcher is refused, and so is a
// file with an execute bit whose type says nothing (raw bytes or plain text). Opening goes
// through the desktop's opener (xdg-open or the portal), never through a shell. Main thread.

// Why the file is refused, or empty when it may be opened. A missing file is not refused
// here; opening it simply does nothing. The refusal names the file by `shownName` when one
// is given (a quarantined file lies under a name the store made), else by its own name.
[[nodiscard]] QString refusalToOpen(const QString &path, const QString &shownName = {});

// Opens the file with its default application unless it is refused; returns the refusal.
QString openFileIfSafe(const QString &path, const QString &shownName = {});

// Replaces the desktop opener (tests count what would have opened); empty restores it.
void setFileOpenerForTesting(std::function<void(const QString &path)> opener);

} // namespace vellomar::ui
