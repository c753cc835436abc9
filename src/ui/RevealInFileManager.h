#pragma once

#include <QString>

namespace vellomar::ui {

// Shows a file or folder in the desktop's file manager: selected in its folder when it
// exists (org.freedesktop.FileManager1.ShowItems over D-Bus, else by opening the folder
// that holds it); its parent folder opened when only that exists. Returns whether the
// file manager was asked to show something; false when neither exists. Never runs a
// shell and never opens the file itself. Main thread.
bool revealInFileManager(const QString &path);

} // namespace vellomar::ui
