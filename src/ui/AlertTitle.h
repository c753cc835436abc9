#pragma once

class QMessageBox;

namespace vellomar::ui {

// Widens an alert, when it needs it, so the window manager can draw its whole title: a message
// box sizes itself to its text and buttons only, and a title longer than that is cut in the
// middle ("Delete ori… manently?"). Call once the title is set, before the box is shown.
void keepTitleWhole(QMessageBox &box);

// The width a window needs for the window manager to draw `box`'s title uncut.
[[nodiscard]] int titleWidthNeeded(const QMessageBox &box);

} // namespace vellomar::ui
