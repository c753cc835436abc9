#include "settings/LegalAcceptanceStore.h"

#include "platform/Preferences.h"

#include <QDateTime>

namespace vellomar::settings {
namespace {

const QString kVersionKey = QStringLiteral("acceptedLegalVersion");
const QString kAcceptedAtKey = QStringLiteral("acceptedLegalAt");

} // namespace

std::unique_ptr<QSettings> legalDefaults()
{
    return platform::openAppUserDefaults();
}

void recordLegalAcceptance()
{
    const auto defaults = legalDefaults();
    defaults->setValue(kVersionKey, kCurrentLegalVersion);
    defaults->setValue(kAcceptedAtKey, static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    defaults->sync();
}

void clearLegalAcceptance()
{
    const auto defaults = legalDefaults();
    defaults->remove(kVersionKey);
    defaults->remove(kAcceptedAtKey);
    defaults->sync();
}

bool hasAcceptedCurrentLegal()
{
    // The INI store keeps numbers as text; anything that does not parse is no acceptance.
    bool ok = false;
    const qlonglong stored = legalDefaults()->value(kVersionKey).toString().trimmed().toLongLong(&ok);
    return ok && stored >= kCurrentLegalVersion;
}

} // namespace vellomar::settings
