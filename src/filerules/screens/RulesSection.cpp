/*
 * Keeps one row per rule in step with the controller. Clicks only ask the controller for a change;
 * the rows follow when its rulesChanged or pathsChanged signal reaches showRules(), the one place
 * where rows are made or updated. Edit requests are passed on to the section's owner, while moves
 * are handled here because the scroll position has to be corrected around them.
 */
#include "filerules/screens/RulesSection.h"

#include "filerules/FileRulesController.h"
#include "filerules/screens/FileRulesCard.h"
#include "filerules/screens/ListRowParts.h"
#include "filerules/screens/RuleRow.h"
#include "ui/SectionHelpSheet.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellomar::filerules::screens {

// A new action kind that files into a folder needs its own case here, since the default reports no
// destination for it.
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

    // Adds no row itself; the row comes from showRules() once the controller announces the new
    // rule.
    connect(add, &QPushButton::clicked, this, [this] { m_rules.addRule(); });
    connect(&rules, &FileRulesController::rulesChanged, this, &RulesSection::showRules);
    // The Documents warning depends on the paths.
    connect(&rules, &FileRulesController::pathsChanged, this, &RulesSection::showRules);
    // Rules that exist before this widget was connected raise no signal for it, so the first fill
    // is explicit.
    showRules();
}

void RulesSection::showRules()
{
    // The first callback builds and connects a row for a rule, the second writes a rule's current
    // state into a row. Connections belong in the first: made in the second, they would pile up
    // with each update and one click would move a rule several times.
    syncRows(
        m_rows, m_rowsByID, m_rules.rules(),
        [this](const FileRule &rule) {
            auto *row = new RuleRow(m_rules, rule.id, this);
            connect(row, &RuleRow::editRequested, this, &RulesSection::editRequested);
            connect(row, &RuleRow::moveRequested, this, &RulesSection::moveRule);
            return row;
        },
        [](RuleRow *row, const FileRule &rule) { row->showRule(rule); });
}

void RulesSection::moveRule(const QUuid &id, int offset, QWidget *button)
{
    // Measured before the move, because the old position is lost once the rows are laid out again.
    // A button at y 300 that lands at 220 after Up, for example, has to be brought back by 80
    // pixels.
    const QPoint before = positionInScrollArea(button);
    m_rules.moveRule(id, offset);
    keepUnderPointer(button, before);
}

} // namespace vellomar::filerules::screens
