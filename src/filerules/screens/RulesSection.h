#pragma once

#include "filerules/FileRuleModel.h"

#include <QWidget>

class QVBoxLayout;

namespace vellomar::filerules {
class FileRulesController;
}

namespace vellomar::filerules::screens {

// The display title of an action kind, as the rule rows, the editor's picker and the sample
// rows show it.
[[nodiscard]] QString actionTitle(FileRuleActionKind kind);
// The folder a move, copy or sort files into; none for the other actions.
[[nodiscard]] std::optional<QString> actionDestination(const FileRuleAction &action);

// The rules in the order they are tried: "Add rule", two footnotes, and one row per rule with
// its switch, action title, summary, destination (and the Documents warning), "Continues to
// next matching rule", the "Old installers" age stepper, and Edit, Up, Down and Delete.
class RulesSection final : public QWidget {
    Q_OBJECT
public:
    explicit RulesSection(FileRulesController &rules, QWidget *parent = nullptr);

Q_SIGNALS:
    void editRequested(const vellomar::filerules::FileRule &rule);

private:
    void rebuild();
    QWidget *makeRuleRow(const FileRule &rule);

    FileRulesController &m_rules;
    QVBoxLayout *m_rows;
};

} // namespace vellomar::filerules::screens
