/*
 * Lays out one rule as a row with its switch, texts and buttons, and passes clicks on. The
 * constructor builds the fixed parts for one rule id; showRule() then fills in the contents and
 * can be called again for each new state, so it has to run before the row is useful. The switch,
 * the installer age and Delete call the controller directly, while Edit, Up and Down are emitted
 * as signals for the owner to handle.
 */
#include "filerules/screens/RuleRow.h"

#include "core/files/FolderChoosers.h"
#include "filerules/FileRulePaths.h"
#include "filerules/FileRuleTexts.h"
#include "filerules/FileRulesController.h"
#include "filerules/screens/ElidedToggle.h"
#include "filerules/screens/ListRowParts.h"
#include "filerules/screens/NumberStepper.h"
#include "filerules/screens/RulesSection.h"
#include "ui/ElidedLabel.h"
#include "ui/SectionHelpSheet.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellomar::filerules::screens {

const QString kDocumentsWarning =
    QStringLiteral("Saving directly to Documents fills up fast and makes files hard to find. Consider a subfolder like "
                   "~/Documents/Filed, or use “Sort into folders” with a pattern such as {ext}.");

RuleRow::RuleRow(FileRulesController &rules, const QUuid &id, QWidget *parent)
    : FileRulesCard(Style::row, parent),
      m_rules(rules),
      m_id(id),
      m_enabled(new ElidedToggle(QString(), this)),
      m_action(new QLabel(this)),
      m_summary(makeCaption(QString(), this)),
      m_destination(new ui::ElidedLabel(this)),
      m_documentsWarning(new QLabel(kDocumentsWarning, this)),
      m_continues(makeCaption(QStringLiteral("Continues to next matching rule"), this, true)),
      m_probe(new ui::UITestProbe(QStringLiteral("fileRuleRow"), this))
{
    // The rule id at the end keeps the object names of different rows distinct.
    const QString suffix = identifierSuffix(id);

    m_enabled->setObjectName(QStringLiteral("fileRuleToggle-") + suffix);
    m_enabled->setFocusPolicy(Qt::StrongFocus);
    m_enabled->setFont(ui::textStyleFont(ui::TextStyle::body, QFont::DemiBold));
    m_action->setObjectName(QStringLiteral("fileRuleAction-") + suffix);
    m_action->setFont(ui::textStyleFont(ui::TextStyle::caption, QFont::Medium));
    m_action->setStyleSheet(QStringLiteral("color: %1;").arg(ui::cssColor(ui::color::appAccent())));
    auto *top = new QHBoxLayout;
    top->addWidget(m_enabled, 1);
    top->addSpacing(8);
    top->addWidget(m_action);
    content()->addLayout(top);
    content()->addWidget(m_summary);

    m_destination->setObjectName(QStringLiteral("fileRuleDestination-") + suffix);
    m_destination->setFont(ui::textStyleFont(ui::TextStyle::caption2));
    ui::applyTertiaryColor(m_destination);
    content()->addWidget(m_destination);
    m_documentsWarning->setObjectName(QStringLiteral("fileRuleDocumentsWarning-") + suffix);
    m_documentsWarning->setFont(ui::textStyleFont(ui::TextStyle::caption2));
    m_documentsWarning->setWordWrap(true);
    m_documentsWarning->setStyleSheet(QStringLiteral("color: rgb(255, 149, 0);"));
    content()->addWidget(m_documentsWarning);
    content()->addWidget(m_continues);
    // The age belongs to this one rule, so other rows get no stepper; showRule() tests the pointer
    // before using it.
    if (id == kOldInstallersRuleID) {
        // The cast to int loses nothing, since the stepper reports only values from 1 to 365.
        m_installerAge = new NumberStepper(QStringLiteral("fileRuleInstallerAge"), NumberStepper::olderThanDays,
                                           [this](int64_t days) { m_rules.setInstallerAgeDays(static_cast<int>(days)); },
                                           this);
        content()->addWidget(m_installerAge);
    }

    auto *buttons = new QHBoxLayout;
    auto *edit = makeFlatButton(QStringLiteral("Edit"), QStringLiteral("fileRuleEditButton"), this);
    auto *up = makeFlatButton(QStringLiteral("Up"), QString(), this);
    auto *down = makeFlatButton(QStringLiteral("Down"), QString(), this);
    auto *remove = makeFlatButton(QStringLiteral("Delete"), QString(), this, QColor(255, 59, 48));
    for (QPushButton *button : {edit, up, down, remove})
        button->setFont(ui::textStyleFont(ui::TextStyle::caption));
    buttons->addWidget(edit);
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch();
    buttons->addWidget(remove);
    content()->addLayout(buttons);

    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_rules.setRuleEnabled(m_id, on); });
    // m_rule is read at the click, so the receiver gets the state last given to showRule(), not
    // the one at construction.
    connect(edit, &QPushButton::clicked, this, [this] { Q_EMIT editRequested(m_rule); });
    // The pressed button travels with the signal, so the receiver knows which control moves with
    // the row; -1 asks for one place up, 1 for one place down.
    connect(up, &QPushButton::clicked, this, [this, up] { Q_EMIT moveRequested(m_id, -1, up); });
    connect(down, &QPushButton::clicked, this, [this, down] { Q_EMIT moveRequested(m_id, 1, down); });
    connect(remove, &QPushButton::clicked, this, [this] { m_rules.removeRule(m_id); });
}

void RuleRow::showRule(const FileRule &rule)
{
    m_rule = rule;
    m_enabled->setFullText(rule.name);
    {
        // setChecked() emits toggled when the state changes, and the handler would send it back to
        // the controller as if the user had clicked. The braces limit the blocker to this one
        // call, so later clicks are heard again.
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(rule.isEnabled);
    }
    m_probe->setAccessibleDescription(rule.name);
    m_probe->setProperty("accessibilityValue", rule.name);
    m_action->setText(filerules::title(rule.action.kind));
    m_summary->setText(summary(rule));

    // An action may have no destination. The label is then cleared and hidden, and the warning
    // test stops at the empty optional before it is dereferenced.
    const auto destination = actionDestination(rule.action);
    m_destination->setFullText(destination ? homeRelativePath(*destination, core::realHomeDirectoryPath()) : QString());
    m_destination->setVisible(destination.has_value());
    m_documentsWarning->setVisible(destination && FileRulePaths::isDocumentsRoot(*destination, m_rules.paths()));
    m_continues->setVisible(!rule.stopAfterMatch);
    // The days come from the controller's setting, not from the rule. setValue() does not call the
    // stepper's callback, so showing them cannot start another change.
    if (m_installerAge)
        m_installerAge->setValue(m_rules.installerAgeDays());
}

} // namespace vellomar::filerules::screens
