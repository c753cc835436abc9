/*
 * Drives the whole file rules screen through its own buttons, switches and rows, and checks what
 * the controller holds, what reaches disk and what the screen then shows. Tests call show() before
 * using the helpers that look widgets up by object name inside the view. A click changes the
 * controller's values at once, while files are written and previews planned on a worker, so stored
 * values are read through storedTrust() or rulesDocument(), which wait for it, and previews after
 * waitForPreview(). The tests outside the fixture check the guidance banner, condition drafts and
 * condition rows by themselves.
 */
#include "state/FileRulesFixture.h"

#include "core/files/FolderChoosers.h"
#include "filerules/FileRulePaths.h"
#include "filerules/FileRuleTexts.h"
#include "filerules/FileRulesController.h"
#include "filerules/FileRulesStore.h"
#include "filerules/KeptFolders.h"
#include "filerules/screens/ConditionDraft.h"
#include "filerules/screens/ConditionRow.h"
#include "filerules/screens/FileRuleEditorSheet.h"
#include "filerules/screens/FileRulesView.h"
#include "filerules/screens/NumberStepper.h"
#include "filerules/screens/PreviewColumn.h"
#include "filerules/screens/RulesFilePanels.h"
#include "filerules/screens/SampleDropZone.h"
#include "filerules/screens/WatchingCard.h"
#include "notifications/MacPermissionPane.h"
#include "notifications/NotificationPermissionMonitor.h"
#include "platform/AppPaths.h"
#include "support/RecordingNotificationCenter.h"
#include "support/PlaceWatch.h"
#include "support/ScreenTestSupport.h"
#include "ui/PermissionGuidanceBanner.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QStandardPaths>
#include <QLabel>
#include <QMessageBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QDropEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QApplication>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QListView>
#include <QTest>

using namespace vellomar;
using namespace vellomar::testing;
using filerules::FileRule;
using filerules::FileRuleAction;
using filerules::FileRulesController;
using filerules::FileRulesTrustSettings;
using filerules::screens::NumberStepper;
using filerules::screens::FileRulesView;
using filerules::screens::SampleDropZone;
using filerules::screens::ConditionDraft;
using filerules::screens::FileRuleEditorSheet;
using filerules::FileRuleCondition;
using filerules::FileRuleConditionKind;

namespace {

// Answers the import and export panels with fixed paths (none: cancelled).
class FakeFilePanels final : public filerules::screens::RulesFilePanelPresenter {
public:
    // Registers itself for as long as it lives and leaves no presenter behind when destroyed, so
    // it has to be in scope while the buttons are clicked. Its paths start unset, which stands for
    // a cancelled panel; a test sets a path before the click that needs it.
    FakeFilePanels() { filerules::screens::setRulesFilePanelPresenter(this); }
    ~FakeFilePanels() override { filerules::screens::setRulesFilePanelPresenter(nullptr); }
    std::optional<QString> chooseImportFile() override { return importPath; }
    std::optional<QString> chooseExportFile() override { return exportPath; }
    std::optional<QString> chooseSampleFile() override { return samplePath; }
    std::optional<QString> importPath;
    std::optional<QString> exportPath;
    std::optional<QString> samplePath;
};

class FileRulesViewTest : public ScreenFixture<FileRulesView, FileRulesFixture> {
protected:
    // Builds the view at a fixed size. A monitor is passed by the tests that need the notification
    // state under their control.
    FileRulesView &show(notifications::NotificationPermissionMonitor *monitor = nullptr)
    {
        return showView({1100, 900}, monitor);
    }
    [[nodiscard]] FileRulesController &rules() const { return state->fileRules(); }
    // False both for a widget that doesn't exist and for one that is hidden. Visibility is judged
    // relative to the view, so the answer doesn't depend on whether the window itself is on
    // screen.
    [[nodiscard]] bool shown(const QString &name) const
    {
        QWidget *widget = view->findChild<QWidget *>(name);
        return widget && widget->isVisibleTo(view.get());
    }
    // The click returns while the alert is still open, so the caller can inspect and answer it.
    // Null means that no alert was raised, which is the expected result once the user has
    // confirmed.
    QMessageBox *trashAlertAfterTurningOn()
    {
        find<QCheckBox>(QStringLiteral("fileRulesTrashToggle"))->click();
        return view->trashAlert();
    }

    // A button of the shown row that holds the control `name` ("Up", "Down", "Delete", …).
    QPushButton *rowButton(const QString &name, const QString &text) const
    {
        // The first shown control with this name stands for the row, and its parent's buttons are
        // searched by their text. The result is null when either the control or the button isn't
        // there, so callers name a button they know is shown.
        const auto controls = shownChildren(view.get(), name);
        if (controls.isEmpty())
            return nullptr;
        for (QPushButton *button : controls.first()->parentWidget()->findChildren<QPushButton *>())
            if (button->text() == text)
                return button;
        return nullptr;
    }
    // Row widgets carry the id in upper case without braces in their object names; another
    // spelling would find nothing.
    [[nodiscard]] static QString suffix(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
    // The document is written on the rules' worker: what reached it once every write queued
    // so far is done.
    [[nodiscard]] QByteArray rulesDocument()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !rules().runner().isRunning(); }, 20000));
        QFile file(filerules::rulesDocumentPath());
        // Empty for a document that doesn't exist as well as for an empty one, which lets a test
        // prove that nothing was written.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    FileRule ruleWith(const QString &name, const FileRuleAction &action) const
    {
        // A fresh id per call keeps two rules from sharing a row name. Conditions and folders keep
        // the defaults of FileRule unless the caller changes them.
        FileRule rule;
        rule.id = QUuid::createUuid();
        rule.name = name;
        rule.action = action;
        return rule;
    }

    // One rule that moves text files out of Downloads, and `count` text files to move.
    void planTextFiles(int count)
    {
        // The rule and the files go in first and the refresh comes last, so that the plan sees
        // both. Count 0 sets the rule without adding files; a later call with 3 adds note-0.txt to
        // note-2.txt.
        useTextFilesRule(FileRuleAction::moveToFolder(userFolder + QStringLiteral("/Texts")));
        for (int i = 0; i < count; ++i)
            download(QStringLiteral("note-%1.txt").arg(i), "text");
        (void)rules().refreshPreview();
        waitForPreview();
    }
    // The preview is planned on the rules' worker: waits until the last plan asked for is shown.
    // The switches store their value on the rules' worker: read what reached the file once
    // the worker has taken every write queued so far.
    FileRulesTrustSettings storedTrust()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !rules().runner().isRunning(); }, 20000));
        return filerules::loadTrust();
    }

    // Returns when no plan is pending, or fails the test after 20 seconds. Without it, a check
    // right after a change could still see the earlier plan.
    void waitForPreview()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !rules().isPlanningPreview(); }, 20000));
    }
};

TEST_F(FileRulesViewTest, RunNowIsOffWhileBusyOrDryRunOnlyAndPreviewStaysOn)
{
    show();
    auto *runNow = find<QPushButton>(QStringLiteral("fileRulesRunNowButton"));
    auto *preview = find<QPushButton>(QStringLiteral("fileRulesPreviewButton"));
    EXPECT_TRUE(runNow->isEnabled());

    // trust() reflects the click at once; storedTrust() then waits for the worker and reads the
    // file, so both the memory and the disk side are covered.
    find<QCheckBox>(QStringLiteral("fileRulesDryRunToggle"))->click();
    EXPECT_TRUE(rules().trust().dryRunOnly);
    EXPECT_TRUE(storedTrust().dryRunOnly);
    EXPECT_FALSE(runNow->isEnabled());
    EXPECT_TRUE(preview->isEnabled());

    find<QCheckBox>(QStringLiteral("fileRulesDryRunToggle"))->click();
    EXPECT_TRUE(runNow->isEnabled());
    // Marks the controller busy without running a pass, so no file moves and the effect on the two
    // buttons can be looked at alone. Ending the pass has to bring Run now back without any other
    // change.
    rules().beginPass();
    EXPECT_FALSE(runNow->isEnabled());
    EXPECT_TRUE(preview->isEnabled());
    rules().endPass();
    EXPECT_TRUE(runNow->isEnabled());
}

// The switch is phrased the other way round from the setting: checked means silentFileMoves is
// false. The guidance needs two things, a denied permission and the switch on, so turning the
// switch off hides it although the permission is still denied.
TEST_F(FileRulesViewTest, NotifyOffStoresSilentMovesAndHidesTheGuidance)
{
    platform::RecordingNotificationCenter center;
    notifications::NotificationPermissionMonitor monitor(center);
    show(&monitor);
    monitor.setStateForTesting(notifications::NotificationPermissionState::denied);
    EXPECT_TRUE(shown(QStringLiteral("fileRulesNotificationGuidance")));

    auto *notify = find<QCheckBox>(QStringLiteral("fileRulesMoveNotifyToggle"));
    EXPECT_TRUE(notify->isChecked());
    notify->click();
    EXPECT_TRUE(rules().trust().silentFileMoves);
    EXPECT_TRUE(storedTrust().silentFileMoves);
    EXPECT_FALSE(shown(QStringLiteral("fileRulesNotificationGuidance")));
}

TEST_F(FileRulesViewTest, CancellingTheTrashAlertStoresNothing)
{
    show();
    const FileRulesTrustSettings before = rules().trust();
    QMessageBox *alert = trashAlertAfterTurningOn();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Empty Trash automatically?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Vellomar will permanently delete Trash items older than 30 days, or when Trash grows "
                             "past 5.0 GB. This cannot be undone."));
    // The switch was clicked but reads off while the question is open: it turns on when the user
    // agrees, not on the click.
    EXPECT_FALSE(find<QCheckBox>(QStringLiteral("fileRulesTrashToggle"))->isChecked());

    find<QPushButton>(QStringLiteral("fileRulesTrashCancel"))->click();
    EXPECT_EQ(rules().trust(), before);
    // A settings object with nothing set is what loading gives when no choice was stored, so this
    // covers the disk side of the cancelled click, as the line above covers memory.
    EXPECT_EQ(storedTrust(), FileRulesTrustSettings{});
    EXPECT_FALSE(find<QCheckBox>(QStringLiteral("fileRulesTrashToggle"))->isChecked());
    EXPECT_FALSE(shown(QStringLiteral("fileRulesTrashAge")));
}

// The confirmation is remembered when the option is turned off again, so the second turn-on takes
// effect directly and no alert appears. The Trash timer has to follow the switch: running after
// Enable, stopped after the turn-off.
TEST_F(FileRulesViewTest, EnableStoresTheConfirmationOnceAndLaterTurnOnsSkipTheAlert)
{
    show();
    QMessageBox *alert = trashAlertAfterTurningOn();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("Empty Trash automatically?")));
    find<QPushButton>(QStringLiteral("fileRulesTrashEnable"))->click();

    const FileRulesTrustSettings stored = storedTrust();
    EXPECT_TRUE(stored.hasConfirmedTrashEmpty);
    EXPECT_TRUE(stored.autoEmptyTrash);
    EXPECT_TRUE(rules().isTrashTimerRunning());
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("fileRulesTrashToggle"))->isChecked());
    EXPECT_TRUE(shown(QStringLiteral("fileRulesTrashAge")));
    EXPECT_TRUE(shown(QStringLiteral("fileRulesTrashSilent")));
    EXPECT_EQ(find<NumberStepper>(QStringLiteral("fileRulesTrashAge"))->label()->text(),
              QStringLiteral("Older than 30 days"));

    find<QCheckBox>(QStringLiteral("fileRulesTrashToggle"))->click();
    EXPECT_FALSE(rules().trust().autoEmptyTrash);
    EXPECT_FALSE(rules().isTrashTimerRunning());
    // The earlier alert is deleted once closed; wait for that, so a new one would show.
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->trashAlert() == nullptr; }, 30000));
    EXPECT_EQ(trashAlertAfterTurningOn(), nullptr);
    EXPECT_TRUE(rules().trust().autoEmptyTrash);
}

TEST_F(FileRulesViewTest, AStoredAgeAbove365ShowsItselfAndHiddenValuesStay)
{
    FileRulesTrustSettings trust;
    trust.autoEmptyTrash = true;
    trust.hasConfirmedTrashEmpty = true;
    trust.trashAgeDays = 400;
    trust.silentTrashEmpty = true;
    // Saved before show(), so the screen opens on these values instead of the defaults.
    ASSERT_TRUE(filerules::saveTrust(trust).ok());
    show();
    auto *age = find<NumberStepper>(QStringLiteral("fileRulesTrashAge"));
    EXPECT_EQ(age->label()->text(), QStringLiteral("Older than 400 days"));
    // 400 lies above the stepper's top of 365, so stepping up is off. Showing the value doesn't
    // pull it into range, and neither does hiding the row and showing it again.
    EXPECT_FALSE(age->incrementButton()->isEnabled());

    find<QCheckBox>(QStringLiteral("fileRulesTrashToggle"))->click();
    EXPECT_FALSE(shown(QStringLiteral("fileRulesTrashAge")));
    EXPECT_FALSE(shown(QStringLiteral("fileRulesTrashSilent")));
    // Turning the option off hides its controls but leaves their values stored, so turning it on
    // again brings back the user's own numbers.
    EXPECT_EQ(storedTrust().trashAgeDays, 400);
    EXPECT_TRUE(storedTrust().silentTrashEmpty);

    find<QCheckBox>(QStringLiteral("fileRulesTrashToggle"))->click();
    EXPECT_EQ(age->label()->text(), QStringLiteral("Older than 400 days"));
    // One step down from 400 lands on 365, the top of the range, instead of 399.
    age->decrementButton()->click();
    EXPECT_EQ(rules().trust().trashAgeDays, 365);
    EXPECT_EQ(storedTrust().trashAgeDays, 365);
}

TEST_F(FileRulesViewTest, ANonJsonImportReportsAndKeepsRulesAndNotice)
{
    FakeFilePanels panels;
    show();
    // A notice is planted first, so that the failed import can be seen to leave it alone. The
    // failure is reported through lastError() instead.
    rules().setLastNotice(QStringLiteral("Earlier notice"));
    const auto before = rules().rules();
    panels.importPath = userFolder + QStringLiteral("/not-json.json");
    writeFile(*panels.importPath, "this is not json");
    find<QPushButton>(QStringLiteral("fileRulesImportButton"))->click();
    EXPECT_TRUE(state->lastError().has_value());
    EXPECT_EQ(rules().rules(), before);
    EXPECT_EQ(rules().lastNotice(), QStringLiteral("Earlier notice"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("fileRulesNotice"))->text(), QStringLiteral("Earlier notice"));
}

TEST_F(FileRulesViewTest, ExportingNoRulesWritesADocumentThatImportsBack)
{
    FakeFilePanels panels;
    show();
    // Cuts the list to one rule so that the import notice has a known count. The export and the
    // import below use the same path, which makes this a round trip.
    rules().importDocument({rules().rules().first()}, {});
    panels.exportPath = userFolder + QStringLiteral("/vellomar-rules.json");
    find<QPushButton>(QStringLiteral("fileRulesExportButton"))->click();
    EXPECT_EQ(rules().lastNotice(), QStringLiteral("Exported rules."));

    panels.importPath = panels.exportPath;
    find<QPushButton>(QStringLiteral("fileRulesImportButton"))->click();
    EXPECT_FALSE(state->lastError().has_value());
    EXPECT_EQ(rules().lastNotice(), QStringLiteral("Imported 1 rules."));

    // No rules at all still gives a readable document.
    while (!rules().rules().isEmpty())
        rules().removeRule(rules().rules().first().id);
    // Overwrites the first export. The key has to be in the document even when the list under it
    // is empty.
    find<QPushButton>(QStringLiteral("fileRulesExportButton"))->click();
    QFile written(*panels.exportPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("\"rules\""));
    EXPECT_EQ(rules().lastNotice(), QStringLiteral("Exported rules."));
}

// An imported watched folder that Vellomar keeps is left out, and the notice says so after the
// count instead of being replaced by it.
TEST_F(FileRulesViewTest, AnImportNamesTheWatchedFolderItLeftOut)
{
    FakeFilePanels panels;
    show();
    const QString kept = platform::supportDirectory();
    // The current folders plus one that is Vellomar's own support folder. The import keeps the one
    // that is allowed, so the count at the end is 1 although the document lists 2.
    filerules::FileRulesDocument document{{rules().rules().first()}, rules().folders()};
    document.folders.append(filerules::WatchedFolder{QUuid::createUuid(), kept, true, false, false});
    panels.importPath = userFolder + QStringLiteral("/with-kept-folder.json");
    ASSERT_TRUE(filerules::writeRulesDocument(*panels.importPath, document).ok());
    find<QPushButton>(QStringLiteral("fileRulesImportButton"))->click();
    EXPECT_FALSE(state->lastError().has_value());
    // One notice holds the count first and the refusal after it, and the label has to show both
    // parts in full. Leaving a folder out is not an error, so lastError() stays empty.
    const QString notice = QStringLiteral("Imported 1 rules. ") + filerules::keptByVellomarText(kept, core::realHomeDirectoryPath());
    EXPECT_EQ(rules().lastNotice(), notice);
    EXPECT_EQ(find<QLabel>(QStringLiteral("fileRulesNotice"))->text(), notice);
    EXPECT_EQ(rules().folders().size(), 1);
}

// Neither path is set, so both panels answer as cancelled. That is neither a result nor a failure:
// the rules stay, and no notice and no error appear.
TEST_F(FileRulesViewTest, CancelledPanelsChangeNothing)
{
    FakeFilePanels panels;
    show();
    const auto before = rules().rules();
    find<QPushButton>(QStringLiteral("fileRulesImportButton"))->click();
    find<QPushButton>(QStringLiteral("fileRulesExportButton"))->click();
    EXPECT_EQ(rules().rules(), before);
    EXPECT_FALSE(rules().lastNotice().has_value());
    EXPECT_FALSE(state->lastError().has_value());
    EXPECT_FALSE(shown(QStringLiteral("fileRulesNotice")));
}

TEST_F(FileRulesViewTest, FoldersOfferPauseAllAndResumeAllAndNeverRemoveDownloads)
{
    show();
    // The Downloads folder has this fixed id, so its row can be named without asking the
    // controller.
    const QString downloadsSuffix = QStringLiteral("55555555-5555-5555-5555-555555555555");
    EXPECT_TRUE(shown(QStringLiteral("fileFolderPause-") + downloadsSuffix));
    EXPECT_TRUE(shown(QStringLiteral("fileFolderIncludeSubfolders-") + downloadsSuffix));
    EXPECT_FALSE(shown(QStringLiteral("fileFolderRemove-") + downloadsSuffix));
    EXPECT_TRUE(shown(QStringLiteral("fileRulesPauseAll")));
    EXPECT_FALSE(shown(QStringLiteral("fileRulesResumeAll")));

    // One button replaces the other: Pause all is offered until the folders are paused, then
    // Resume all takes its place, and resuming swaps them back.
    find<QPushButton>(QStringLiteral("fileRulesPauseAll"))->click();
    EXPECT_TRUE(rules().allFoldersPaused());
    EXPECT_TRUE(shown(QStringLiteral("fileRulesResumeAll")));
    EXPECT_FALSE(shown(QStringLiteral("fileRulesPauseAll")));
    // Pausing everything must reach the row's own switch, not just the controller's state.
    EXPECT_TRUE(shownChildren<QCheckBox>(view.get(), QStringLiteral("fileFolderPause-") + downloadsSuffix)
                    .first()->isChecked());
    find<QPushButton>(QStringLiteral("fileRulesResumeAll"))->click();
    EXPECT_FALSE(rules().allFoldersPaused());
    EXPECT_TRUE(shown(QStringLiteral("fileRulesPauseAll")));
}

TEST_F(FileRulesViewTest, AddedFoldersShowTheHomeAsTildeAndCanBeRemoved)
{
    const QString home = core::realHomeDirectoryPath();
    // The folder panel answers with the home folder itself, the shortest case for the tilde: the
    // path shown is ~ alone, with nothing after it.
    FakePanel panel({home});
    show();
    find<QPushButton>(QStringLiteral("fileRulesAddFolder"))->click();
    EXPECT_EQ(panel.shown, 1);
    ASSERT_EQ(rules().folders().size(), 2);
    const filerules::WatchedFolder added = rules().folders().last();
    EXPECT_EQ(labelText(view.get(), QStringLiteral("fileFolderPath-") + suffix(added.id)), QStringLiteral("~"));
    EXPECT_EQ(labelText(view.get(), QStringLiteral("fileFolderPath-55555555-5555-5555-5555-555555555555")),
              filerules::homeRelativePath(downloads, home));
    EXPECT_EQ(shownChildren(view.get(), QStringLiteral("fileFolderPath-") + suffix(added.id)).first()->palette().color(
                  QPalette::WindowText),
              ui::color::tertiary());

    shownChildren<QPushButton>(view.get(), QStringLiteral("fileFolderRemove-") + suffix(added.id)).first()->click();
    EXPECT_EQ(rules().folders().size(), 1);
    // The controller drops the folder at once, but its row may go a little later, so its absence
    // is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(QStringLiteral("fileFolderRemove-") + suffix(added.id)); }));
}

TEST_F(FileRulesViewTest, UpOnTheFirstRuleAndDownOnTheLastWriteNothing)
{
    show();
    const QList<FileRule> before = rules().rules();
    ASSERT_GE(before.size(), 2);
    const QByteArray stored = rulesDocument();
    // Deleting the document makes a write visible: if the file is back, something was saved. The
    // wait inside rulesDocument() just before matters, since a write still queued would recreate
    // the file and look like one caused by the clicks.
    QFile::remove(filerules::rulesDocumentPath());
    rowButton(QStringLiteral("fileRuleToggle-") + suffix(before.first().id), QStringLiteral("Up"))->click();
    rowButton(QStringLiteral("fileRuleToggle-") + suffix(before.last().id), QStringLiteral("Down"))->click();
    EXPECT_EQ(rules().rules(), before);
    EXPECT_TRUE(rulesDocument().isEmpty());

    // The counterpart: a move that does change the order brings the file back, so the empty result
    // above wasn't due to looking in the wrong place.
    rowButton(QStringLiteral("fileRuleToggle-") + suffix(before.first().id), QStringLiteral("Down"))->click();
    EXPECT_EQ(rules().rules().at(1).id, before.first().id);
    EXPECT_FALSE(rulesDocument().isEmpty());
    EXPECT_FALSE(stored.isEmpty());
}

TEST_F(FileRulesViewTest, DownKeepsFocusOnTheMovedRowAndTheButtonUnderThePointer)
{
    show();
    // A lower window than show() gives leaves the list less height, so its scroll position
    // matters.
    view->resize(1100, 600);
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const QUuid moved = rules().rules().at(1).id;
    QPushButton *down = rowButton(QStringLiteral("fileRuleToggle-") + suffix(moved), QStringLiteral("Down"));
    ASSERT_NE(down, nullptr);
    auto *area = qobject_cast<QScrollArea *>(view->findChild<QWidget *>(QStringLiteral("fileRulesList"))->parentWidget());
    ASSERT_NE(area, nullptr);
    // Scrolls with a vertical margin of 200 pixels, so the button isn't right at the edge of the
    // viewport. The pending layout is then carried out before the position is taken; otherwise the
    // comparisons below could start from a stale place.
    area->ensureWidgetVisible(down, 0, 200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPoint where = down->mapTo(area->viewport(), QPoint(0, 0));

    // The rule starts at index 1 and goes down twice, to 2 and then 3, through the same button
    // pointer. Its row moves down in the list while its place in the viewport has to stay equal,
    // so the list must scroll along with it. This needs at least four rules.
    for (int expectedIndex : {2, 3}) {
        QTest::mouseClick(down, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        SCOPED_TRACE(expectedIndex);
        EXPECT_EQ(rules().rules().at(expectedIndex).id, moved);
        // The same button, not a rebuilt one, still has focus and sits where it was clicked.
        EXPECT_EQ(QApplication::focusWidget(), down);
        EXPECT_EQ(down->mapTo(area->viewport(), QPoint(0, 0)), where);
    }
}

TEST_F(FileRulesViewTest, ASwitchInARowChangesThatRowInPlace)
{
    show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const QString downloads = QStringLiteral("55555555-5555-5555-5555-555555555555");
    auto *pause = find<QCheckBox>(QStringLiteral("fileFolderPause-") + downloads);
    const QPoint where = pause->mapTo(view.get(), QPoint(0, 0));
    // Aims near the left edge at mid height, where the box of the switch is drawn, rather than at
    // the centre of a widget that may be wider than its text.
    QTest::mouseClick(pause, Qt::LeftButton, {}, QPoint(6, pause->height() / 2));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(rules().folders().first().isPaused);
    // Equal pointers show that the row was updated and not rebuilt. A rebuilt switch would lose
    // the keyboard focus, which is checked next.
    EXPECT_EQ(find<QCheckBox>(QStringLiteral("fileFolderPause-") + downloads), pause);
    EXPECT_TRUE(pause->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), pause);
    EXPECT_EQ(pause->mapTo(view.get(), QPoint(0, 0)), where);

    const QUuid first = rules().rules().first().id;
    auto *toggle = find<QCheckBox>(QStringLiteral("fileRuleToggle-") + suffix(first));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(6, toggle->height() / 2));
    EXPECT_FALSE(rules().rules().first().isEnabled);
    EXPECT_EQ(find<QCheckBox>(QStringLiteral("fileRuleToggle-") + suffix(first)), toggle);
    EXPECT_EQ(QApplication::focusWidget(), toggle);
}

TEST_F(FileRulesViewTest, TheLeftColumnFitsItsContentAndTheCardsTheirTexts)
{
    platform::RecordingNotificationCenter center;
    notifications::NotificationPermissionMonitor monitor(center);
    // The banner offers its button only where a settings program is installed.
    notifications::MacPermissionPane::setProgramFinderForTesting(
        [](const QString &program) -> QString { return QStringLiteral("/usr/bin/") + program; });
    show(&monitor);
    monitor.setStateForTesting(notifications::NotificationPermissionState::denied);
    // A rule name far wider than the column.
    FileRule longName = ruleWith(QString(60, QLatin1Char('W')), FileRuleAction::quarantine());
    // 60 wide letters without a space leave no place to wrap, so the name has to be shortened to
    // fit.
    rules().upsert(longName);
    // A banner that turns its button under its texts lays out once more after its resize.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    auto *area = qobject_cast<QScrollArea *>(view->findChild<QWidget *>(QStringLiteral("fileRulesList"))->parentWidget());
    ASSERT_NE(area, nullptr);
    QWidget *list = area->widget();
    EXPECT_LE(list->width(), area->viewport()->width());
    for (QWidget *child : list->findChildren<QWidget *>()) {
        // Hidden widgets and those at most one pixel wide are skipped, as they take no visible
        // room. The rest are mapped into the list's own coordinates first, because a child's
        // geometry is relative to its direct parent.
        if (!child->isVisibleTo(list) || child->width() <= 1)
            continue;
        const QRect box(child->mapTo(list, QPoint(0, 0)), child->size());
        EXPECT_LE(box.right(), list->width()) << child->metaObject()->className() << " "
                                              << child->objectName().toStdString();
        // A wrapped text gets the height it needs at its width: nothing is cut off.
        if (auto *label = qobject_cast<QLabel *>(child); label && label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }

    auto *longToggle = find<QCheckBox>(QStringLiteral("fileRuleToggle-") + suffix(longName.id));
    // 0x2026 is the ellipsis character. The text on screen is cut, while the accessible name keeps
    // all 60 letters for screen readers.
    EXPECT_TRUE(longToggle->text().endsWith(QChar(0x2026))) << longToggle->text().toStdString();
    EXPECT_EQ(longToggle->accessibleName(), longName.name);

    // The Watching card ends below its last control, not a screen further down.
    auto *card = view->findChild<filerules::screens::WatchingCard *>();
    // Finds the bottom of the lowest shown direct child, then allows at most 16 pixels of card
    // below it. Children of one pixel or less in height don't count, as they would not be seen.
    int lowest = 0;
    for (QWidget *child : card->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(card) && child->height() > 1)
            lowest = std::max(lowest, child->geometry().bottom());
    EXPECT_LE(card->height() - lowest, 14 + 2);

    // The guidance in the narrow card puts its button under the texts.
    auto *banner = find<ui::PermissionGuidanceBanner>(QStringLiteral("fileRulesNotificationGuidance"));
    auto *message = banner->findChild<QLabel *>(QStringLiteral("permissionGuidanceMessage"));
    EXPECT_GE(banner->primaryButton()->y(), message->geometry().bottom());
    // The finder was set by a static call and outlasts this test's objects, so the normal search
    // for executables is put back for later tests.
    notifications::MacPermissionPane::setProgramFinderForTesting(
        [](const QString &program) { return QStandardPaths::findExecutable(program); });
}

TEST(PermissionGuidanceBannerLayout, TheButtonSitsBesideTheTextsWhenThereIsRoom)
{
    ui::PermissionGuidanceBanner banner(QStringLiteral("Notifications are off"),
                                                   QStringLiteral("Turn them on to see alerts."),
                                                   QStringLiteral("Open Notifications settings"), [] {});
    auto *message = banner.findChild<QLabel *>(QStringLiteral("permissionGuidanceMessage"));
    // Wide, narrow and wide again: the third round shows that the button returns to the side after
    // having been put below. The height is asked for anew at each width, since it depends on which
    // arrangement is used.
    for (const int width : {720, 300, 720}) {
        SCOPED_TRACE(width);
        banner.resize(width, banner.heightForWidth(width));
        banner.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QRect button = banner.primaryButton()->geometry();
        if (width > 600) {
            EXPECT_GE(button.left(), message->geometry().right());
        } else {
            EXPECT_GE(button.top(), message->geometry().bottom());
        }
        EXPECT_LE(button.right(), banner.width());
    }
}

TEST_F(FileRulesViewTest, DeleteThenAddAppendsWithoutOpeningTheEditor)
{
    show();
    const QList<FileRule> before = rules().rules();
    rowButton(QStringLiteral("fileRuleToggle-") + suffix(before.first().id), QStringLiteral("Delete"))->click();
    ASSERT_EQ(rules().rules().size(), before.size() - 1);
    // Looks for the id in lower case here and in upper case below, so the check doesn't depend on
    // how the document spells it.
    EXPECT_FALSE(rulesDocument().contains(before.first().id.toString(QUuid::WithoutBraces).toUtf8()));
    EXPECT_FALSE(rulesDocument().contains(before.first().id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));

    find<QPushButton>(QStringLiteral("fileRulesAddRule"))->click();
    ASSERT_EQ(rules().rules().size(), before.size());
    // The remaining rules keep their order and the new one comes last: the list without its final
    // element equals the old list without its first.
    EXPECT_EQ(rules().rules().mid(0, before.size() - 1), before.mid(1));
    EXPECT_TRUE(view->findChildren<QDialog *>().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("fileRuleToggle-") + suffix(rules().rules().last().id)); }));
}

TEST_F(FileRulesViewTest, RuleRowsShowActionTitlesAndWarnOnlyAboutTheDocumentsRoot)
{
    show();
    const QString documents = rules().paths().documents;
    // Two moves separate the documents folder itself from a folder below it; the other three
    // actions have no destination at all.
    const QList<FileRule> list = {
        ruleWith(QStringLiteral("Root"), FileRuleAction::moveToFolder(documents)),
        ruleWith(QStringLiteral("Sub"), FileRuleAction::moveToFolder(documents + QStringLiteral("/Filed"))),
        ruleWith(QStringLiteral("Renamer"), FileRuleAction::rename(FileRuleAction::kDefaultRenamePattern)),
        ruleWith(QStringLiteral("Held"), FileRuleAction::quarantine()),
        ruleWith(QStringLiteral("Look"), FileRuleAction::sendToReview()),
    };
    rules().importDocument(list, {});
    // Of the two moves, just the one straight into the documents folder earns a warning, though
    // both show a destination. Actions without a folder show neither line.
    const struct {
        int index;
        const char *title;
        bool destination;
        bool warning;
    } cases[] = {
        {0, "Move to folder", true, true},
        {1, "Move to folder", true, false},
        {2, "Rename", false, false},
        {3, "Quarantine", false, false},
        {4, "Send to Review", false, false},
    };
    for (const auto &c : cases) {
        const QString id = suffix(list.at(c.index).id);
        EXPECT_EQ(labelText(view.get(), QStringLiteral("fileRuleAction-") + id), QString::fromUtf8(c.title));
        EXPECT_EQ(shown(QStringLiteral("fileRuleDestination-") + id), c.destination) << c.index;
        EXPECT_EQ(shown(QStringLiteral("fileRuleDocumentsWarning-") + id), c.warning) << c.index;
        if (c.destination) {
            // The quietest caption colour, below the summary's secondary one.
            const auto *destination = shownChildren(view.get(), QStringLiteral("fileRuleDestination-") + id).first();
            EXPECT_EQ(destination->palette().color(QPalette::WindowText), ui::color::tertiary()) << c.index;
            EXPECT_NE(ui::color::tertiary(), ui::color::secondary());
        }
    }
    // The import replaced the list, and none of these five is the old installers rule, so no age
    // stepper is left.
    EXPECT_TRUE(shownChildren(view.get(), QStringLiteral("fileRuleInstallerAge")).isEmpty());
}

TEST_F(FileRulesViewTest, OnlyTheOldInstallersRowHasTheAgeStepper)
{
    show();
    const auto steppers = shownChildren<NumberStepper>(view.get(), QStringLiteral("fileRuleInstallerAge"));
    ASSERT_EQ(steppers.size(), 1);
    const QWidget *row = steppers.first()->parentWidget();
    // The stepper's parent is taken as the row, and the switch with this fixed id must be inside
    // it, which ties the stepper to one particular rule.
    EXPECT_NE(row->findChild<QWidget *>(QStringLiteral("fileRuleToggle-33333333-3333-3333-3333-333333333333")), nullptr);
    const int days = rules().installerAgeDays();
    steppers.first()->incrementButton()->click();
    EXPECT_EQ(rules().installerAgeDays(), days + 1);
}

TEST_F(FileRulesViewTest, OpeningTheScreenPlansWhatDownloadsHoldsWithoutWatching)
{
    // Files that were there before the screen opened: nothing edited, no pass, no watching.
    for (const char *name : {"invoice-march.pdf", "manual.pdf", "notes.txt"})
        download(QLatin1String(name));
    show();
    // Planning is already under way when show() returns: opening the screen asked for it, with no
    // edit and no call from the test.
    EXPECT_TRUE(rules().isPlanningPreview());
    waitForPreview();
    EXPECT_FALSE(rules().isWatching());
    // Three files but a count of two: a file that gets no plan isn't counted.
    EXPECT_EQ(labelText(view.get(), QStringLiteral("fileRulesPreviewCount")), QStringLiteral("2"));
    EXPECT_TRUE(shown(QStringLiteral("fileRulesPreviewList")));
    EXPECT_FALSE(shown(QStringLiteral("fileRulesPreviewEmpty")));
}

TEST_F(FileRulesViewTest, TheBadgeCountsThePreviewRowsAndTheTitleFollowsDryRun)
{
    show();
    // Count 0 sets the rule without adding files, which gives the empty state a known cause before
    // the same rule meets three files.
    planTextFiles(0);
    EXPECT_EQ(labelText(view.get(), QStringLiteral("fileRulesPreviewCount")), QStringLiteral("0"));
    EXPECT_TRUE(shown(QStringLiteral("fileRulesPreviewEmpty")));
    EXPECT_FALSE(shown(QStringLiteral("fileRulesPreviewList")));

    planTextFiles(3);
    EXPECT_EQ(labelText(view.get(), QStringLiteral("fileRulesPreviewCount")), QStringLiteral("3"));
    EXPECT_EQ(view->previewColumn()->planModel().rowCount(), 3);
    EXPECT_TRUE(shown(QStringLiteral("fileRulesPreviewList")));
    EXPECT_FALSE(shown(QStringLiteral("fileRulesPreviewEmpty")));

    EXPECT_EQ(labelText(view.get(), QStringLiteral("fileRulesPreviewTitle")), QStringLiteral("Would file"));
    // Dry run changes the title, while the three planned rows are still there right after the
    // click.
    find<QCheckBox>(QStringLiteral("fileRulesDryRunToggle"))->click();
    EXPECT_EQ(labelText(view.get(), QStringLiteral("fileRulesPreviewTitle")), QStringLiteral("Dry run"));
    EXPECT_EQ(view->previewColumn()->planModel().rowCount(), 3);
}

// Preview rows were all one height, the reason cut to 2 lines and the name to 1: each row now
// shows its whole reason and up to 2 lines of its name, and Copy copies the reason.
TEST_F(FileRulesViewTest, PreviewRowsShowTheWholeReasonAndCopyIt)
{
    show();
    // Plan items made in memory and handed straight to the controller, so no files or rules have
    // to produce texts of these lengths.
    const auto item = [](const QString &name, const QString &reason) {
        filerules::FileRulePlanItem planned;
        planned.path = QStringLiteral("/x/") + name;
        planned.fileName = name;
        planned.reason = reason;
        return planned;
    };
    const QString longReason = QStringLiteral("Rule “Long” · ") + QStringLiteral("Name contains words ").repeated(40)
        + QStringLiteral("· Move to folder → ~/Filed/At/The/End");
    const QString longName = QStringLiteral("a-very-long-file-name-").repeated(30) + QStringLiteral(".pdf");
    rules().publishPreview({item(QStringLiteral("short.pdf"), QStringLiteral("Rule “Short” · Move to folder → ~/F")),
                            item(QStringLiteral("reasoned.pdf"), longReason),
                            item(longName, QStringLiteral("Rule “Short” · Move to folder → ~/F"))});
    auto *list = find<QListView>(QStringLiteral("fileRulesPreviewList"));
    const auto height = [list](int row) { return list->visualRect(list->model()->index(row, 0)).height(); };
    // The list may lay out its rows later, so heights are compared once all three are above zero.
    ASSERT_TRUE(QTest::qWaitFor([&] { return height(0) > 0 && height(1) > 0 && height(2) > 0; }));
    const int reasonLine = QFontMetrics(ui::textStyleFont(ui::TextStyle::caption)).lineSpacing();
    const int nameLine = QFontMetrics(ui::textStyleFont(ui::TextStyle::body, QFont::Medium)).lineSpacing();
    // Row 0, with a short name and a short reason, is the base. Row 1 has the long reason and must
    // be at least three caption lines taller. Row 2 has a name of 664 characters and must be
    // exactly one name line taller, so the second line is given and a third is not.
    EXPECT_GE(height(1) - height(0), 3 * reasonLine) << "the whole long reason, not two lines of it";
    EXPECT_EQ(height(2) - height(0), nameLine) << "a long name takes two lines, no more";

    list->setFocus();
    // Copy acts on the current row, so the one with the long reason is made current first. The
    // clipboard must hold the reason as it was given, not a shortened form.
    list->setCurrentIndex(list->model()->index(1, 0));
    auto *copy = list->findChild<QAction *>(QStringLiteral("fileRulesCopyReason"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(list->actions().contains(copy));
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longReason);
}

TEST_F(FileRulesViewTest, DroppingThreeFilesTestsTheFirstAndClearForgetsIt)
{
    show();
    planTextFiles(0);
    QList<QUrl> urls;
    for (const char *name : {"first.txt", "second.txt", "third.txt"}) {
        writeFile(userFolder + QLatin1Char('/') + QLatin1String(name), "text");
        urls.append(QUrl::fromLocalFile(userFolder + QLatin1Char('/') + QLatin1String(name)));
    }
    auto *zone = view->findChild<SampleDropZone *>();
    ASSERT_NE(zone, nullptr);
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(10, 10);
    // The events are sent straight to the zone, without a real drag, but in the usual order: the
    // enter event marks the zone as targeted and the drop clears the mark.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(zone->isTargeted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &drop);
    EXPECT_FALSE(zone->isTargeted());
    EXPECT_EQ(rules().sampleFileName(), QStringLiteral("first.txt"));
    // One row for the one rule that applies to first.txt; the two other files add none.
    const auto rows = shownChildren<QLabel>(view.get(), QStringLiteral("fileRulesSampleRow"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()->text(), QStringLiteral("• Text files → Move to folder"));

    QPushButton *clear = nullptr;
    for (QPushButton *button : zone->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Clear"))
            clear = button;
    ASSERT_NE(clear, nullptr);
    // Clear takes away the sample's name, its rule rows and finally the button itself, as nothing
    // is left to clear.
    clear->click();
    EXPECT_FALSE(rules().sampleFileName().has_value());
    EXPECT_TRUE(shownChildren(view.get(), QStringLiteral("fileRulesSampleRow")).isEmpty());
    EXPECT_TRUE(clear->isHidden());
}

// A sample chosen with "Choose file…" lists its rules without moving the button, and "Clear"
// takes them away without sliding anything under the pointer that pressed it: the buttons
// are looked at whenever the zone or the preview paints.
TEST_F(FileRulesViewTest, TheSampleButtonsStayWhereTheyWereClicked)
{
    FakeFilePanels panels;
    show();
    // Three planned rows make the preview list visible, so that it paints and can be watched along
    // with the zone.
    planTextFiles(3);
    panels.samplePath = userFolder + QStringLiteral("/sample.txt");
    writeFile(*panels.samplePath, "text");
    auto *zone = view->findChild<SampleDropZone *>();
    ASSERT_NE(zone, nullptr);
    auto *pick = find<QPushButton>(QStringLiteral("fileRulesSamplePick"));
    QPushButton *clear = nullptr;
    for (QPushButton *button : zone->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Clear"))
            clear = button;
    ASSERT_NE(clear, nullptr);
    // Paints are expected once the window is exposed, so the watching starts after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    PlaceWatch places(view.get());
    places.keep(pick, QStringLiteral("“Choose file…”"));
    places.lookAtPaintsOf({pick, zone, find<QWidget>(QStringLiteral("fileRulesPreviewList"))});

    QTest::mouseClick(pick, Qt::LeftButton);
    ASSERT_EQ(shownChildren(view.get(), QStringLiteral("fileRulesSampleRow")).size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return places.looks() > 0 && clear->isVisible(); }));

    // Taken before the click, since Clear hides itself and its place may no longer be valid
    // afterwards.
    const QPoint clearCentre = clear->mapTo(view.get(), clear->rect().center());
    QTest::mouseClick(clear, Qt::LeftButton);
    ASSERT_TRUE(clear->isHidden());
    // Remembers how many looks there were and then waits for one more, so that the layout without
    // the sample has been painted at least once before the places are judged.
    const int looked = places.looks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return places.looks() > looked; }));
    places.look();
    EXPECT_TRUE(places.moved().isEmpty()) << places.moved().join(QStringLiteral(", ")).toStdString() << " moved";
    // A second click at the same spot must not press something else: the pointer has to be over
    // the zone or a part of it that isn't a button. Sliding another button under it would fail
    // here.
    QWidget *under = view->childAt(clearCentre);
    EXPECT_TRUE(under && !qobject_cast<QAbstractButton *>(under) && (under == zone || zone->isAncestorOf(under)))
        << "what the pointer that pressed “Clear” is over now moved there: "
        << (under ? under->metaObject()->className() : "nothing");
}

TEST_F(FileRulesViewTest, ADropOfSomethingElseThanFilesIsRefused)
{
    show();
    auto *zone = view->findChild<SampleDropZone *>();
    QMimeData data;
    data.setText(QStringLiteral("just text"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Starts out refused, so an accepted result would have to come from the handling of the event.
    // Plain text carries no file URLs, and the zone must neither take it nor mark itself as
    // targeted.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(zone, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(zone->isTargeted());
}

TEST_F(FileRulesViewTest, FortyOneLogEntriesShowTheFortyNewest)
{
    show();
    EXPECT_TRUE(shown(QStringLiteral("fileRulesActivityEmpty")));
    QList<filerules::FileRuleActivityEntry> entries;
    for (int i = 0; i < 41; ++i)
        entries.append({QUuid::createUuid(), QDateTime::currentDateTime(), QStringLiteral("file-%1").arg(i),
                        QStringLiteral("/tmp/file"), QStringLiteral("Rule"), QStringLiteral("Moved")});
    // 41 entries are one more than the screen lists. They share the rule, the path and the result,
    // so the names file-0 to file-40 are what tells them apart.
    rules().appendActivity(entries);
    const auto rows = shownChildren(view.get(), QStringLiteral("fileRulesActivityRow"));
    EXPECT_EQ(rows.size(), 40);
    EXPECT_FALSE(shown(QStringLiteral("fileRulesActivityEmpty")));
    QStringList names;
    for (QWidget *row : rows)
        names.append(row->findChild<QLabel *>()->text());
    // The rows follow the order of activity(): its first entry heads the screen, and its last one
    // is the entry left out.
    EXPECT_EQ(names.first(), rules().activity().first().fileName);
    EXPECT_FALSE(names.contains(rules().activity().last().fileName));
}

// Checks how the texts of an editor row become typed conditions. The extension text is split at
// commas; spaces, tabs and dots around a part are stripped, letters are lowered and parts with
// nothing left are dropped, which leaves pdf, jpg and png. A name text keeps its spaces, and a
// kind without a value ignores both text and days.
TEST(ConditionDrafts, BecomeConditionsWithTheirFallbacks)
{
    const auto draft = [](FileRuleConditionKind kind, QString text, int64_t days, QString bytes) {
        ConditionDraft d;
        d.kind = kind;
        d.text = std::move(text);
        d.days = days;
        d.bytes = std::move(bytes);
        return d;
    };
    // Sizes accept a sign: +2048 gives 2048 and -5 stays -5. The texts that give no usable number,
    // which are 12 KB, an empty one and 99999999999999999999 (too large for 64 bits), become 0. A
    // distance of 0 for near duplicates is raised to 1, while 0 days for a creation date stays 0.
    const struct {
        ConditionDraft draft;
        FileRuleCondition expected;
    } cases[] = {
        {draft(FileRuleConditionKind::extensionIn, QStringLiteral(" .PDF, ,\tJpg. ,..,png"), 30, {}),
         FileRuleCondition::extensionIn({QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("png")})},
        {draft(FileRuleConditionKind::nameContains, QStringLiteral("  keep spaces "), 30, {}),
         FileRuleCondition::withText(FileRuleConditionKind::nameContains, QStringLiteral("  keep spaces "))},
        {draft(FileRuleConditionKind::sizeGreaterThan, {}, 30, QStringLiteral("+2048")),
         FileRuleCondition::withNumber(FileRuleConditionKind::sizeGreaterThan, 2048)},
        {draft(FileRuleConditionKind::sizeLessThan, {}, 30, QStringLiteral("-5")),
         FileRuleCondition::withNumber(FileRuleConditionKind::sizeLessThan, -5)},
        {draft(FileRuleConditionKind::sizeLessThan, {}, 30, QStringLiteral("12 KB")),
         FileRuleCondition::withNumber(FileRuleConditionKind::sizeLessThan, 0)},
        {draft(FileRuleConditionKind::sizeLessThan, {}, 30, QStringLiteral("99999999999999999999")),
         FileRuleCondition::withNumber(FileRuleConditionKind::sizeLessThan, 0)},
        {draft(FileRuleConditionKind::sizeLessThan, {}, 30, QString()),
         FileRuleCondition::withNumber(FileRuleConditionKind::sizeLessThan, 0)},
        {draft(FileRuleConditionKind::nearDuplicate, {}, 0, {}),
         FileRuleCondition::withNumber(FileRuleConditionKind::nearDuplicate, 1)},
        {draft(FileRuleConditionKind::createdNewerThanDays, {}, 0, {}),
         FileRuleCondition::withNumber(FileRuleConditionKind::createdNewerThanDays, 0)},
        {draft(FileRuleConditionKind::isUnique, QStringLiteral("ignored"), 3, {}),
         FileRuleCondition::bare(FileRuleConditionKind::isUnique)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.draft.makeCondition(), c.expected) << c.draft.text.toStdString() << c.draft.bytes.toStdString();

    // The way back from a condition to the row's texts. A condition that has no size still gets
    // the byte text 1048576, so the size field isn't blank if the row is switched to a size kind.
    const ConditionDraft fromExtensions = ConditionDraft::fromCondition(
        FileRuleCondition::extensionIn({QStringLiteral("pdf"), QStringLiteral("doc")}));
    EXPECT_EQ(fromExtensions.text, QStringLiteral("pdf, doc"));
    EXPECT_EQ(fromExtensions.bytes, QStringLiteral("1048576"));
    EXPECT_EQ(ConditionDraft::fromCondition(FileRuleCondition::withNumber(FileRuleConditionKind::sizeLessThan, -7)).bytes,
              QStringLiteral("-7"));
    // Parts are trimmed and empty ones dropped, so the doubled and the trailing comma add no tags.
    EXPECT_EQ(filerules::screens::tagsFromText(QStringLiteral("a, , b ,c,")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(FileRulesViewTest, TheEditorSavesWithItsFallbacks)
{
    show();
    // A new id that belongs to no watched folder, as a rule could hold after its folder was
    // removed.
    const QUuid orphan = QUuid::createUuid();
    FileRule tagged = ruleWith(QStringLiteral("Tagger"), FileRuleAction::addTags({QStringLiteral("a"), QStringLiteral("b")}));
    FileRule moving = ruleWith(QStringLiteral("Mover"), FileRuleAction::moveToFolder(userFolder + QStringLiteral("/Out")));
    FileRule held = ruleWith(QStringLiteral("Held"), FileRuleAction::quarantine());
    held.folderIDs = {orphan};
    // Imported in this order, so the blocks below can read their results at index 0, 1 and 2.
    rules().importDocument({tagged, moving, held}, {});

    {   // Name fallback and tags.
        // The sheet is used without being shown, and save() writes into the controller. A name
        // made of spaces counts as empty and is replaced, whereas the next block shows that spaces
        // around a real name are kept as typed.
        FileRuleEditorSheet editor(rules(), tagged);
        EXPECT_EQ(editor.findChild<QLineEdit *>(QStringLiteral("fileRuleEditorTags"))->text(), QStringLiteral("a, b"));
        editor.findChild<QLineEdit *>(QStringLiteral("fileRuleEditorName"))->setText(QStringLiteral("   "));
        editor.findChild<QLineEdit *>(QStringLiteral("fileRuleEditorTags"))->setText(QStringLiteral("a, , b ,c,"));
        editor.save();
        EXPECT_EQ(rules().rules().at(0).name, QStringLiteral("Untitled rule"));
        EXPECT_EQ(rules().rules().at(0).action.tags, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    }
    {   // A move switched to Rename saves the default pattern and no destination; spaces kept.
        FileRuleEditorSheet editor(rules(), moving);
        editor.findChild<QLineEdit *>(QStringLiteral("fileRuleEditorName"))->setText(QStringLiteral(" Mover "));
        auto *action = editor.findChild<QComboBox *>(QStringLiteral("fileRuleEditorAction"));
        // Chosen by its text, so the test doesn't depend on the order of the list. The saved
        // action is compared as a whole below, so a destination left over from the move would
        // fail.
        action->setCurrentIndex(action->findText(QStringLiteral("Rename")));
        editor.save();
        EXPECT_EQ(rules().rules().at(1).name, QStringLiteral(" Mover "));
        EXPECT_EQ(rules().rules().at(1).action, FileRuleAction::rename(FileRuleAction::kDefaultRenamePattern));
    }
    {   // Quarantine switched to a folder action shows the default destination; the orphan id stays.
        FileRuleEditorSheet editor(rules(), held);
        auto *destination = editor.findChild<QLineEdit *>(QStringLiteral("fileRuleEditorDestination"));
        // Quarantine has no destination of its own, so the field already holds the default, and
        // switching to a copy finds a folder there.
        EXPECT_EQ(destination->text(), rules().paths().documents + QStringLiteral("/Filed"));
        auto *action = editor.findChild<QComboBox *>(QStringLiteral("fileRuleEditorAction"));
        action->setCurrentIndex(action->findText(QStringLiteral("Copy to folder")));
        editor.save();
        EXPECT_EQ(rules().rules().at(2).action, FileRuleAction::copyToFolder(rules().paths().documents + QStringLiteral("/Filed")));
        // An id the sheet can't offer must survive saving. Dropping it would leave the list empty,
        // and an empty list means all watched folders, so the rule would silently widen.
        EXPECT_EQ(rules().rules().at(2).folderIDs, QList<QUuid>{orphan});
    }
    {   // "All watched folders" off with nothing ticked saves all folders.
        FileRuleEditorSheet editor(rules(), tagged);
        editor.findChild<QCheckBox *>(QStringLiteral("fileRuleEditorAllFolders"))->setChecked(false);
        // The box for Downloads exists but isn't ticked. Nothing ticked gives an empty id list,
        // which reads as all folders and not as none. The result is taken from editedRule(),
        // without saving.
        EXPECT_FALSE(editor.findChildren<QCheckBox *>(QStringLiteral("fileRuleEditorFolder-55555555-5555-5555-5555-555555555555")).isEmpty());
        EXPECT_TRUE(editor.editedRule().folderIDs.isEmpty());
    }
}

TEST_F(FileRulesViewTest, TheEditorWarnsAboutTheDocumentsRootOnly)
{
    show();
    FileRuleEditorSheet editor(rules(), ruleWith(QStringLiteral("R"), FileRuleAction::moveToFolder(QString())));
    // isVisible() is false for anything in a window that isn't shown, so the sheet must be shown
    // before the warning can be checked.
    editor.show();
    auto *destination = editor.findChild<QLineEdit *>(QStringLiteral("fileRuleEditorDestination"));
    auto *warning = editor.findChild<QLabel *>(QStringLiteral("fileRuleEditorDocumentsWarning"));
    // The warning follows the field as it changes: the documents folder brings it up and a folder
    // below it takes it away again, both without saving.
    destination->setText(rules().paths().documents);
    EXPECT_TRUE(warning->isVisible());
    destination->setText(rules().paths().documents + QStringLiteral("/Filed"));
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(FileRulesViewTest, EscapeNeverSavesAndReturnSavesEvenAnEmptyForm)
{
    show();
    const FileRule first = rules().rules().first();
    view->editRule(first);
    FileRuleEditorSheet *editor = view->ruleEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_GE(editor->minimumWidth(), 520);
    EXPECT_GE(editor->minimumHeight(), 560);
    auto *name = editor->findChild<QLineEdit *>(QStringLiteral("fileRuleEditorName"));
    name->setText(QStringLiteral("Changed"));
    // Escape is pressed with a changed name in the field; the stored rule must still equal the one
    // the sheet was opened with.
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_EQ(rules().rules().first(), first);
    // The closed sheet may go away later, so this is waited for; otherwise the next ruleEditor()
    // could return the old one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->ruleEditor() == nullptr; }));

    rowButton(QStringLiteral("fileRuleToggle-") + suffix(first.id), QStringLiteral("Edit"))->click();
    editor = view->ruleEditor();
    ASSERT_NE(editor, nullptr);
    name = editor->findChild<QLineEdit *>(QStringLiteral("fileRuleEditorName"));
    name->clear();
    // Return in an emptied field still saves. The name falls back to the default, and the equal id
    // shows that the rule was replaced in its place and not added as another.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(rules().rules().first().name, QStringLiteral("Untitled rule"));
    EXPECT_EQ(rules().rules().first().id, first.id);
}

TEST_F(FileRulesViewTest, AddedConditionsSaveAsNameContainsAndKindSwitchesKeepValues)
{
    show();
    FileRuleEditorSheet editor(rules(), ruleWith(QStringLiteral("R"), FileRuleAction::quarantine()));
    editor.addCondition();
    // A new condition starts as a name test with an empty text and is part of the rule even before
    // anything is typed.
    EXPECT_EQ(editor.editedRule().conditions,
              QList<FileRuleCondition>{FileRuleCondition::withText(FileRuleConditionKind::nameContains, QString())});
    auto *row = editor.findChild<filerules::screens::ConditionRow *>();
    ASSERT_NE(row, nullptr);
    row->findChildren<QLineEdit *>().first()->setText(QStringLiteral("Invoice"));
    QComboBox *kind = row->kindPicker();
    kind->setCurrentIndex(kind->findText(filerules::title(FileRuleConditionKind::nearDuplicate)));
    // Near duplicates take the row's day count as their distance, and a new row holds 30, so 30 is
    // saved without being entered. The text Invoice isn't used by this kind but stays in the row
    // and comes back when a name kind is picked again.
    EXPECT_EQ(editor.editedRule().conditions.first(), FileRuleCondition::withNumber(FileRuleConditionKind::nearDuplicate, 30));
    kind->setCurrentIndex(kind->findText(filerules::title(FileRuleConditionKind::nameStartsWith)));
    EXPECT_EQ(editor.editedRule().conditions.first(),
              FileRuleCondition::withText(FileRuleConditionKind::nameStartsWith, QStringLiteral("Invoice")));
}

// Days and distance are two steppers over one number kept by the row. The range of a stepper is
// applied when it is stepped, not when it is shown, so a stored value outside the range survives
// until the user changes it.
TEST(ConditionRowSteppers, DaysAndDistanceShowTheOneValueTheRowSaves)
{
    const auto label = [](NumberStepper *stepper) { return stepper->label()->text(); };
    {   // A date row of 30 days switched to near duplicates shows and saves 30; a step lands in 1…20.
        filerules::screens::ConditionRow row(ConditionDraft::fromCondition(
            FileRuleCondition::withNumber(FileRuleConditionKind::olderThanDays, 30)));
        QComboBox *kind = row.kindPicker();
        kind->setCurrentIndex(kind->findText(filerules::title(FileRuleConditionKind::nearDuplicate)));
        EXPECT_EQ(label(row.distanceStepper()), QStringLiteral("Max distance 30"));
        EXPECT_EQ(row.draft().makeCondition(), FileRuleCondition::withNumber(FileRuleConditionKind::nearDuplicate, 30));
        // 30 is above the top of 20, so stepping up is off, and one step down gives 20 and not 29.
        EXPECT_FALSE(row.distanceStepper()->incrementButton()->isEnabled());
        row.distanceStepper()->decrementButton()->click();
        EXPECT_EQ(label(row.distanceStepper()), QStringLiteral("Max distance 20"));
        // Back to days: the stepped distance is the days now, on screen and saved.
        kind->setCurrentIndex(kind->findText(filerules::title(FileRuleConditionKind::olderThanDays)));
        EXPECT_EQ(label(row.daysStepper()), QStringLiteral("20 days"));
        // 20 becomes 21 here. The distance stepper follows to 21 although its range ends at 20,
        // because both labels show the same number.
        row.daysStepper()->incrementButton()->click();
        EXPECT_EQ(row.draft().makeCondition(), FileRuleCondition::withNumber(FileRuleConditionKind::olderThanDays, 21));
        EXPECT_EQ(label(row.distanceStepper()), QStringLiteral("Max distance 21"));
    }
    {   // A stored distance of 0 opens as 0 and saves 1; a stored 4000 days stays 4000.
        filerules::screens::ConditionRow near(ConditionDraft::fromCondition(
            FileRuleCondition::withNumber(FileRuleConditionKind::nearDuplicate, 0)));
        // The stored 0 is shown as it is; the lower limit of 1 is applied when the condition is
        // made.
        EXPECT_EQ(label(near.distanceStepper()), QStringLiteral("Max distance 0"));
        EXPECT_EQ(near.draft().makeCondition(), FileRuleCondition::withNumber(FileRuleConditionKind::nearDuplicate, 1));
        filerules::screens::ConditionRow old(ConditionDraft::fromCondition(
            FileRuleCondition::withNumber(FileRuleConditionKind::addedOlderThanDays, 4000)));
        // Ages aren't cut on opening or on saving: 4000 is shown and saved unchanged.
        EXPECT_EQ(label(old.daysStepper()), QStringLiteral("4000 days"));
        EXPECT_EQ(old.draft().makeCondition(), FileRuleCondition::withNumber(FileRuleConditionKind::addedOlderThanDays, 4000));
    }
}

} // namespace
