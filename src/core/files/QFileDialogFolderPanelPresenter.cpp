#include "core/files/QFileDialogFolderPanelPresenter.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QMimeDatabase>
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

// Qt's panel asks its icon provider for the icon and type of every entry of each folder it
// shows or completes a typed path in, on the window's thread, files included even where it
// lists folders only. The default provider stats each file again and reads its first bytes to
// tell its type: a folder of a few thousand photos held the window for seconds. Here the type
// and icon of a file come from its name alone, with no file access; folders are as before.
class NameOnlyIconProvider final : public QFileIconProvider {
public:
    NameOnlyIconProvider() = default;
    Q_DISABLE_COPY_MOVE(NameOnlyIconProvider)

    [[nodiscard]] QIcon icon(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::icon(info);
        const QMimeType type = byName(info);
        return QIcon::fromTheme(type.iconName(),
                                QIcon::fromTheme(type.genericIconName(), QFileIconProvider::icon(QFileIconProvider::File)));
    }
    [[nodiscard]] QString type(const QFileInfo &info) const override
    {
        return info.isFile() ? byName(info).comment() : QFileIconProvider::type(info);
    }

private:
    [[nodiscard]] QMimeType byName(const QFileInfo &info) const
    {
        return m_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }

    QMimeDatabase m_types;
};

// Wide enough for a path of a few folders in the "Look in" box.
constexpr int kPanelMinimumWidth = 760;

// Qt's own dialog (several items, testable), the request's options, hidden files and prompt,
// and the icon provider that reads no file.
void configure(QFileDialog &dialog, const FolderPanelRequest &request, QFileDialog::Options extra,
               NameOnlyIconProvider &icons)
{
    dialog.setIconProvider(&icons);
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
    // Outlives the dialog that uses it.
    NameOnlyIconProvider icons;
    QFileDialog dialog(m_parent, request.message, request.startDirectory);
    dialog.setObjectName(QStringLiteral("folderPanel"));
    dialog.setFileMode(QFileDialog::Directory);
    configure(dialog, request, QFileDialog::ShowDirsOnly, icons);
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
    NameOnlyIconProvider icons;
    FilesAndFoldersDialog dialog(m_parent, request.message, request.startDirectory);
    dialog.setObjectName(QStringLiteral("filesAndFoldersPanel"));
    dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    configure(dialog, request, {}, icons);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosen();
}

} // namespace vellomar::core
