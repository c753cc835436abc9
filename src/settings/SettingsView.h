#pragma once

#include "ui/SectionHelpSheet.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vellomar::app {
class AppState;
}
namespace vellomar::notifications {
class NotificationPermissionMonitor;
}

namespace vellomar::settings {

class SettingsCard;
class VellomarPermissionsSection;
class UpdateCoordinator;

// What the Settings screen shows besides AppState; each may be absent (tests, automated runs).
struct SettingsServices {
    notifications::NotificationPermissionMonitor *notificationMonitor = nullptr;
    UpdateCoordinator *updates = nullptr;
    // The active processor count, asked at every redraw of the speed caption.
    std::function<int()> processorCount;
};

// The Settings screen: one scrolling column of cards through which every setting is changed
// on AppState (whose setters store it). Shown as the Settings section and in the Settings
// window. Reloads the scan index count each time it appears. Main thread.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    SettingsView(app::AppState &state, SettingsServices services, QWidget *parent = nullptr);

    [[nodiscard]] static const QList<ui::SectionHelpTopic> &helpTopics();
    [[nodiscard]] bool isHelpShown() const { return m_helpSheet != nullptr; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshGuidance();
    void showHelp();

    app::AppState &m_state;
    QList<SettingsCard *> m_cards;
    VellomarPermissionsSection *m_permissions = nullptr;
    QPointer<ui::SectionHelpSheet> m_helpSheet;
};

} // namespace vellomar::settings
