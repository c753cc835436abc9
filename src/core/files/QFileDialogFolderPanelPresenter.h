#pragma once

#include "core/files/FolderPanelPresenter.h"

class QWidget;

namespace vellomar::core {

// Folder panels as Qt's own QFileDialog (not the native one: it allows several folders and
// tests can drive it), in directory mode, modal. Main thread only. The application installs
// one at start with setFolderPanelPresenter(); `parent` (may be null) centres the dialog.
class QFileDialogFolderPanelPresenter final : public FolderPanelPresenter {
public:
    explicit QFileDialogFolderPanelPresenter(QWidget *parent = nullptr) : m_parent(parent) {}
    Q_DISABLE_COPY_MOVE(QFileDialogFolderPanelPresenter)

    [[nodiscard]] QStringList chooseFolders(const FolderPanelRequest &request) override;
    // Qt's dialog in file mode, whose accept button also takes selected folders.
    [[nodiscard]] QStringList chooseFilesAndFolders(const FolderPanelRequest &request) override;

private:
    QWidget *m_parent;
};

} // namespace vellomar::core
