#include "filerules/screens/RulesSection.h"

#include "core/quarantine/FolderChoosers.h"
#include "filerules/FileRuleTexts.h"
#include "filerules/FileRulesController.h"
#include "filerules/FileRulePaths.h"
#include "filerules/screens/NumberStepper.h"
#include "filerules/screens/FileRulesCard.h"
#include "filerules/screens/ListRowParts.h"
#include "ui/SectionHelpSheet.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::filerules::screens {

const QString kDocumentsWarning =
    QStringLiteral("Saving directly to Documents fills up fast and makes files hard to find. Consider a subfolder like "
                   "~/Documents/Filed, or use “Sort into folders” with a pattern such as {ext}.");

QString actionTitle(FileRuleActionKind kind)
{
    switch (kind) {
    case FileRuleActionKind::moveToFolder: return QStringLiteral("Move to folder");
    case FileRuleActionKind::copyToFolder: return QStringLiteral("Copy to folder");
    case FileRuleActionKind::sortIntoYearMonth: return QStringLiteral("Sort into YYYY/MM");
    case FileRuleActionKind::sortIntoPattern: return QStringLiteral("Sort into folders");
    case FileRuleActionKind::rename: return QStringLiteral("Rename");
    case FileRuleActionKind::addTags: return QStringLiteral("Add file manager tags");
    case FileRuleActionKind::removeTags: return QStringLiteral("Remove file manager tags");
    case FileRuleActionKind::quarantine: return QStringLiteral("Quarantine");
    case FileRuleActionKind::sendToReview: return QStringLiteral("Send to Review");
    }
    return {};
}

std::optional<QString> actionDestination(const FileRuleAction &action)
{
    switch (action.kind) {
    case FileRuleActionKind::moveToFolder:
    case FileRuleActionKind::copyToFolder:
    case FileRuleActionKind::sortIntoYearMonth:
    case FileRuleActionKind::sortIntoPattern: return action.path;
    default: return std::nullopt;
    }
}

RulesSection::RulesSection(FileRulesController &rules, QWidget *parent)
    : QWidget(parent), m_rules(rules), m_rows(new QVBoxLayout)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(makeHeadline(QStringLiteral("Rules"), this));
    header->addStretch();
    auto *add = makeTextButton(QStringLiteral("Add rule"), QStringLiteral("fileRulesAddRule"), this);
    header->addWidget(add);
    layout->addLayout(header);
    layout->addWidget(makeCaption(
        QStringLiteral("First match wins unless a rule continues. Duplicate conditions use your last Library scan."), this));
    layout->addWidget(makeCaption(QStringLiteral("Tip: avoid filing into the root Documents folder — use subfolders "
                                                 "like ~/Documents/Filed so files stay findable."),
                                  this));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    layout->addLayout(m_rows);

    connect(add, &QPushButton::clicked, this, [this] { m_rules.addRule(); });
    connect(&rules, &FileRulesController::rulesChanged, this, &RulesSection::rebuild);
    connect(&rules, &FileRulesController::pathsChanged, this, &RulesSection::rebuild);
    rebuild();
}

void RulesSection::rebuild()
{
    clearLayout(m_rows);
    for (const FileRule &rule : m_rules.rules())
        showRow(m_rows, makeRuleRow(rule));
}

QWidget *RulesSection::makeRuleRow(const FileRule &rule)
{
    auto *row = new FileRulesCard(FileRulesCard::Style::row, this);
    const QString suffix = identifierSuffix(rule.id);
    auto *probe = new ui::UITestProbe(QStringLiteral("fileRuleRow"), row);
    probe->setAccessibleDescription(rule.name);
    probe->setProperty("accessibilityValue", rule.name);

    auto *top = new QHBoxLayout;
    auto *enabled = makeToggle(rule.name, QStringLiteral("fileRuleToggle-") + suffix, row);
    enabled->setFont(ui::textStyleFont(ui::TextStyle::body, QFont::DemiBold));
    enabled->setChecked(rule.isEnabled);
    auto *action = new QLabel(actionTitle(rule.action.kind), row);
    action->setObjectName(QStringLiteral("fileRuleAction-") + suffix);
    action->setFont(ui::textStyleFont(ui::TextStyle::caption, QFont::Medium));
    action->setStyleSheet(QStringLiteral("color: %1;").arg(ui::cssColor(ui::color::appAccent())));
    top->addWidget(enabled, 1);
    top->addSpacing(8);
    top->addWidget(action);
    row->content()->addLayout(top);
    row->content()->addWidget(makeCaption(summary(rule), row));

    if (const auto destination = actionDestination(rule.action)) {
        auto *shown = makeCaption(homeRelativePath(*destination, core::realHomeDirectoryPath()), row, true);
        shown->setWordWrap(false);
        shown->setObjectName(QStringLiteral("fileRuleDestination-") + suffix);
        row->content()->addWidget(shown);
        if (FileRulePaths::isDocumentsRoot(*destination, m_rules.paths())) {
            auto *warning = new QLabel(kDocumentsWarning, row);
            warning->setObjectName(QStringLiteral("fileRuleDocumentsWarning-") + suffix);
            warning->setFont(ui::textStyleFont(ui::TextStyle::caption2));
            warning->setWordWrap(true);
            warning->setStyleSheet(QStringLiteral("color: rgb(255, 149, 0);"));
            row->content()->addWidget(warning);
        }
    }
    if (!rule.stopAfterMatch)
        row->content()->addWidget(makeCaption(QStringLiteral("Continues to next matching rule"), row, true));
    if (rule.id == kOldInstallersRuleID) {
        auto *age = new NumberStepper(QStringLiteral("fileRuleInstallerAge"), NumberStepper::olderThanDays,
                                   [this](int64_t days) { m_rules.setInstallerAgeDays(static_cast<int>(days)); }, row);
        age->setValue(m_rules.installerAgeDays());
        row->content()->addWidget(age);
    }

    auto *buttons = new QHBoxLayout;
    auto *edit = makeFlatButton(QStringLiteral("Edit"), QStringLiteral("fileRuleEditButton"), row);
    auto *up = makeFlatButton(QStringLiteral("Up"), QString(), row);
    auto *down = makeFlatButton(QStringLiteral("Down"), QString(), row);
    auto *remove = makeFlatButton(QStringLiteral("Delete"), QString(), row, QColor(255, 59, 48));
    for (QPushButton *button : {edit, up, down, remove})
        button->setFont(ui::textStyleFont(ui::TextStyle::caption));
    buttons->addWidget(edit);
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch();
    buttons->addWidget(remove);
    row->content()->addLayout(buttons);

    const QUuid id = rule.id;
    connect(enabled, &QCheckBox::toggled, row, [this, id](bool on) { m_rules.setRuleEnabled(id, on); });
    connect(edit, &QPushButton::clicked, row, [this, rule] { Q_EMIT editRequested(rule); });
    connect(up, &QPushButton::clicked, row, [this, id] { m_rules.moveRule(id, -1); });
    connect(down, &QPushButton::clicked, row, [this, id] { m_rules.moveRule(id, 1); });
    connect(remove, &QPushButton::clicked, row, [this, id] { m_rules.removeRule(id); });
    return row;
}

} // namespace vellomar::filerules::screens
