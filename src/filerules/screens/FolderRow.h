#pragma once

#include "filerules/FileRuleModel.h"
#include "filerules/screens/FileRulesCard.h"

class QCheckBox;

namespace vellomar::ui {
class ElidedLabel;
}

namespace vellomar::filerules {
class FileRulesController;
}

namespace vellomar::filerules::screens {

// One watched folder: its switch, name and "~" path, a remove button (never on Downloads),
// "Include subfolders" and "Pause". A row belongs to one folder id for its whole life and
// shows each new state of that folder in place.
class FolderRow final : public FileRulesCard {
    Q_OBJECT
public:
    FolderRow(FileRulesController &rules, const QUuid &id, QWidget *parent = nullptr);

    void showFolder(const WatchedFolder &folder);

private:
    QWidget *m_probe;
    QCheckBox *m_enabled;
    ui::ElidedLabel *m_name;
    ui::ElidedLabel *m_path;
    QCheckBox *m_subfolders;
    QCheckBox *m_pause;
};

} // namespace vellomar::filerules::screens
