/*
 * Offers the switches for watching, reopening at login and move notifications, and the buttons
 * that preview, run, import and export. Switches write to the controller and refresh() reads the
 * values back, also deciding what is visible or enabled. Passes are started on the AppState
 * through a zero timer, so the click handler returns first. Import and export are callbacks given
 * by the owner. After construction the owner calls refresh() whenever those values change.
 */
#include "filerules/screens/WatchingCard.h"

#include "filerules/FileRulesController.h"
#include "filerules/screens/TrustUpdate.h"
#include "state/AppState.h"
#include "ui/NotificationPermissionGuidance.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vellomar::filerules::screens {
namespace {

QPushButton *makeButton(const QString &text, const QString &id, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(id);
    button->setAccessibleName(text);
    // In a dialog, an auto-default button can be pressed by Enter; these start real work, so they
    // react only when used themselves.
    button->setAutoDefault(false);
    return button;
}

QString bundleIdentifier()
{
    // Empty unless the application has set an organization domain, in which case the fixed
    // identifier stands in.
    const QString domain = QCoreApplication::organizationDomain();
    return domain.isEmpty() ? QStringLiteral("app.vellomar.Vellomar") : domain;
}

} // namespace

WatchingCard::WatchingCard(app::AppState &state, notifications::NotificationPermissionMonitor *monitor,
                           WatchingActions actions, QWidget *parent)
    : FileRulesCard(Style::card, parent),
      m_state(state),
      m_watch(makeToggle(QStringLiteral("Watch folders while Vellomar is open"), QStringLiteral("fileRulesWatchToggle"), this)),
      m_login(makeToggle(QStringLiteral("Reopen at login"), QStringLiteral("fileRulesLoginToggle"), this)),
      m_notify(makeToggle(QStringLiteral("Notify when files move"), QStringLiteral("fileRulesMoveNotifyToggle"), this)),
      m_loginMessage(makeCaption(QString(), this, true)),
      m_runNow(makeButton(QStringLiteral("Run now"), QStringLiteral("fileRulesRunNowButton"), this))
{
    FileRulesController &rules = state.fileRules();
    content()->addWidget(makeHeadline(QStringLiteral("Watching"), this));
    content()->addWidget(m_watch);
    content()->addWidget(m_login);
    content()->addWidget(m_notify);
    // Without a monitor m_guidance stays null, which refresh() has to check before using it.
    if (monitor) {
        m_guidance = new ui::NotificationPermissionGuidance(
            *monitor, QStringLiteral("Vellomar"),
            QStringLiteral("Turn on the system notifications to see alerts when rules file your downloads."),
            bundleIdentifier(), rules.trust().silentFileMoves, QColor(255, 149, 0),
            QStringLiteral("fileRulesNotificationGuidance"), this);
        content()->addWidget(m_guidance);
    }
    content()->addWidget(m_loginMessage);

    auto *runRow = new QHBoxLayout;
    runRow->setSpacing(8);
    auto *preview = makeButton(QStringLiteral("Preview"), QStringLiteral("fileRulesPreviewButton"), this);
    m_runNow->setStyleSheet(ui::prominentButtonStyleSheet(QStringLiteral("5px 14px")));
    runRow->addWidget(preview);
    runRow->addWidget(m_runNow);
    runRow->addStretch();
    content()->addLayout(runRow);

    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(8);
    auto *importButton = makeButton(QStringLiteral("Import…"), QStringLiteral("fileRulesImportButton"), this);
    auto *exportButton = makeButton(QStringLiteral("Export…"), QStringLiteral("fileRulesExportButton"), this);
    for (QPushButton *button : {importButton, exportButton}) {
        button->setFont(ui::textStyleFont(ui::TextStyle::caption));
        fileRow->addWidget(button);
    }
    fileRow->addStretch();
    content()->addLayout(fileRow);

    connect(m_watch, &QCheckBox::toggled, this, [&rules](bool on) { rules.setWatching(on); });
    connect(m_login, &QCheckBox::toggled, this, [&rules](bool on) { rules.setReopenAtLogin(on); });
    // The switch and the stored flag are opposites: "Notify when files move" on stores
    // silentFileMoves = false. refresh() negates it again for display, so the two negations have
    // to be kept together.
    connect(m_notify, &QCheckBox::toggled, this, [&rules](bool on) {
        updateTrust(rules, [on](FileRulesTrustSettings &trust) { trust.silentFileMoves = !on; });
    });
    connect(preview, &QPushButton::clicked, this, &WatchingCard::runPreview);
    // Captures the AppState rather than the card, so a pass already queued still runs if the card
    // is destroyed first. With the state as the timer's context, Qt drops the call if the state
    // itself is gone.
    connect(m_runNow, &QPushButton::clicked, this, [this] {
        // The pass starts after the click returns; its file work runs on the rules' worker.
        QTimer::singleShot(0, &m_state, [state = &m_state] { (void)state->runFileRulesPass(false, false); });
    });
    // The lambda keeps its own copy of the callbacks, so the caller's struct may go away, but
    // whatever they capture must live as long as the card can be clicked. Both must be set, since
    // calling an empty std::function throws.
    connect(importButton, &QPushButton::clicked, this, [actions] { actions.importRules(); });
    connect(exportButton, &QPushButton::clicked, this, [actions] { actions.exportRules(); });
    refresh();
}

void WatchingCard::runPreview()
{
    // The controller's preview is refreshed at once, within the click. The queued pass then
    // differs from that of "Run now" only in its first argument, true here and false there.
    m_state.fileRules().refreshPreview();
    QTimer::singleShot(0, &m_state, [state = &m_state] { (void)state->runFileRulesPass(true, false); });
}

void WatchingCard::refresh()
{
    const FileRulesController &rules = m_state.fileRules();
    showChecked(m_watch, rules.isWatching());
    showChecked(m_login, rules.reopenAtLogin());
    showChecked(m_notify, !rules.trust().silentFileMoves);
    // The guidance received this flag when it was built, so later changes of the setting have to
    // be passed on here.
    if (m_guidance)
        m_guidance->setHideWhenSilentInApp(rules.trust().silentFileMoves);
    m_loginMessage->setText(rules.loginItemMessage());
    // Hidden when empty, so the card shows no blank line between the switches and the buttons.
    m_loginMessage->setVisible(!rules.loginItemMessage().isEmpty());
    // Enabled only when no work is running and dry-run is off. Idle with dry-run on leaves it
    // disabled, as does busy with dry-run off. "Preview" isn't restricted in either case. Since
    // the value is computed only here, a change of the busy state or of the dry-run setting shows
    // on the button only after a refresh().
    m_runNow->setEnabled(!rules.isBusy() && !rules.trust().dryRunOnly);
}

} // namespace vellomar::filerules::screens
