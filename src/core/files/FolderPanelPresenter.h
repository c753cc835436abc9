#pragma once

#include <QString>
#include <QStringList>

namespace vellomar::core {

// What an open panel for folders shows.
struct FolderPanelRequest {
    QString prompt;          // text of the default button
    QString message;         // text above the folder list
    QString startDirectory;  // empty: wherever the panel opens by itself
    bool allowsMultipleSelection = false;
    bool canCreateDirectories = false;
    bool showsHiddenFiles = false;
};

// Shows a modal panel for choosing folders (or files and folders). The engine stays free of widgets: the
// application installs the QFileDialog implementation (vellomar_quarantine_panels) at start,
// tests install a fake. Main thread only.
class FolderPanelPresenter {
public:
    virtual ~FolderPanelPresenter() = default;
    // The chosen folder paths in the panel's order; empty when the user cancels.
    [[nodiscard]] virtual QStringList chooseFolders(const FolderPanelRequest &request) = 0;
    // The chosen file and folder paths, files and folders alike, in the panel's order; empty
    // when the user cancels. A presenter that only offers folders chooses nothing here.
    [[nodiscard]] virtual QStringList chooseFilesAndFolders(const FolderPanelRequest &request)
    {
        (void)request;
        return {};
    }
};

// The presenter the choosers and access panels use; none installed means every panel is
// cancelled. The caller keeps ownership; pass nullptr to uninstall.
void setFolderPanelPresenter(FolderPanelPresenter *presenter);
[[nodiscard]] FolderPanelPresenter *folderPanelPresenter();

} // namespace vellomar::core
