#pragma once

#include "core/MediaKind.h"

#include <QString>

namespace vellomar::ui {

// How a kind is named and drawn on the group cards, the thumbnails and the Library's
// "By type" rows: "Photos" with "photo", "Videos" with "film", and so on.
[[nodiscard]] QString kindTitle(core::MediaKind kind);
// The symbol name (as the icon table knows it) of a kind.
[[nodiscard]] QString kindSymbol(core::MediaKind kind);

} // namespace vellomar::ui
