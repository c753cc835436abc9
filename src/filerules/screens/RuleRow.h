#pragma once

#include "filerules/FileRuleModel.h"
#include "filerules/screens/FileRulesCard.h"

class QLabel;
class QPushButton;

namespace vellomar::ui {
class ElidedLabel;
}

namespace vellomar::filerules {
class FileRulesController;
}

namespace vellomar::filerules::screens {

class ElidedToggle;
class NumberStepper;

// One rule of the rules list: its switch, action title, summary, destination (with the
// Documents warning), "Continues to next matching rule", the installer-age stepper on the
// "Old installers" rule, and Edit, Up, Down and Delete. A row belongs to one rule id for its
// whole life and shows each new state of that rule in place, so the control in use keeps
// focus and nothing is rebuilt under the pointer.
class RuleRow final : public FileRulesCard {
    Q_OBJECT
public:
    RuleRow(FileRulesController &rules, const QUuid &id, QWidget *parent = nullptr);

    void showRule(const FileRule &rule);
    [[nodiscard]] const QUuid &ruleID() const { return m_id; }

Q_SIGNALS:
    void editRequested(const vellomar::filerules::FileRule &rule);
    // Up (-1) or Down (+1) was clicked on `button`; the section moves the rule.
    void moveRequested(const QUuid &id, int offset, QWidget *button);

private:
    FileRulesController &m_rules;
    QUuid m_id;
    FileRule m_rule;
    ElidedToggle *m_enabled;
    QLabel *m_action;
    QLabel *m_summary;
    ui::ElidedLabel *m_destination;
    QLabel *m_documentsWarning;
    QLabel *m_continues;
    QWidget *m_probe;
    NumberStepper *m_installerAge = nullptr;
};

} // namespace vellomar::filerules::screens
