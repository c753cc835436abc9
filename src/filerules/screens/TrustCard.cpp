/*
 * Edits the trust settings: each control writes through updateTrust(), and refresh() copies the
 * stored values back into the controls. Auto-empty takes a longer path the first time.
 * setAutoEmptyTrash() then stores nothing and emits confirmationRequested(), and the setting
 * changes only when the owner answers with enableTrashEmpty(). Apart from the call in the
 * constructor, refresh() is left to the owner.
 */
#include "filerules/screens/TrustCard.h"

#include "filerules/FileRulesController.h"
#include "filerules/screens/NumberStepper.h"
#include "filerules/screens/TrustUpdate.h"
#include "state/AppState.h"
#include "ui/SectionHelpSheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vellomar::filerules::screens {

TrustCard::TrustCard(app::AppState &state, QWidget *parent)
    : FileRulesCard(Style::card, parent),
      m_state(state),
      m_dryRun(makeToggle(QStringLiteral("Dry-run only (plan, don’t write)"), QStringLiteral("fileRulesDryRunToggle"), this)),
      m_autoEmpty(makeToggle(QStringLiteral("Auto-empty Trash"), QStringLiteral("fileRulesTrashToggle"), this)),
      m_silent(makeToggle(QStringLiteral("Silent Trash notifications"), QStringLiteral("fileRulesTrashSilent"), this)),
      m_notice(makeCaption(QString(), this, true))
{
    FileRulesController &rules = state.fileRules();
    // This callback and the switch lambdas below refer to the controller directly, so it has to
    // outlive the card.
    m_age = new NumberStepper(QStringLiteral("fileRulesTrashAge"), NumberStepper::olderThanDays, [&rules](int64_t days) {
        // Keeps the stored age between 1 and 3650 days whatever the stepper reports: 0 becomes 1
        // and 5000 becomes 3650.
        updateTrust(rules, [days](FileRulesTrustSettings &trust) { trust.trashAgeDays = std::clamp<int64_t>(days, 1, 3650); });
    }, this);
    m_notice->setObjectName(QStringLiteral("fileRulesTrashNotice"));
    new ui::UITestProbe(QStringLiteral("fileRulesTrustCard"), this);

    content()->addWidget(makeHeadline(QStringLiteral("Trust"), this));
    content()->addWidget(makeCaption(QStringLiteral("Dry-run never moves files. Trash empty needs one confirmation."), this));
    // The element type is spelled out because the pointers have different classes, from which no
    // common type would be deduced. The order is the order on screen.
    for (QWidget *row : std::initializer_list<QWidget *>{m_dryRun, m_autoEmpty, m_age, m_silent, m_notice})
        content()->addWidget(row);

    connect(m_dryRun, &QCheckBox::toggled, this, [&rules](bool on) {
        updateTrust(rules, [on](FileRulesTrustSettings &trust) { trust.dryRunOnly = on; });
    });
    connect(m_autoEmpty, &QCheckBox::toggled, this, &TrustCard::setAutoEmptyTrash);
    connect(m_silent, &QCheckBox::toggled, this, [&rules](bool on) {
        updateTrust(rules, [on](FileRulesTrustSettings &trust) { trust.silentTrashEmpty = on; });
    });
    refresh();
}

void TrustCard::setAutoEmptyTrash(bool on)
{
    FileRulesController &rules = m_state.fileRules();
    // Turning off needs no confirmation, and neither does turning on again once the confirmation
    // is stored.
    if (on && !rules.trust().hasConfirmedTrashEmpty) {
        // Nothing is stored until the alert's "Enable"; the switch shows off meanwhile.
        showChecked(m_autoEmpty, false);
        Q_EMIT confirmationRequested();
        return;
    }
    updateTrust(rules, [on](FileRulesTrustSettings &trust) { trust.autoEmptyTrash = on; });
}

void TrustCard::enableTrashEmpty()
{
    // Both flags change in one update, so the controller isn't handed auto-empty switched on
    // without its confirmation.
    updateTrust(m_state.fileRules(), [](FileRulesTrustSettings &trust) {
        trust.hasConfirmedTrashEmpty = true;
        trust.autoEmptyTrash = true;
    });
    // The pass reads the stored settings, so it starts only after they are written.
    QTimer::singleShot(0, &m_state, [state = &m_state] { state->runTrashPass(); });
}

void TrustCard::refresh()
{
    const FileRulesController &rules = m_state.fileRules();
    const FileRulesTrustSettings &trust = rules.trust();
    showChecked(m_dryRun, trust.dryRunOnly);
    showChecked(m_autoEmpty, trust.autoEmptyTrash);
    showChecked(m_silent, trust.silentTrashEmpty);
    m_age->setValue(trust.trashAgeDays);
    // The age and the silent switch follow the stored value, so they stay hidden while the first
    // turn-on still waits for its confirmation.
    m_age->setVisible(trust.autoEmptyTrash);
    m_silent->setVisible(trust.autoEmptyTrash);
    // A missing notice and an empty one are treated alike: the label is hidden and takes no room
    // in the card.
    const QString notice = rules.lastTrashNotice().value_or(QString());
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());
}

} // namespace vellomar::filerules::screens
