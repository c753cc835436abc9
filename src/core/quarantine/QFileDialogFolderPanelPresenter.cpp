/*
 * Asks the user for folders with Qt's own widget dialog, set up from the request's texts and
 * flags, and blocks in a modal loop until it closes. Cancelling gives an empty list.
 */
#include "core/quarantine/QFileDialogFolderPanelPresenter.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QListView>
#include <QTreeView>

namespace vellomar::core {

QStringList QFileDialogFolderPanelPresenter::chooseFolders(const FolderPanelRequest &request)
{
    QFileDialog dialog(m_parent, request.message, request.startDirectory);
    dialog.setObjectName(QStringLiteral("folderPanel"));
    dialog.setFileMode(QFileDialog::Directory);
    // The selection change further down reaches into the dialog's item views, which a native
    // dialog would not provide.
    QFileDialog::Options options = QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly;
    if (!request.canCreateDirectories)
        options |= QFileDialog::ReadOnly;
    dialog.setOptions(options);
    if (request.showsHiddenFiles)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);
    dialog.setLabelText(QFileDialog::LookIn, request.message);
    // Qt's dialog picks one folder in directory mode; its views allow more when asked.
    if (request.allowsMultipleSelection) {
        // Looked up by object name because the dialog's sidebar is a QListView too and must keep
        // its single selection.
        for (auto *view : dialog.findChildren<QListView *>(QStringLiteral("listView")))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (auto *view : dialog.findChildren<QTreeView *>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace vellomar::core
