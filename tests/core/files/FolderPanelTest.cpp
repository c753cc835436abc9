#include "core/files/QFileDialogFolderPanelPresenter.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vellomar::core;

// The panel's message is its title; the "Look in" path box keeps the room a path needs.
TEST(FolderPanel, TheMessageDoesNotCrowdThePathBox)
{
    QTemporaryDir start;
    FolderPanelRequest request;
    request.prompt = QStringLiteral("Move Here");
    request.message = QStringLiteral("Choose or create a folder to keep these quarantined files in");
    request.startDirectory = start.path();
    request.canCreateDirectories = true;
    bool inspected = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        inspected = true;
        EXPECT_EQ(dialog->windowTitle(), request.message);
        EXPECT_NE(dialog->labelText(QFileDialog::LookIn), request.message);
        auto *pathBox = dialog->findChild<QComboBox *>(QStringLiteral("lookInCombo"));
        ASSERT_NE(pathBox, nullptr);
        EXPECT_GE(pathBox->width(), 300);
        dialog->reject();
    });
    QFileDialogFolderPanelPresenter presenter;
    EXPECT_TRUE(presenter.chooseFolders(request).isEmpty());
    EXPECT_TRUE(inspected);
}

// The panel tells a file's type by its name, reading nothing: it asks for every entry of a
// folder on the window's thread, and a folder of photos held the window while each was read.
// A PDF without an extension is therefore no "PDF document" to it; a photo is a JPEG image.
TEST(FolderPanel, TellsFileTypesWithoutReadingTheFiles)
{
    QTemporaryDir start;
    QFile statement(start.filePath(QStringLiteral("statement")));
    ASSERT_TRUE(statement.open(QIODevice::WriteOnly));
    statement.write("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n");
    statement.close();
    QFile photo(start.filePath(QStringLiteral("IMG_0001.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.close();
    const QMimeDatabase types;
    for (const bool filesToo : {false, true}) {
        SCOPED_TRACE(filesToo ? "files and folders panel" : "folders panel");
        FolderPanelRequest request;
        request.prompt = QStringLiteral("Scan");
        request.message = QStringLiteral("Choose folders with photos, videos, or audio");
        request.startDirectory = start.path();
        bool inspected = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            inspected = true;
            const QAbstractFileIconProvider *icons = dialog->iconProvider();
            ASSERT_NE(icons, nullptr);
            EXPECT_NE(icons->type(QFileInfo(statement.fileName())),
                      types.mimeTypeForName(QStringLiteral("application/pdf")).comment());
            EXPECT_EQ(icons->type(QFileInfo(photo.fileName())),
                      types.mimeTypeForName(QStringLiteral("image/jpeg")).comment());
            dialog->reject();
        });
        QFileDialogFolderPanelPresenter presenter;
        EXPECT_TRUE((filesToo ? presenter.chooseFilesAndFolders(request) : presenter.chooseFolders(request)).isEmpty());
        EXPECT_TRUE(inspected);
    }
}
