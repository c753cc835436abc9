#include "stability/SleepWakeSource.h"

#include <QDBusConnection>

namespace vellomar::stability {

LogindSleepWakeSource::LogindSleepWakeSource(QObject *parent) : SleepWakeSource(parent)
{
    // Fails quietly without a system bus or logind: then there is nothing to observe.
    QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                         QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void LogindSleepWakeSource::prepareForSleep(bool start)
{
    if (start)
        Q_EMIT willSleep();
    else
        Q_EMIT didWake();
}

} // namespace vellomar::stability
