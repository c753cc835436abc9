#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace vellomar::filerules {
class FileRulesController;
}

namespace vellomar::filerules::screens {

class FolderRow;

// The watched folders: "Pause all" or "Resume all", "Add", and one row per folder with its
// switch, "Include subfolders", "Pause" and (never for Downloads) a remove button. Rows are
// kept per folder and updated in place whenever the controller publishes its folders.
class FoldersSection final : public QWidget {
    Q_OBJECT
public:
    explicit FoldersSection(FileRulesController &rules, QWidget *parent = nullptr);

private:
    void showFolders();
    void addWatchedFolder();

    FileRulesController &m_rules;
    QPushButton *m_pauseAll;
    QPushButton *m_resumeAll;
    QVBoxLayout *m_rows;
    QHash<QUuid, FolderRow *> m_rowsByID;
};

} // namespace vellomar::filerules::screens
