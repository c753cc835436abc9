#pragma once

#include "filerules/FileRuleModel.h"
#include "filerules/screens/FileRuleEditorSheet.h"
#include "ui/SectionHelpSheet.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace vellomar::app {
class AppState;
}
namespace vellomar::notifications {
class NotificationPermissionMonitor;
}

namespace vellomar::filerules::screens {

class FileRuleEditorSheet;
class PreviewColumn;
class RulesSection;
class TrustCard;
class WatchingCard;

// The File section: on the left the header, the Watching and Trust cards, the folders and
// the rules; on the right what the rules would do, the sample tester and the activity.
// Holds only view state; every change goes to the rules controller or AppState, and the
// screen redraws from their change signals. Main thread.
class FileRulesView final : public QWidget {
    Q_OBJECT
public:
    FileRulesView(app::AppState &state, notifications::NotificationPermissionMonitor *monitor,
                  QWidget *parent = nullptr);

    [[nodiscard]] static const QList<ui::SectionHelpTopic> &helpTopics();

    void importRules();
    void exportRules();
    [[nodiscard]] PreviewColumn *previewColumn() const { return m_preview; }
    // The alert "Empty Trash automatically?" while it is open.
    [[nodiscard]] QMessageBox *trashAlert() const { return m_trashAlert; }
    // Opens the rule editor for a rule (the rules list's "Edit"); one at a time.
    void editRule(const FileRule &rule);
    [[nodiscard]] FileRuleEditorSheet *ruleEditor() const { return m_editor; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void showHelp();
    void confirmTrash();

    app::AppState &m_state;
    WatchingCard *m_watching;
    TrustCard *m_trust;
    RulesSection *m_rulesSection;
    PreviewColumn *m_preview;
    QPointer<ui::SectionHelpSheet> m_helpSheet;
    QPointer<QMessageBox> m_trashAlert;
    QPointer<FileRuleEditorSheet> m_editor;
    bool m_plannedOnShow = false;
};

} // namespace vellomar::filerules::screens
