#pragma once

#include "ui/RoundedPanel.h"

class QLabel;
class QPushButton;

namespace vellomar::settings {

class UpdateCoordinator;

// The Updates card of Settings: version line, when updates were last checked, and either
// "Check for Updates…" or, in a build without update configuration, the orange note with the
// "Download page" link. Redraws when a check starts or ends. Main thread.
class UpdateSettingsSection final : public ui::RoundedPanel {
    Q_OBJECT
public:
    explicit UpdateSettingsSection(UpdateCoordinator &updates, QWidget *parent = nullptr);

private:
    void refresh();

    UpdateCoordinator &m_updates;
    QLabel *m_summary = nullptr;
    QPushButton *m_checkButton = nullptr;
};

} // namespace vellomar::settings
