/*
 * Reads and writes the screen's settings one key at a time through typed preferences, all in the
 * store chosen for this launch. The mode and sort key are held as raw text and turned into enum
 * values only when asked for, so an unknown text survives loading and merely reads as the default.
 * A control changes a field first and then calls storeSoon() with that field's key, since the
 * value written is taken from this object.
 */
#include "quarantine/QuarantineDisplaySettings.h"

#include "automation/AutomationRun.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QVariant>

namespace vellomar::quarantine {
namespace {

// These strings are both the names in the store and the values callers pass to storeSoon().
// Renaming one orphans what users have already saved under it.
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
    // Key by key, so the store is not opened (and waited for) while a setting is being written.
    QuarantineDisplaySettings settings;
    // Each fallback is the field's own default from the struct, so the defaults are stated in one
    // place: with nothing stored, detailPaneWidth comes back as 360.
    settings.displayModeRaw = viewPreference(kDisplayMode, settings.displayModeRaw).read();
    settings.sortKeyRaw = viewPreference(kSortKey, settings.sortKeyRaw).read();
    settings.sortAscending = viewPreference(kSortAscending, settings.sortAscending).read();
    settings.detailPaneWidth = viewPreference(kDetailWidth, settings.detailPaneWidth).read();
    settings.galleryListWidth = viewPreference(kGalleryListWidth, settings.galleryListWidth).read();
    settings.ribbonHeight = viewPreference(kRibbonHeight, settings.ribbonHeight).read();
    return settings;
}

// Exactly one branch runs, so `failed` is moved at most once. A key that matches none of them
// writes nothing and does not call `failed`.
void QuarantineDisplaySettings::storeSoon(const QString &key, std::function<void(const platform::Error &)> failed) const
{
    QObject *const mainThread = QCoreApplication::instance();
    if (key == kDisplayMode)
        viewPreference(key, QString()).writeSoon(displayModeRaw, mainThread, std::move(failed));
    else if (key == kSortKey)
        viewPreference(key, QString()).writeSoon(sortKeyRaw, mainThread, std::move(failed));
    else if (key == kSortAscending)
        viewPreference(key, false).writeSoon(sortAscending, mainThread, std::move(failed));
    else if (key == kDetailWidth)
        viewPreference(key, 0.0).writeSoon(detailPaneWidth, mainThread, std::move(failed));
    else if (key == kGalleryListWidth)
        viewPreference(key, 0.0).writeSoon(galleryListWidth, mainThread, std::move(failed));
    else if (key == kRibbonHeight)
        viewPreference(key, 0.0).writeSoon(ribbonHeight, mainThread, std::move(failed));
}

} // namespace vellomar::quarantine
