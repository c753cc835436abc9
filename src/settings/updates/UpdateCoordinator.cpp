#include "settings/updates/UpdateCoordinator.h"

#include "settings/updates/AppVersion.h"
#include "settings/updates/DirectFeedUpdater.h"
#include "platform/AutomationPolicy.h"

namespace vellomar::settings {

UpdateCoordinator::UpdateCoordinator(DirectFeedUpdater &updater, QObject *parent)
    : QObject(parent), m_updater(updater)
{
}

void UpdateCoordinator::start()
{
    if (platform::isAutomatedRun())
        return;
    m_whatsNew = whatsNewEntry(appVersion().shortVersion);
    Q_EMIT whatsNewChanged();
    m_updater.start();
}

void UpdateCoordinator::checkForUpdates()
{
    if (m_updater.canCheckForUpdates())
        m_updater.checkForUpdates(true);
}

void UpdateCoordinator::markWhatsNewSeen()
{
    if (m_whatsNew)
        rememberWhatsNewSeen(m_whatsNew->version);
    m_whatsNew.reset();
    Q_EMIT whatsNewChanged();
}

QString UpdateCoordinator::lastCheckSummary(const QDateTime &now) const
{
    const auto last = m_updater.lastCheckDate();
    if (!last)
        return QStringLiteral("Vellomar checks for updates once per day in the background.");
    return QStringLiteral("Last checked %1.").arg(relativeTimeText(*last, now));
}

QString relativeTimeText(const QDateTime &then, const QDateTime &now)
{
    const qint64 seconds = then.secsTo(now);
    const qint64 magnitude = seconds < 0 ? -seconds : seconds;
    struct Unit {
        qint64 seconds;
        const char *name;
    };
    static constexpr Unit units[] = {{365 * 86400, "year"}, {30 * 86400, "month"}, {7 * 86400, "week"},
                                     {86400, "day"},        {3600, "hour"},        {60, "minute"},
                                     {1, "second"}};
    qint64 count = 0;
    const char *name = "second";
    for (const Unit &unit : units) {
        if (magnitude >= unit.seconds) {
            count = magnitude / unit.seconds;
            name = unit.name;
            break;
        }
    }
    const QString amount = QStringLiteral("%1 %2%3").arg(count).arg(QLatin1String(name)).arg(count == 1 ? "" : "s");
    return seconds < 0 ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

} // namespace vellomar::settings
