#include "ui/AlertTitle.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using vellomar::ui::keepTitleWhole;
using vellomar::ui::titleWidthNeeded;

// Alerts whose title is longer than their text and buttons need: the window manager would cut
// the title in the middle unless the box is at least as wide as the title bar needs.
TEST(AlertTitle, AnAlertIsWideEnoughForItsWholeTitle)
{
    const struct {
        QString title;
        QString informative;
        QStringList buttons;
    } cases[] = {
        {QStringLiteral("Delete originals permanently?"), QStringLiteral("Short."), {QStringLiteral("Cancel")}},
        {QStringLiteral("Clear all Vellomar data?"), QString(), {QStringLiteral("Cancel"), QStringLiteral("Clear everything")}},
        {QStringLiteral("Empty Trash automatically?"), QStringLiteral("Vellomar will permanently delete Trash items older "
                                                                       "than 30 days. This cannot be undone."),
         {QStringLiteral("Cancel"), QStringLiteral("Turn On")}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.title.toStdString());
        QMessageBox box(QMessageBox::Warning, row.title, row.title, QMessageBox::NoButton);
        if (!row.informative.isEmpty())
            box.setInformativeText(row.informative);
        for (const QString &button : row.buttons)
            box.addButton(button, QMessageBox::RejectRole);
        keepTitleWhole(box);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_GE(box.width(), titleWidthNeeded(box));
        // The message keeps its own layout: the title only ever widens the box.
        EXPECT_TRUE(box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->isVisible());
        box.hide();
    }
}
