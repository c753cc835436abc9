/*
 * Maps each application section to the fixed strings and the sidebar group that navigation shows
 * for it. The functions are plain lookups without shared state, so they can be called in any
 * order. The switches list their enumerators without a default, so a compiler that warns about
 * unhandled enumerators points to the tables that need a new entry; the return after each switch
 * covers values outside the list.
 */
#include "app/AppSectionPresentation.h"

namespace vellomar::app {

QString title(AppSection section)
{
    switch (section) {
    case AppSection::library: return QStringLiteral("Library");
    case AppSection::exact: return QStringLiteral("Exact");
    case AppSection::review: return QStringLiteral("Review");
    case AppSection::quarantine: return QStringLiteral("Quarantine");
    case AppSection::compress: return QStringLiteral("Compress");
    case AppSection::file: return QStringLiteral("File");
    case AppSection::utilities: return QStringLiteral("Utilities");
    case AppSection::settings: return QStringLiteral("Settings");
    }
    return {};
}

QString symbolName(AppSection section)
{
    switch (section) {
    case AppSection::library: return QStringLiteral("square.stack.3d.up");
    case AppSection::exact: return QStringLiteral("checkmark.seal.fill");
    case AppSection::review: return QStringLiteral("eye");
    case AppSection::quarantine: return QStringLiteral("archivebox");
    case AppSection::compress: return QStringLiteral("arrow.down.right.and.arrow.up.left");
    case AppSection::file: return QStringLiteral("folder.badge.gearshape");
    case AppSection::utilities: return QStringLiteral("wrench.and.screwdriver");
    case AppSection::settings: return QStringLiteral("gearshape");
    }
    return {};
}

SidebarGroup sidebarGroup(AppSection section)
{
    switch (section) {
    case AppSection::library:
    case AppSection::exact:
    case AppSection::review:
    case AppSection::quarantine: return SidebarGroup::browse;
    case AppSection::compress:
    case AppSection::file:
    case AppSection::utilities: return SidebarGroup::maintain;
    case AppSection::settings: return SidebarGroup::trailing;
    }
    // A value outside the cases lands in the group without a header, so it never appears under a
    // wrong heading.
    return SidebarGroup::trailing;
}

QString groupHeader(SidebarGroup group)
{
    switch (group) {
    case SidebarGroup::browse: return QStringLiteral("Browse");
    case SidebarGroup::maintain: return QStringLiteral("Maintain");
    case SidebarGroup::trailing: return {};
    }
    return {};
}

QString navigationIdentifier(AppSection section)
{
    // Built from the raw value, not the title, so rewording a title leaves the identifier
    // unchanged.
    return QStringLiteral("nav-") + rawValue(section);
}

} // namespace vellomar::app
