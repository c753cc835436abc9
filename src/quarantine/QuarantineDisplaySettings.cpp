#include "quarantine/QuarantineDisplaySettings.h"

#include "automation/AutomationRun.h"
#include "platform/Preferences.h"

#include <QVariant>

namespace vellomar::quarantine {
namespace {

const QString kDisplayMode = QStringLiteral("quarantineDisplayMode");
const QString kSortKey = QStringLiteral("quarantineSortKey");
const QString kSortAscending = QStringLiteral("quarantineSortAscending");
const QString kDetailWidth = QStringLiteral("quarantineDetailWidth");
const QString kGalleryListWidth = QStringLiteral("quarantineGalleryListWidth");
const QString kRibbonHeight = QStringLiteral("quarantineRibbonHeight");

// In the store of this launch (an automated run's suite, or the standard one); a stored value
// that does not read as its type keeps the default.
template <typename T>
platform::Preference<T> viewPreference(const QString &key, T fallback)
{
    return {key, std::move(fallback), automation::quarantineViewStore()};
}

} // namespace

QuarantineDisplayMode QuarantineDisplaySettings::displayMode() const
{
    return displayModeFromRawValue(displayModeRaw).value_or(QuarantineDisplayMode::list);
}

QuarantineSortKey QuarantineDisplaySettings::sortKey() const
{
    return sortKeyFromRawValue(sortKeyRaw).value_or(QuarantineSortKey::dateAdded);
}

QuarantineDisplaySettings QuarantineDisplaySettings::load()
{
    const auto defaults = automation::openQuarantineViewDefaults();
    QuarantineDisplaySettings settings;
    settings.displayModeRaw = viewPreference(kDisplayMode, settings.displayModeRaw).read(*defaults);
    settings.sortKeyRaw = viewPreference(kSortKey, settings.sortKeyRaw).read(*defaults);
    settings.sortAscending = viewPreference(kSortAscending, settings.sortAscending).read(*defaults);
    settings.detailPaneWidth = viewPreference(kDetailWidth, settings.detailPaneWidth).read(*defaults);
    settings.galleryListWidth = viewPreference(kGalleryListWidth, settings.galleryListWidth).read(*defaults);
    settings.ribbonHeight = viewPreference(kRibbonHeight, settings.ribbonHeight).read(*defaults);
    return settings;
}

platform::Status QuarantineDisplaySettings::store(const QString &key) const
{
    if (key == kDisplayMode)
        return viewPreference(key, QString()).write(displayModeRaw);
    if (key == kSortKey)
        return viewPreference(key, QString()).write(sortKeyRaw);
    if (key == kSortAscending)
        return viewPreference(key, false).write(sortAscending);
    if (key == kDetailWidth)
        return viewPreference(key, 0.0).write(detailPaneWidth);
    if (key == kGalleryListWidth)
        return viewPreference(key, 0.0).write(galleryListWidth);
    if (key == kRibbonHeight)
        return viewPreference(key, 0.0).write(ribbonHeight);
    return {};
}

} // namespace vellomar::quarantine
