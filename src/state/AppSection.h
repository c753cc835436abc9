#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vellomar::app {

// The sections of the main window, stored and matched by raw value.
enum class AppSection { library, exact, review, quarantine, compress, file, utilities, settings };

inline constexpr std::array<AppSection, 8> kAllSections = {
    AppSection::library,  AppSection::exact, AppSection::review,    AppSection::quarantine,
    AppSection::compress, AppSection::file,  AppSection::utilities, AppSection::settings};

[[nodiscard]] QString rawValue(AppSection section);
// Whether the section shows the last scan's results (its empty page offers a scan without them).
[[nodiscard]] bool showsScanCatalogue(AppSection section);
[[nodiscard]] std::optional<AppSection> appSectionFromRawValue(const QString &text);

} // namespace vellomar::app
