#pragma once

#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace vellomar::filerules {
class FileRulesController;
}

namespace vellomar::filerules::screens {

// The watched folders: "Pause all" or "Resume all", "Add", and one row per folder with its
// switch, "Include subfolders", "Pause" and (never for Downloads) a remove button. The rows
// are built again whenever the controller publishes its folders.
class FoldersSection final : public QWidget {
    Q_OBJECT
public:
    explicit FoldersSection(FileRulesController &rules, QWidget *parent = nullptr);

private:
    void rebuild();
    void addWatchedFolder();

    FileRulesController &m_rules;
    QPushButton *m_pauseAll;
    QPushButton *m_resumeAll;
    QVBoxLayout *m_rows;
};

} // namespace vellomar::filerules::screens
