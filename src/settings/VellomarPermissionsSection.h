#pragma once

#include "settings/SettingsCard.h"

class QLabel;

namespace vellomar::notifications {
class NotificationPermissionMonitor;
}

namespace vellomar::ui {
class NotificationPermissionGuidance;
}

namespace vellomar::settings {

// "Permissions": the notification guidance, a confirmation line when notifications work, and
// the folder-access note. Refreshes the monitor each time it comes on screen.
class VellomarPermissionsSection final : public SettingsCard {
    Q_OBJECT
public:
    VellomarPermissionsSection(notifications::NotificationPermissionMonitor &monitor, bool hideFileMoveGuidance,
                               QWidget *parent = nullptr);

    void setHideFileMoveGuidance(bool hide);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshConfirmation();

    notifications::NotificationPermissionMonitor &m_monitor;
    bool m_hideFileMoveGuidance;
    ui::NotificationPermissionGuidance *m_guidance;
    QLabel *m_confirmation;
};

} // namespace vellomar::settings
