/*
 * Checks the report analysis sheet and the tray item through what a user sees and presses: labels,
 * buttons, menu entries and the clipboard. Widgets and actions are looked up by object name, so
 * renaming one in the screens breaks these tests. The sheet tests start from an analysis of text
 * that cannot be interpreted and fill in fields to see which rows and summary lines follow. The
 * tray tests pass in a StatusMenu of callbacks, trigger its entries and let the event loop run
 * what was queued.
 */
#include "stability/screens/DiagnosticReportAnalysisSheet.h"
#include "stability/screens/TrayStatusItemPresenter.h"

#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellomar::stability;

namespace {

// The barest analysis there is to show. The text says nothing, so the process name Thing comes
// from the file name, cut off before the date.
DiagnosticReportAnalysis uninterpretable()
{
    return DiagnosticReportAnalysis::analyze(QStringLiteral("plain text"), QStringLiteral("/reports/Thing-2024-05-01.log"));
}

// The order is the one in which findChildren walks the sheet, and tests rely on it when they check
// a row by its position.
QStringList factLabels(const QDialog &sheet)
{
    QStringList labels;
    for (const QLabel *label : sheet.findChildren<QLabel *>(QStringLiteral("diagnosticAnalysisFactLabel")))
        labels.append(label->text());
    return labels;
}

// Collected the same way as the labels, so a value stands at the same index as its label.
QStringList factValues(const QDialog &sheet)
{
    QStringList values;
    for (const QLabel *label : sheet.findChildren<QLabel *>(QStringLiteral("diagnosticAnalysisFactValue")))
        values.append(label->text());
    return values;
}

} // namespace

TEST(DiagnosticReportAnalysisSheet, MinimalAnalysisShowsTwoFactsAndNoFrames)
{
    DiagnosticReportAnalysisSheet sheet(uninterpretable());
    EXPECT_EQ(sheet.objectName(), QStringLiteral("diagnosticAnalysisSheet"));
    EXPECT_EQ(factLabels(sheet), (QStringList{QStringLiteral("Process"), QStringLiteral("System process?")}));
    EXPECT_EQ(factValues(sheet), (QStringList{QStringLiteral("Thing"), QStringLiteral("No / unknown")}));
    // With no frames the list is not built at all, rather than shown empty.
    EXPECT_EQ(sheet.findChild<QWidget *>(QStringLiteral("diagnosticAnalysisFrames")), nullptr);
    const auto *notes = sheet.findChild<QLabel *>(QStringLiteral("diagnosticAnalysisParseNotes"));
    ASSERT_NE(notes, nullptr);
    // Compared with the theme's own caption font, so a change of the theme's sizes does not break
    // the test.
    EXPECT_EQ(notes->font().pointSizeF(), vellomar::ui::textStyleFont(vellomar::ui::TextStyle::caption2).pointSizeF());
    EXPECT_GE(sheet.minimumWidth(), 520);
    EXPECT_GE(sheet.minimumHeight(), 420);
}

TEST(DiagnosticReportAnalysisSheet, FactRowsFollowTheirConditions)
{
    DiagnosticReportAnalysis analysis = uninterpretable();
    analysis.bundleID = QStringLiteral("org.example.App");
    analysis.signal = QStringLiteral("SIGSEGV");
    analysis.isAppleSystemProcess = true;
    // A single crash is no series, so the row appears from a count of 2.
    for (const auto &[count, shown] : {std::pair{1, false}, std::pair{2, true}}) {
        SCOPED_TRACE(count);
        analysis.consecutiveCrashCount = count;
        // Built anew for each count, after the field was set, because the rows are laid out from
        // the analysis it is given.
        DiagnosticReportAnalysisSheet sheet(analysis);
        const QStringList labels = factLabels(sheet);
        EXPECT_EQ(labels.contains(QStringLiteral("Consecutive crashes")), shown);
        EXPECT_EQ(labels.first(), QStringLiteral("Process"));
        EXPECT_EQ(labels.at(1), QStringLiteral("ID"));
        EXPECT_EQ(labels.at(2), QStringLiteral("Signal"));
        // The system process row closes the list, so its value is the last one whichever rows come
        // before it.
        EXPECT_EQ(factValues(sheet).last(), QStringLiteral("Likely yes"));
        if (shown) {
            EXPECT_TRUE(factValues(sheet).contains(QStringLiteral("2")));
        }
    }
}

TEST(DiagnosticReportAnalysisSheet, CopySummary)
{
    DiagnosticReportAnalysis analysis = uninterpretable();
    analysis.exceptionType = QStringLiteral("EXC_CRASH");
    // This and the parent process are filled in to show that they stay out of the summary: the
    // expected text below has neither.
    analysis.capturedAt = QStringLiteral("yesterday");
    analysis.parentProcess = QStringLiteral("launchd");
    // The opening sentence is taken from the analysis itself, so only the layout and the chosen
    // lines are fixed here.
    const QString withoutFrames = analysis.plainEnglish + QStringLiteral("\n\nProcess: Thing\nException: EXC_CRASH\n"
                                                                         "File: /reports/Thing-2024-05-01.log");
    EXPECT_EQ(DiagnosticReportAnalysisSheet::summaryText(analysis), withoutFrames);

    analysis.topFrames = {QStringLiteral("0  a"), QStringLiteral("1  b")};
    DiagnosticReportAnalysisSheet sheet(analysis);
    EXPECT_EQ(sheet.findChildren<QLabel *>(QStringLiteral("diagnosticAnalysisFrame")).size(), 2);
    QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("diagnosticAnalysisCopy")), Qt::LeftButton);
    // Frames go below the file line under a heading of their own; the summary without frames had
    // no such heading.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), withoutFrames + QStringLiteral("\n\nFrames:\n0  a\n1  b"));
    EXPECT_FALSE(sheet.result() == QDialog::Accepted) << "copying leaves the sheet open";
}

TEST(DiagnosticReportAnalysisSheet, DoneAndReturnClose)
{
    for (const bool useReturn : {false, true}) {
        SCOPED_TRACE(useReturn);
        DiagnosticReportAnalysisSheet sheet(uninterpretable());
        // Shown first, since a sheet that was never visible would pass the visibility check below
        // without having closed.
        sheet.show();
        QSignalSpy finished(&sheet, &QDialog::finished);
        if (useReturn)
            QTest::keyClick(&sheet, Qt::Key_Return);
        else
            QTest::mouseClick(sheet.findChild<QPushButton *>(QStringLiteral("diagnosticAnalysisDone")), Qt::LeftButton);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(sheet.isVisible());
    }
}

TEST(TrayStatusItemPresenter, MenuItemsAndActions)
{
    TrayStatusItemPresenter tray;
    tray.install();
    ASSERT_TRUE(tray.isInstalled());
    // One counter for each callback, so a menu entry wired to the wrong action shows up as a wrong
    // pair of counts.
    int opened = 0, toggled = 0, quits = 0;
    StatusMenu menu{QStringLiteral("Sampling…"), false, [&] { ++opened; }, [&] { ++toggled; }, [&] { ++quits; }};
    tray.setMenu(menu);
    QStringList titles;
    for (const QAction *action : tray.menu()->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Sampling…"), QStringLiteral("-"), QStringLiteral("Open Vellomar"),
                                   QStringLiteral("Pause sampling"), QStringLiteral("-"), QStringLiteral("Quit monitor")}));
    // The status line is there to be read, not chosen, so it is disabled.
    EXPECT_FALSE(tray.menu()->actions().first()->isEnabled());

    // Found by object name because the text of this entry changes with the paused state.
    tray.menu()->findChild<QAction *>(QStringLiteral("stabilityMenuPause"))->trigger();
    tray.menu()->findChild<QAction *>(QStringLiteral("stabilityMenuOpen"))->trigger();
    tray.menu()->findChild<QAction *>(QStringLiteral("stabilityMenuQuit"))->trigger();
    EXPECT_EQ(toggled + opened + quits, 0) << "actions run after the menu closed";
    // Triggering only queued the callbacks; this pass over the event loop runs all three.
    QCoreApplication::processEvents();
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(quits, 1);

    menu.paused = true;
    tray.setMenu(menu);
    // Index 3 is the pause entry, after the status line, a separator and the open entry.
    EXPECT_EQ(tray.menu()->actions().at(3)->text(), QStringLiteral("Resume sampling"));
    // Counted straight away with no event pass in between: unlike the menu entries, a click on the
    // icon calls the action directly.
    Q_EMIT tray.icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(opened, 2) << "a click on the icon opens the main window";

    tray.remove();
    EXPECT_FALSE(tray.isInstalled());
}

// The status line is asked for afresh each time the menu is about to show; the line given
// with the menu stands until then.
TEST(TrayStatusItemPresenter, TheStatusLineIsReadAsTheMenuShows)
{
    TrayStatusItemPresenter tray;
    tray.install();
    // Doubles as the number in the text, so each line shows which asking it came from.
    int asked = 0;
    StatusMenu menu;
    menu.statusLine = QStringLiteral("Sampling · last 0 sec. ago");
    menu.statusLineNow = [&] { return QStringLiteral("Sampling · last %1 min. ago").arg(++asked); };
    tray.setMenu(menu);
    // Looked up once and used for both openings, so the line has to be updated in this same action
    // and not in a rebuilt one.
    QAction *status = tray.menu()->findChild<QAction *>(QStringLiteral("stabilityStatusLine"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Sampling · last 0 sec. ago"));
    EXPECT_EQ(asked, 0);

    for (const int opening : {1, 2}) {
        // popup returns at once, where exec would block until the menu closed.
        tray.menu()->popup(QPoint(10, 10));
        EXPECT_EQ(asked, opening);
        EXPECT_EQ(status->text(), QStringLiteral("Sampling · last %1 min. ago").arg(opening));
        EXPECT_FALSE(status->isEnabled());
        // Hidden again so that the next popup counts as a new opening and asks for the line once
        // more.
        tray.menu()->hide();
    }
    tray.remove();
}
