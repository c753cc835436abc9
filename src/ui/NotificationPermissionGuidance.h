#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace vellomar::notifications {
class NotificationPermissionMonitor;
} // namespace vellomar::notifications

namespace vellomar::ui {

class PermissionGuidanceBanner;

// The notification banner: nothing while notifications work or when the user silenced them
// in the app; otherwise the monitor's headline, message and button. Refreshes the monitor
// whenever it comes on screen and redraws when the state changes. Main thread.
class NotificationPermissionGuidance final : public QWidget {
    Q_OBJECT
public:
    NotificationPermissionGuidance(notifications::NotificationPermissionMonitor &monitor, const QString &appName,
                                   const QString &featureHint, const QString &bundleID, bool hideWhenSilentInApp,
                                   QColor accentColor = QColor(255, 149, 0),
                                   const std::optional<QString> &accessibilityIdentifier = std::nullopt,
                                   QWidget *parent = nullptr);

    void setHideWhenSilentInApp(bool hide);
    [[nodiscard]] PermissionGuidanceBanner *banner() const { return m_banner; }
    void performAction();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    notifications::NotificationPermissionMonitor &m_monitor;
    QString m_appName;
    QString m_featureHint;
    QString m_bundleID;
    bool m_hideWhenSilentInApp;
    PermissionGuidanceBanner *m_banner;
};

} // namespace vellomar::ui
