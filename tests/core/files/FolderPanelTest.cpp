#include "core/files/QFileDialogFolderPanelPresenter.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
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
