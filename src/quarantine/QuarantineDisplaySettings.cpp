#include "quarantine/QuarantineDisplaySettings.h"

#include "automation/AutomationRun.h"

#include <QVariant>

namespace vellomar::quarantine {
namespace {

const QString kDisplayMode = QStringLiteral("quarantineDisplayMode");
const QString kSortKey = QStringLiteral("quarantineSortKey");
const QString kSortAscending = QStringLiteral("quarantineSortAscending");
const QString kDetailWidth = QStringLiteral("quarantineDetailWidth");
const QString kGalleryListWidth = QStringLiteral("quarantineGalleryListWidth");
const QString kRibbonHeight = QStringLiteral("quarantineRibbonHeight");

// A stored number that does not read as one keeps the default.
double readDouble(const QSettings &defaults, const QString &key, double fallback)
{
    bool ok = false;
    const double value = defaults.value(key, fallback).toDouble(&ok);
    return ok ? value : fallback;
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
    settings.displayModeRaw = defaults->value(kDisplayMode, settings.displayModeRaw).toString();
    settings.sortKeyRaw = defaults->value(kSortKey, settings.sortKeyRaw).toString();
    settings.sortAscending = defaults->value(kSortAscending, settings.sortAscending).toBool();
    settings.detailPaneWidth = readDouble(*defaults, kDetailWidth, settings.detailPaneWidth);
    settings.galleryListWidth = readDouble(*defaults, kGalleryListWidth, settings.galleryListWidth);
    settings.ribbonHeight = readDouble(*defaults, kRibbonHeight, settings.ribbonHeight);
    return settings;
}

void QuarantineDisplaySettings::store(const QString &key) const
{
    const auto defaults = automation::openQuarantineViewDefaults();
    if (key == kDisplayMode)
        defaults->setValue(key, displayModeRaw);
    else if (key == kSortKey)
        defaults->setValue(key, sortKeyRaw);
    else if (key == kSortAscending)
        defaults->setValue(key, sortAscending);
    else if (key == kDetailWidth)
        defaults->setValue(key, detailPaneWidth);
    else if (key == kGalleryListWidth)
        defaults->setValue(key, galleryListWidth);
    else if (key == kRibbonHeight)
        defaults->setValue(key, ribbonHeight);
    defaults->sync();
}

} // namespace vellomar::quarantine
