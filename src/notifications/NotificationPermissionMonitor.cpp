/*
 * Turns the notification server's answer into a permission state and derives the guidance texts,
 * the button title and the button's action from that state. A refresh queries the center, whose
 * callback passes the result to setState, the one place that changes the state and emits
 * stateChanged. Texts are computed on each call and not stored, so a view has to read them again
 * after the signal.
 */
#include "notifications/NotificationPermissionMonitor.h"

#include "notifications/MacPermissionPane.h"
#include "platform/NotificationCenter.h"

#include <QGuiApplication>

namespace vellomar::notifications {

QString rawValue(NotificationPermissionState state)
{
    switch (state) {
    case NotificationPermissionState::notDetermined: return QStringLiteral("notDetermined");
    case NotificationPermissionState::denied: return QStringLiteral("denied");
    case NotificationPermissionState::alertsDisabled: return QStringLiteral("alertsDisabled");
    case NotificationPermissionState::enabled: return QStringLiteral("enabled");
    }
    return {};
}

NotificationPermissionMonitor::NotificationPermissionMonitor(platform::NotificationCenter &center, QObject *parent)
    : QObject(parent), m_center(center)
{
}

void NotificationPermissionMonitor::refresh()
{
    // Overrides a state given by setStateForTesting, so a test that sets one must do so after any
    // refresh.
    if (platform::isUnitTestRun()) {
        setState(NotificationPermissionState::enabled);
        return;
    }
    // Until the callback runs, the state keeps its last value and the texts still describe that.
    m_center.queryServer(this, [this](bool available) {
        setState(available ? NotificationPermissionState::enabled : NotificationPermissionState::denied);
    });
}

void NotificationPermissionMonitor::observeAppActivation()
{
    // A second connection would query the server twice for each activation.
    if (platform::isUnitTestRun() || m_observing)
        return;
    m_observing = true;
    // Needs an existing application object. With `this` as context, the connection ends when the
    // monitor is destroyed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refresh();
    });
}

QString NotificationPermissionMonitor::headline(const QString &appName) const
{
    switch (m_state) {
    case NotificationPermissionState::notDetermined: return QStringLiteral("Allow notifications for ") + appName;
    case NotificationPermissionState::denied:
    case NotificationPermissionState::alertsDisabled: return QStringLiteral("Notifications are off for ") + appName;
    case NotificationPermissionState::enabled: return {};
    }
    return {};
}

// The hint comes first and every sentence after it begins with a space, so an empty hint
// leaves a leading space.
QString NotificationPermissionMonitor::message(const QString &appName, const QString &featureHint) const
{
    // For example, with the hint "Get reminders." and the name "Vellomar", the denied text reads
    // "Get reminders. No notification service is running on this desktop, so Vellomar cannot show
    // notifications."
    switch (m_state) {
    case NotificationPermissionState::notDetermined:
        return featureHint + QStringLiteral(" The system will ask once. You can turn alerts off later in ") + appName
            + QStringLiteral(" or in the desktop's settings.");
    case NotificationPermissionState::denied:
        // Here no notification server answered: no setting of ours or the desktop's is to blame.
        return featureHint + QStringLiteral(" No notification service is running on this desktop, so ") + appName
            + QStringLiteral(" cannot show notifications.");
    case NotificationPermissionState::alertsDisabled:
        return featureHint + QStringLiteral(" Notifications are allowed but alerts are turned off for ") + appName
            + QStringLiteral(". Turn on notifications for ") + appName + QStringLiteral(" in your desktop's settings.");
    case NotificationPermissionState::enabled: return {};
    }
    return {};
}

// An empty title means that there is no action to offer. That is so when enabled, and also when
// notifications are off but neither settings program is installed. The lookup is repeated on each
// call, so the title can change without a stateChanged signal.
QString NotificationPermissionMonitor::primaryButtonTitle() const
{
    switch (m_state) {
    case NotificationPermissionState::notDetermined: return QStringLiteral("Allow notifications");
    case NotificationPermissionState::denied:
    case NotificationPermissionState::alertsDisabled:
        // A button that can open nothing is not offered.
        if (!MacPermissionPane::settingsCommand(MacPermissionPane::Pane::notifications))
            return {};
        return QStringLiteral("Open Notifications settings");
    case NotificationPermissionState::enabled: return {};
    }
    return {};
}

void NotificationPermissionMonitor::performPrimaryAction(const QString &bundleID)
{
    // Acts on the state at the time of the call, which may differ from the one the button was
    // labelled for. Opening the settings does not change the state; a later refresh does, for
    // example when the user comes back to the application and activation is observed.
    switch (m_state) {
    case NotificationPermissionState::denied:
    case NotificationPermissionState::alertsDisabled: MacPermissionPane::openNotificationSettings(bundleID); break;
    // Asking is the same query as a refresh: a server that answers is the permission.
    case NotificationPermissionState::notDetermined: refresh(); break;
    case NotificationPermissionState::enabled: break;
    }
}

void NotificationPermissionMonitor::setStateForTesting(NotificationPermissionState state)
{
    setState(state);
}

void NotificationPermissionMonitor::setState(NotificationPermissionState state)
{
    // The monitor starts enabled, so a first answer of "available" emits nothing. Listeners must
    // read the initial state themselves rather than wait for a signal.
    if (m_state == state)
        return;
    // Stored before the signal, so slots that call state() or message() already see the new value.
    m_state = state;
    Q_EMIT stateChanged();
}

} // namespace vellomar::notifications
