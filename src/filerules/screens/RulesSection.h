#pragma once

#include "filerules/FileRuleModel.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class QVBoxLayout;

namespace vellomar::filerules {
class FileRulesController;
}

namespace vellomar::filerules::screens {

class RuleRow;

// The folder a move, copy or sort files into; none for the other actions.
[[nodiscard]] std::optional<QString> actionDestination(const FileRuleAction &action);

// The rules in the order they are tried: "Add rule", two footnotes, and one row per rule with
// its switch, action title, summary, destination (and the Documents warning), "Continues to
// next matching rule", the "Old installers" age stepper, and Edit, Up, Down and Delete. Rows
// are kept per rule and updated in place; after Up or Down the list scrolls so the clicked
// button stays under the pointer.
class RulesSection final : public QWidget {
    Q_OBJECT
public:
    explicit RulesSection(FileRulesController &rules, QWidget *parent = nullptr);

Q_SIGNALS:
    void editRequested(const vellomar::filerules::FileRule &rule);

private:
    void showRules();
    void moveRule(const QUuid &id, int offset, QWidget *button);

    FileRulesController &m_rules;
    QVBoxLayout *m_rows;
    QHash<QUuid, RuleRow *> m_rowsByID;
};

} // namespace vellomar::filerules::screens
