/*
 * Keeps the acceptance as two preferences, a version and a time, written or erased in that order;
 * only the version decides whether the user has accepted.
 */
#include "settings/LegalAcceptanceStore.h"

#include "platform/Preferences.h"

#include <QDateTime>

namespace vellomar::settings {
namespace {

// The INI store keeps numbers as text; anything that does not parse is no acceptance.
const platform::Preference<QString> kVersion{QStringLiteral("acceptedLegalVersion"), QString()};
const platform::Preference<double> kAcceptedAt{QStringLiteral("acceptedLegalAt"), 0};

} // namespace

std::unique_ptr<QSettings> legalDefaults()
{
    return platform::openAppUserDefaults();
}

platform::Status recordLegalAcceptance()
{
    const platform::Status saved = kVersion.write(QString::number(kCurrentLegalVersion));
    if (!saved.ok())
        return saved;
    return kAcceptedAt.write(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

void recordLegalAcceptanceSoon(QObject *context, std::function<void(const platform::Error &)> failed)
{
    // Both writes share this one wrapped callback, so two failures are reported as one.
    const auto told = platform::firstFailureOnly(std::move(failed));
    kVersion.writeSoon(QString::number(kCurrentLegalVersion), context, told);
    kAcceptedAt.writeSoon(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0, context, told);
}

platform::Status clearLegalAcceptance()
{
    // With the version gone first, a failure to erase the time still leaves nothing accepted.
    const platform::Status removed = kVersion.erase();
    if (!removed.ok())
        return removed;
    return kAcceptedAt.erase();
}

bool hasAcceptedCurrentLegal()
{
    bool ok = false;
    // " 4 " and "5" pass, "3" is too old, and "4.0" does not parse as an integer, so `ok` turns it
    // down.
    const qlonglong stored = kVersion.read().trimmed().toLongLong(&ok);
    return ok && stored >= kCurrentLegalVersion;
}

} // namespace vellomar::settings
