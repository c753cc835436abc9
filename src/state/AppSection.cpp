/*
 * Turns each section into a fixed string and back, with one switch serving both directions, and
 * tells which sections show scan results.
 */
#include "state/AppSection.h"

namespace vellomar::app {

QString rawValue(AppSection section)
{
    switch (section) {
    case AppSection::library: return QStringLiteral("library");
    case AppSection::exact: return QStringLiteral("exact");
    case AppSection::review: return QStringLiteral("review");
    case AppSection::quarantine: return QStringLiteral("quarantine");
    case AppSection::compress: return QStringLiteral("compress");
    case AppSection::file: return QStringLiteral("file");
    case AppSection::utilities: return QStringLiteral("utilities");
    case AppSection::settings: return QStringLiteral("settings");
    }
    // Reached only by a value outside the enumerators, each of which returns above.
    return QStringLiteral("library");
}

bool showsScanCatalogue(AppSection section)
{
    return section == AppSection::library || section == AppSection::exact || section == AppSection::review;
}

std::optional<AppSection> appSectionFromRawValue(const QString &text)
{
    // A section left out of kAllSections would never be found; matching is case-sensitive, so
    // "Exact" gives none.
    for (AppSection section : kAllSections)
        if (rawValue(section) == text)
            return section;
    return std::nullopt;
}

} // namespace vellomar::app
