#include "core/files/QFileDialogFolderPanelPresenter.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTreeView>

#include <algorithm>

namespace vellomar::core {
namespace {

// In file mode Qt's dialog opens a selected folder instead of choosing it. Its accept button
// here takes whatever is selected, files and folders alike; with nothing selected it falls
// back to the dialog's own handling of a typed name.
class FilesAndFoldersDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    [[nodiscard]] const QStringList &chosen() const { return m_chosen; }

    void accept() override
    {
        QStringList paths;
        for (auto *view : findChildren<QAbstractItemView *>()) {
            if (!view->isVisible() || view->selectionModel() == nullptr)
                continue;
            for (const QModelIndex &index : view->selectionModel()->selectedRows())
                paths.append(index.data(QFileSystemModel::FilePathRole).toString());
            if (!paths.isEmpty())
                break;
        }
        if (paths.isEmpty()) {
            QFileDialog::accept();
            m_chosen = selectedFiles();
            return;
        }
        m_chosen = paths;
        QDialog::accept();
    }

private:
    QStringList m_chosen;
};

// Wide enough for a path of a few folders in the "Look in" box.
constexpr int kPanelMinimumWidth = 760;

// Qt's own dialog (several items, testable), the request's options, hidden files and prompt.
void configure(QFileDialog &dialog, const FolderPanelRequest &request, QFileDialog::Options extra)
{
    QFileDialog::Options options = QFileDialog::DontUseNativeDialog | extra;
    if (!request.canCreateDirectories)
        options |= QFileDialog::ReadOnly;
    dialog.setOptions(options);
    if (request.showsHiddenFiles)
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);
}

} // namespace

QStringList QFileDialogFolderPanelPresenter::chooseFolders(const FolderPanelRequest &request)
{
    QFileDialog dialog(m_parent, request.message, request.startDirectory);
    dialog.setObjectName(QStringLiteral("folderPanel"));
    dialog.setFileMode(QFileDialog::Directory);
    configure(dialog, request, QFileDialog::ShowDirsOnly);
    // The message is the dialog's title; beside the path box it took the room the path needs.
    dialog.resize(std::max(dialog.sizeHint().width(), kPanelMinimumWidth), dialog.sizeHint().height());
    // Qt's dialog picks one folder in directory mode; its views allow more when asked.
    if (request.allowsMultipleSelection) {
        for (auto *view : dialog.findChildren<QListView *>(QStringLiteral("listView")))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (auto *view : dialog.findChildren<QTreeView *>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QStringList QFileDialogFolderPanelPresenter::chooseFilesAndFolders(const FolderPanelRequest &request)
{
    FilesAndFoldersDialog dialog(m_parent, request.message, request.startDirectory);
    dialog.setObjectName(QStringLiteral("filesAndFoldersPanel"));
    dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    configure(dialog, request, {});
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosen();
}

} // namespace vellomar::core
