/*
 * Shows the state of notification permission and a fixed note about folder access. Two inputs
 * decide what is visible: the monitor's permission state and a flag saying that file-move
 * notifications were silenced in the app. The flag arrives through the constructor and later
 * through setHideFileMoveGuidance, the state through the monitor's stateChanged signal, and both
 * end in refreshConfirmation.
 */
#include "settings/VellomarPermissionsSection.h"

#include "notifications/NotificationPermissionMonitor.h"
#include "ui/Accessibility.h"
#include "ui/Divider.h"
#include "ui/NotificationPermissionGuidance.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace vellomar::settings {

// The monitor is kept by reference, here and for later refreshes, so it must outlive this card.
VellomarPermissionsSection::VellomarPermissionsSection(notifications::NotificationPermissionMonitor &monitor,
                                                       bool hideFileMoveGuidance, QWidget *parent)
    : SettingsCard(QStringLiteral("Permissions"), QStringLiteral("settingsPermissionsSection"), parent),
      m_monitor(monitor), m_hideFileMoveGuidance(hideFileMoveGuidance)
{
    addExplanation(QStringLiteral("Vellomar only works when the system allows the access it needs. If something "
                                  "feels “silent,” check here first."));
    // The desktop file name identifies the application to the desktop; the fixed name is used when
    // none was set.
    const QString bundleID = QGuiApplication::desktopFileName().isEmpty() ? QStringLiteral("app.vellomar.Vellomar")
                                                                          : QGuiApplication::desktopFileName();
    m_guidance = new ui::NotificationPermissionGuidance(
        monitor, QStringLiteral("Vellomar"),
        QStringLiteral("Get a desktop alert when File rules move, copy, or quarantine downloads."), bundleID,
        hideFileMoveGuidance, ui::color::appAccent(), QStringLiteral("settingsNotificationGuidance"), this);
    rows()->addWidget(m_guidance);
    m_confirmation = new QLabel(QStringLiteral("Notifications look good. You’ll see batched alerts when files move "
                                               "(unless you turned off “Notify when files move” on the File screen)."),
                                this);
    ui::setAccessibilityIdentifier(m_confirmation, QStringLiteral("settingsNotificationOK"));
    m_confirmation->setFont(ui::textStyleFont(ui::TextStyle::caption));
    m_confirmation->setWordWrap(true);
    ui::applySecondaryColor(m_confirmation);
    rows()->addWidget(m_confirmation);
    rows()->addWidget(ui::makeDivider(this));
    auto *noteTitle = new QLabel(QStringLiteral("Folder access"), this);
    noteTitle->setFont(ui::textStyleFont(ui::TextStyle::subheadline, QFont::DemiBold));
    rows()->addWidget(noteTitle);
    addExplanation(QStringLiteral("Vellomar can watch Downloads and Documents, but the system may ask again when you "
                                  "restore from Quarantine to a folder it hasn’t written to yet. Choose the folder in "
                                  "the picker and click Allow Access — that’s normal."));
    connect(&monitor, &notifications::NotificationPermissionMonitor::stateChanged, this,
            &VellomarPermissionsSection::refreshConfirmation);
    // The signal reports later changes only, so the line's first visibility has to be set here.
    refreshConfirmation();
}

// The flag is stored before the confirmation is refreshed, because refreshConfirmation reads it
// from the member. The guidance keeps its own setting and must be told separately.
void VellomarPermissionsSection::setHideFileMoveGuidance(bool hide)
{
    m_hideFileMoveGuidance = hide;
    m_guidance->setHideWhenSilentInApp(hide);
    refreshConfirmation();
}

// Permission can be changed outside the application while this card is hidden, so the monitor is
// asked again on each show. A changed state reaches the label through stateChanged.
void VellomarPermissionsSection::showEvent(QShowEvent *event)
{
    SettingsCard::showEvent(event);
    m_monitor.refresh();
}

// Both conditions must hold: with permission enabled but file-move alerts silenced, the line stays
// hidden, since it would promise alerts that do not come.
void VellomarPermissionsSection::refreshConfirmation()
{
    m_confirmation->setVisible(!m_hideFileMoveGuidance
                               && m_monitor.state() == notifications::NotificationPermissionState::enabled);
}

} // namespace vellomar::settings
