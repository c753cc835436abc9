#pragma once

#include "state/AppSection.h"

#include <QString>

namespace vellomar::app {

// How each section appears in the sidebar.
enum class SidebarGroup { browse, maintain, trailing };

[[nodiscard]] QString title(AppSection section);
// The symbol name (see SymbolIcons).
[[nodiscard]] QString symbolName(AppSection section);
[[nodiscard]] SidebarGroup sidebarGroup(AppSection section);
// "Browse", "Maintain", or empty for the last group, which has no header.
[[nodiscard]] QString groupHeader(SidebarGroup group);
// "nav-" followed by the section's raw value.
[[nodiscard]] QString navigationIdentifier(AppSection section);

} // namespace vellomar::app
