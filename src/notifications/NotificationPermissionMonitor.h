#pragma once

#include <QObject>
#include <QString>

namespace vellomar::platform {
class NotificationCenter;
}

namespace vellomar::notifications {

// Whether Vellomar's notifications can be shown. On Linux a notification server either
// answers (enabled) or not (denied); the other two states never arise but keep their texts.
enum class NotificationPermissionState { notDetermined, denied, alertsDisabled, enabled };

[[nodiscard]] QString rawValue(NotificationPermissionState state);

// The notification permission as the application sees it, with the guidance texts for each
// state and the one action that fixes it. Starts `enabled` until the first refresh, so nothing
// shows as missing before the desktop was asked. Under the unit tests (VELLOMAR_UNIT_TEST) it
// never asks the desktop and stays enabled. Made once by the application object. Main thread.
class NotificationPermissionMonitor final : public QObject {
    Q_OBJECT
public:
    explicit NotificationPermissionMonitor(platform::NotificationCenter &center, QObject *parent = nullptr);

    [[nodiscard]] NotificationPermissionState state() const { return m_state; }
    [[nodiscard]] bool needsAttention() const { return m_state != NotificationPermissionState::enabled; }

    // Asks the desktop again; the answer arrives later as stateChanged.
    void refresh();
    // Refreshes whenever the application becomes active again (the user may have changed
    // the desktop's notification settings meanwhile). Call once.
    void observeAppActivation();

    [[nodiscard]] QString headline(const QString &appName) const;
    [[nodiscard]] QString message(const QString &appName, const QString &featureHint) const;
    [[nodiscard]] QString primaryButtonTitle() const;
    // Opens the desktop's notification settings (denied, alerts off) or asks again (not
    // determined); nothing when enabled.
    void performPrimaryAction(const QString &bundleID);

    // For tests.
    void setStateForTesting(NotificationPermissionState state);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(NotificationPermissionState state);

    platform::NotificationCenter &m_center;
    NotificationPermissionState m_state = NotificationPermissionState::enabled;
    bool m_observing = false;
};

} // namespace vellomar::notifications
