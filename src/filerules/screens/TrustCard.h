#pragma once

#include "filerules/screens/FileRulesCard.h"

class QCheckBox;
class QLabel;

namespace vellomar::app {
class AppState;
}

namespace vellomar::filerules::screens {

class NumberStepper;

// The Trust card: dry-run only, Trash auto-empty (its first turn-on asks through
// confirmationRequested), the Trash age and the silent Trash notifications, the Trash notice.
class TrustCard final : public FileRulesCard {
    Q_OBJECT
public:
    explicit TrustCard(app::AppState &state, QWidget *parent = nullptr);

    void refresh();
    // The alert's "Enable": records the confirmation, turns auto-empty on and runs one pass.
    void enableTrashEmpty();

Q_SIGNALS:
    void confirmationRequested();

private:
    void setAutoEmptyTrash(bool on);

    app::AppState &m_state;
    QCheckBox *m_dryRun;
    QCheckBox *m_autoEmpty;
    NumberStepper *m_age;
    QCheckBox *m_silent;
    QLabel *m_notice;
};

} // namespace vellomar::filerules::screens
