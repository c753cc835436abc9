#pragma once

#include "filerules/FileRuleModel.h"
#include "filerules/screens/ConditionDraft.h"

#include <QDialog>
#include <QSet>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vellomar::filerules {
class FileRulesController;
}

namespace vellomar::filerules::screens {

class ConditionRow;

// The rule editor: a private copy of one rule, saved through the controller's upsert on
// "Save" (or Return) and thrown away on "Cancel" (or Escape). Nothing is refused: every empty
// or unreadable field has a fallback. Window-modal over the File screen.
class FileRuleEditorSheet final : public QDialog {
    Q_OBJECT
public:
    FileRuleEditorSheet(FileRulesController &rules, const FileRule &rule, QWidget *parent = nullptr);

    // The rule "Save" would store now.
    [[nodiscard]] FileRule editedRule() const;
    void save();
    void addCondition();

private:
    void rebuildFolderToggles();
    void showActionFields();
    void chooseDestination();
    void refreshDocumentsWarning();

    FileRulesController &m_rules;
    FileRule m_rule;
    QSet<QUuid> m_selectedFolderIDs;
    QLineEdit *m_name;
    QCheckBox *m_enabled;
    QComboBox *m_matchMode;
    QCheckBox *m_stopAfter;
    QCheckBox *m_allFolders;
    QWidget *m_folderToggles;
    QVBoxLayout *m_conditions;
    QList<ConditionRow *> m_conditionRows;
    QComboBox *m_action;
    QWidget *m_destinationRow;
    QLineEdit *m_destination;
    QLabel *m_documentsWarning;
    QWidget *m_patternRow;
    QLineEdit *m_pattern;
    QLineEdit *m_tags;
};

} // namespace vellomar::filerules::screens
