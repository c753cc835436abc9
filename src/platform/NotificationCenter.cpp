/*
 * Talks to the notification server through asynchronous session bus calls, so neither asking nor
 * posting waits for a reply. queryServer() reports the outcome through its callback; post() drops
 * its reply, so its caller never learns whether anything was shown.
 */
#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace vellomar::platform {
namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

void DBusNotificationCenter::queryServer(QObject *context, std::function<void(bool available)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Queued, so the callback runs only after queryServer() has returned, as it does when the
        // bus answers.
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(false); }, Qt::QueuedConnection);
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetServerInformation"));
    // As a child of the context, the watcher goes with it and the callback is then never run.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, m_timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         done(!watcher->isError());
                     });
}

void DBusNotificationCenter::post(const QString &title, const QString &body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("vellomar")}};
    // The argument types must match Notify's signature, hence the casts: id 0 replaces no earlier
    // notification, and -1 leaves the expiry to the server.
    call << QStringLiteral("Vellomar") << uint(0) << QString() << title << body << QStringList() << hints
         << int(-1);
    bus.asyncCall(call);
}

bool isUnitTestRun()
{
    return qEnvironmentVariableIsSet("VELLOMAR_UNIT_TEST");
}

} // namespace vellomar::platform
