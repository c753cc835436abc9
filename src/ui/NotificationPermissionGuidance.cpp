/*
 * Keeps a banner in step with a shared permission monitor. Being shown asks the monitor to look
 * again, its stateChanged signal leads to refresh(), and refresh() alone decides whether the
 * banner is visible and what it says. The monitor is held by reference and must outlive this
 * widget.
 */
#include "ui/NotificationPermissionGuidance.h"

#include "notifications/NotificationPermissionMonitor.h"
#include "ui/PermissionGuidanceBanner.h"

#include <QVBoxLayout>

namespace vellomar::ui {

NotificationPermissionGuidance::NotificationPermissionGuidance(notifications::NotificationPermissionMonitor &monitor,
                                                               const QString &appName, const QString &featureHint,
                                                               const QString &bundleID, bool hideWhenSilentInApp,
                                                               QColor accentColor,
                                                               const std::optional<QString> &accessibilityIdentifier,
                                                               QWidget *parent)
    : QWidget(parent), m_monitor(monitor), m_appName(appName), m_featureHint(featureHint), m_bundleID(bundleID),
      m_hideWhenSilentInApp(hideWhenSilentInApp)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The banner starts with empty texts; the refresh() at the end of the constructor sets its
    // visibility and fills it when needed, and so must come after this line.
    m_banner = new PermissionGuidanceBanner({}, {}, {}, [this] { performAction(); },
                                            PermissionGuidanceBanner::Style::warning, accentColor,
                                            accessibilityIdentifier, this);
    layout->addWidget(m_banner);
    connect(&m_monitor, &notifications::NotificationPermissionMonitor::stateChanged, this,
            &NotificationPermissionGuidance::refresh);
    refresh();
}

void NotificationPermissionGuidance::setHideWhenSilentInApp(bool hide)
{
    m_hideWhenSilentInApp = hide;
    refresh();
}

void NotificationPermissionGuidance::performAction()
{
    m_monitor.performPrimaryAction(m_bundleID);
}

void NotificationPermissionGuidance::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_monitor.refresh();
}

void NotificationPermissionGuidance::refresh()
{
    const bool hidden = m_hideWhenSilentInApp || !m_monitor.needsAttention();
    // Only the inner banner is hidden, never this widget. A widget that hid itself would get no
    // further showEvent, and so would stop asking the monitor for news when its screen comes up.
    m_banner->setVisible(!hidden);
    if (!hidden)
        m_banner->setTexts(m_monitor.headline(m_appName), m_monitor.message(m_appName, m_featureHint),
                           m_monitor.primaryButtonTitle());
}

} // namespace vellomar::ui
