#pragma once

#include "filerules/screens/FileRulesCard.h"

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vellomar::app {
class AppState;
}
namespace vellomar::notifications {
class NotificationPermissionMonitor;
} // namespace vellomar::notifications

namespace vellomar::ui {
class NotificationPermissionGuidance;
} // namespace vellomar::ui

namespace vellomar::filerules::screens {

// What the Watching card's file buttons open; the screen passes its import and export.
struct WatchingActions {
    std::function<void()> importRules;
    std::function<void()> exportRules;
};

// The Watching card: the watch, login and notify switches, the notification guidance (when
// a monitor is given), the login item's message, Preview and Run now, Import and Export.
class WatchingCard final : public FileRulesCard {
    Q_OBJECT
public:
    WatchingCard(app::AppState &state, notifications::NotificationPermissionMonitor *monitor,
                 WatchingActions actions, QWidget *parent = nullptr);

    // Redraws from the controller's published values.
    void refresh();

private:
    void runPreview();

    app::AppState &m_state;
    QCheckBox *m_watch;
    QCheckBox *m_login;
    QCheckBox *m_notify;
    ui::NotificationPermissionGuidance *m_guidance = nullptr;
    QLabel *m_loginMessage;
    QPushButton *m_runNow;
};

} // namespace vellomar::filerules::screens
