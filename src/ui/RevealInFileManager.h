#pragma once

#include "platform/Error.h"

#include <QString>

namespace vellomar::ui {

// Shows a file or folder in the desktop's file manager: selected in its folder when it
// exists (org.freedesktop.FileManager1.ShowItems over D-Bus, else by opening the folder
// that holds it); its parent folder opened when only that exists. Fails, saying why, when
// neither exists or no file manager could be asked. Never runs a shell and never opens the
// file itself. Main thread.
[[nodiscard]] platform::Status revealInFileManager(const QString &path);

} // namespace vellomar::ui
