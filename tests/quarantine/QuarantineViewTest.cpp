/*
 * Drives the Quarantine screen as a user would, with clicks, keys, searches and filters, and
 * checks what it shows as well as what became of the records and their files. Apart from the pure
 * width calculation, the tests seed records first, which writes the manifest, builds the state and
 * shows the view. Rows are arranged on a worker and file operations also finish later, so results
 * are polled for with arranged() or eventually() before they are read. The settle value and stored
 * display settings count only if set before the seeding. The file opener is set for the whole
 * program, so a test that replaces it puts it back.
 */
#include "QuarantineViewFixture.h"
#include "platform/Preferences.h"

#include <QSignalSpy>

#include <algorithm>

namespace vellomar::testing {
namespace {

TEST_F(QuarantineViewTest, AnEmptyQuarantineShowsOnlyTheEmptyScreen)
{
    // Seeding nothing still writes a manifest and builds the view, so the empty screen comes from
    // a list of no records and not from a state that was never loaded.
    seed({});
    EXPECT_EQ(shownChildren(view.get(), QStringLiteral("emptyQuarantine")).size(), 1);
    EXPECT_TRUE(shownChildren(view.get(), QStringLiteral("quarantineHeader")).isEmpty());
    EXPECT_EQ(shownChildren(view.get(), QStringLiteral("quarantineHelpButton")).size(), 1);
}

// Search and source filter can both be the reason for an empty list. With a source chosen its own
// text wins, even where the search is what hides the record.
TEST_F(QuarantineViewTest, FilteredEmptyTextsFollowTheSourceFilterAlone)
{
    seed({{QStringLiteral("a.pdf")}, {QStringLiteral("filed.pdf"), QuarantineSource::rules}});
    // The empty state of a filter shows once the screen has arranged the filtered list.
    const auto shownEmpty = [this](const QString &title) {
        // Polls for the title and not just for an empty view: after the second change the "No
        // matches" view may still be up while the new arrangement is being made.
        return eventually([&] {
            const auto empties = shownChildren<ui::EmptyStateView>(view.get(), QStringLiteral("emptyQuarantineFilter"));
            return empties.size() == 1 && empties.first()->title() == title;
        });
    };
    view->setSearchText(QStringLiteral("nothing-matches"));
    ASSERT_TRUE(shownEmpty(QStringLiteral("No matches")));
    auto empties = shownChildren<ui::EmptyStateView>(view.get(), QStringLiteral("emptyQuarantineFilter"));
    EXPECT_EQ(empties.first()->message(), QStringLiteral("Try a different search."));

    // The rules source holds a record, but the search hides it.
    view->setSourceFilter(quarantine::QuarantineSourceFilter::rules);
    ASSERT_TRUE(shownEmpty(QStringLiteral("Nothing in rules")));
    // Looked up again, so the check does not depend on whether the screen reused the earlier
    // widget or replaced it.
    empties = shownChildren<ui::EmptyStateView>(view.get(), QStringLiteral("emptyQuarantineFilter"));
    EXPECT_EQ(empties.first()->message(), QStringLiteral("Files filed by rules will show up here."));
    // With no row shown there is nothing to restore, yet the empty button stays enabled.
    EXPECT_FALSE(button(QStringLiteral("restoreAllQuarantineButton"))->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("emptyQuarantineButton"))->isEnabled());
    // Only the first six characters are compared, because the byte count follows them. The total
    // of 2 counts the records of the other source too.
    EXPECT_EQ(labelText(view.get(), QStringLiteral("quarantineCountLine")).left(6), QStringLiteral("0 of 2"));
}

TEST_F(QuarantineViewTest, HeaderBytesCountHiddenRecordsButNotMissingOnes)
{
    // The three sizes differ so that the sum tells which records went into it: 1000 + 2000 gives
    // 3000, and 7000 would mean that the missing file was counted.
    seed({{QStringLiteral("a.pdf"), QuarantineSource::duplicates, QStringLiteral("document"), 1000},
          {QStringLiteral("b.pdf"), QuarantineSource::rules, QStringLiteral("document"), 2000},
          {QStringLiteral("gone.pdf"), QuarantineSource::duplicates, QStringLiteral("document"), 4000, false}});
    // The missing files become known some time after the seeding, so the byte checks have to wait
    // for this.
    ASSERT_TRUE(eventually([&] { return state->missingQuarantineIDs().size() == 1; }));
    view->setSourceFilter(quarantine::QuarantineSourceFilter::rules);
    ASSERT_TRUE(arranged());
    // The duplicate's 1000 bytes are in the sum although the rules filter hides its row. The
    // missing record adds no bytes but still counts in the "of 3" below.
    EXPECT_EQ(view->presentBytes(), 3000);
    EXPECT_EQ(labelText(view.get(), QStringLiteral("quarantineCountLine")),
              QStringLiteral("1 of 3 \u00B7 ") + platform::formatByteCount(3000));
    // The titles name the chosen source, so that it is plain what the two buttons would act on.
    EXPECT_EQ(button(QStringLiteral("restoreAllQuarantineButton"))->text(), QStringLiteral("Restore rules"));
    EXPECT_EQ(button(QStringLiteral("emptyQuarantineButton"))->text(), QStringLiteral("Empty rules"));
}

TEST_F(QuarantineViewTest, MissingBannerCountsAndRemoveFromListForgetsOnlyThoseRows)
{
    seed({{QStringLiteral("kept.pdf")},
          {QStringLiteral("gone1.pdf"), QuarantineSource::duplicates, QStringLiteral("document"), 10, false}});
    ASSERT_TRUE(eventually([&] { return !state->missingQuarantineIDs().isEmpty(); }));
    EXPECT_EQ(labelText(view.get(), QStringLiteral("quarantineMissingMessage")),
              QStringLiteral("1 quarantined file is no longer where Vellomar kept it."));
    // The click asks for no confirmation here. The record leaves the list in the background, hence
    // the wait on the state's own list.
    QTest::mouseClick(button(QStringLiteral("quarantineRemoveMissingButton")), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return state->quarantine().size() == 1; }));
    EXPECT_EQ(state->quarantine().first().fileName, QStringLiteral("kept.pdf"));
    // The record that stays must also keep its file: removing from the list only forgets rows
    // whose file is gone.
    EXPECT_TRUE(QFileInfo::exists(state->quarantine().first().quarantinePath));
    EXPECT_TRUE(shownChildren(view.get(), QStringLiteral("quarantineMissingMessage")).isEmpty());
}

TEST_F(QuarantineViewTest, TwoMissingFilesGiveThePluralBannerAndTheMissingDetail)
{
    // Both files are missing, so whichever record the detail pane shows by default is a missing
    // one, and the pane checks below need no click.
    seed({{QStringLiteral("gone1.pdf"), QuarantineSource::duplicates, QStringLiteral("document"), 10, false},
          {QStringLiteral("gone2.pdf"), QuarantineSource::duplicates, QStringLiteral("document"), 10, false}});
    ASSERT_TRUE(eventually([&] { return state->missingQuarantineIDs().size() == 2; }));
    EXPECT_EQ(labelText(view.get(), QStringLiteral("quarantineMissingMessage")),
              QStringLiteral("2 quarantined files are no longer where Vellomar kept them."));
    EXPECT_EQ(shownChildren(view->detailPane(), QStringLiteral("quarantineMissingStatus")).size(), 1);
    EXPECT_EQ(shownChildren(view->detailPane(), QStringLiteral("quarantineRemoveRowButton")).size(), 1);
    // No strip at all, not a disabled one: with the file gone, removing the row is what the pane
    // offers.
    EXPECT_EQ(view->detailPane()->actionStrip(), nullptr);
}

// A fact that wraps at the pane's width (a long "Kept instead" path) takes the room it needs:
// the rows keep their spacing instead of being pushed up under the player above them.
TEST_F(QuarantineViewTest, FactsThatWrapKeepTheirDistanceFromThePlayer)
{
    // The content is 5000 bytes of 'x', so nothing can be played. The kind set below is what makes
    // the record a video for the screen.
    QuarantineRecord record = storedRecord(QStringLiteral("broken.mp4"), {}, 5000);
    record.kindRaw = QStringLiteral("video");
    record.keeperPath = userFolder + QStringLiteral("/a folder with a rather long name/and another below it/broken.mp4");
    seedRecords({record});
    QWidget *pane = view->detailPane();
    // Gives -1 until the pane shows exactly one preview and one block of facts, so the caller can
    // poll it. A real overlap is negative as well.
    const auto gap = [&] {
        const auto previews = shownChildren(pane, QStringLiteral("quarantineDetailPreview"));
        const auto facts = shownChildren(pane, QStringLiteral("quarantineFacts"));
        if (previews.size() != 1 || facts.size() != 1)
            return -1;
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: with a bottom
        // of 199 and a top of 216 the free space is 216 - 199 - 1 = 16 pixels. Both values are
        // relative to the widgets' parents, so they compare only while the two share one.
        return facts.first()->geometry().top() - previews.first()->geometry().bottom() - 1;
    };
    // Waits for the layout before measuring. Facts pushed up under the preview would keep the
    // value below 0 and let this time out.
    ASSERT_TRUE(eventually([&] { return gap() >= 0; }));
    EXPECT_GE(gap(), 16);
}

// Walks through one selection step by step. Each click builds on the state the last one left, so
// the order of the steps matters.
TEST_F(QuarantineViewTest, ClickCtrlClickAndShiftClickSelectLikeAFileManager)
{
    // Date added, newest first: e d c b a.
    seed({{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}, {QStringLiteral("d")}, {QStringLiteral("e")}});
    // seed() dates each record a minute after the one before, "a" at 09:01 up to "e" at 09:05,
    // which makes the order certain.
    ASSERT_EQ(visibleNames(), (QStringList{"e", "d", "c", "b", "a"}));
    // Collects in row order, not in click order. That is why "c" then "a" is expected after
    // clicking them, and "e" comes first after the range.
    const auto selectedNames = [&] {
        QStringList names;
        for (const QString &name : visibleNames())
            if (view->selection().ids.contains(recordNamed(name).id))
                names.append(name);
        return names;
    };
    // The first click brings the selection bar; the rows stay where they were.
    const auto rowOnScreen = [&](const QString &name) {
        // Global coordinates are needed: if the new bar pushed the whole list down, the row's
        // place inside the viewport would not change.
        quarantine::QuarantineListView *list = view->listView();
        const int row = list->recordModel().rowOf(recordNamed(name).id);
        return list->viewport()->mapToGlobal(list->rowLayout(row).text.topLeft());
    };
    // Taken before the click, while no selection bar is shown yet.
    const QPoint before = rowOnScreen(QStringLiteral("c"));
    clickRow(QStringLiteral("c"));
    // Lets the pending layout work triggered by the new bar run, or the row would be measured
    // before anything could have moved it.
    QApplication::processEvents();
    EXPECT_EQ(shownChildren(view.get(), QStringLiteral("quarantineBulkBar")).size(), 1);
    EXPECT_EQ(rowOnScreen(QStringLiteral("c")), before);
    EXPECT_EQ(selectedNames(), QStringList{"c"});
    EXPECT_EQ(view->selection().focused, recordNamed(QStringLiteral("c")).id);
    EXPECT_EQ(view->detailPane()->record()->fileName, QStringLiteral("c"));

    // Adds to the selection and moves the focus to "a", which also becomes the anchor of the range
    // that follows.
    clickRow(QStringLiteral("a"), Qt::ControlModifier);
    EXPECT_EQ(selectedNames(), (QStringList{"c", "a"}));
    EXPECT_EQ(view->selection().focused, recordNamed(QStringLiteral("a")).id);

    // The range runs from the anchor (a) to e and adds to {c, a}.
    clickRow(QStringLiteral("e"), Qt::ShiftModifier);
    EXPECT_EQ(selectedNames(), (QStringList{"e", "d", "c", "b", "a"}));

    // Ctrl-clicking a selected record deselects it but keeps the focus on it.
    clickRow(QStringLiteral("d"), Qt::ControlModifier);
    EXPECT_FALSE(view->selection().ids.contains(recordNamed(QStringLiteral("d")).id));
    EXPECT_EQ(view->selection().focused, recordNamed(QStringLiteral("d")).id);
    // Five were selected and "d" was taken out, which leaves four.
    EXPECT_EQ(view->bulkBar()->countText(), QStringLiteral("4 selected"));

    // Clear keeps the focus; with select mode off the bar goes away.
    QTest::mouseClick(button(QStringLiteral("quarantineClearSelectionButton")), Qt::LeftButton);
    EXPECT_TRUE(view->selection().ids.isEmpty());
    EXPECT_EQ(view->selection().focused, recordNamed(QStringLiteral("d")).id);
    EXPECT_TRUE(shownChildren(view.get(), QStringLiteral("quarantineBulkBar")).isEmpty());
}

// Blocks the worker while two changes come in, which shows what the main thread does alone and
// that only the later arrangement is ever put on screen.
TEST_F(QuarantineViewTest, TheListIsArrangedOffTheMainThreadAndOnlyTheNewestArrangementShows)
{
    // Date added, newest first: c b a.
    seed({{QStringLiteral("a.pdf")}, {QStringLiteral("b.pdf")}, {QStringLiteral("c.pdf")}});
    ASSERT_EQ(visibleNames(), (QStringList{"c.pdf", "b.pdf", "a.pdf"}));
    // The spies start after the first arrangement is up, so the resets of the seeding are not in
    // their counts.
    QSignalSpy resets(&view->listView()->recordModel(), &QAbstractItemModel::modelReset);
    QSignalSpy removals(&view->listView()->recordModel(), &QAbstractItemModel::rowsRemoved);
    // Keeps the arranging thread busy until release(). Its destructor releases too, so a failed
    // ASSERT that leaves the test early does not block the pool for the tests after it.
    HeldScreenWorker worker;

    // The order turns and, before it is arranged, the store loses "b.pdf".
    QTest::mouseClick(shownChildren<QToolButton>(view.get(), QStringLiteral("quarantineSortDirection")).first(),
                      Qt::LeftButton);
    // This finishes while the screen's worker is held, because the store does its work on another
    // thread.
    const QFuture<void> forgotten = state->forgetRecords({recordNamed(QStringLiteral("b.pdf")).id});
    // Waits for the future and for the state's list, since both have to have caught up before the
    // rows are read.
    ASSERT_TRUE(eventually([&] { return forgotten.isFinished() && state->quarantine().size() == 2; }));
    // The main thread arranged nothing: the rows keep the order before both changes, only
    // the record that left is gone.
    EXPECT_TRUE(view->isArranging());
    // Still newest first: "c", "b", "a" without "b". The turned order would have been "a", "c".
    EXPECT_EQ(visibleNames(), (QStringList{"c.pdf", "a.pdf"}));
    // Its row was taken out; the others stayed where they were.
    EXPECT_EQ(removals.count(), 1);
    // A reset would make the list lose its scroll position and row state, so a record that leaves
    // must come through as a single row removal.
    EXPECT_EQ(resets.count(), 0);

    worker.release();
    ASSERT_TRUE(arranged());
    // Now both changes show at once: the direction is turned and "b.pdf" is gone.
    EXPECT_EQ(visibleNames(), (QStringList{"a.pdf", "c.pdf"}));
    // The arrangement of the turn alone, which the store's change overtook, never showed.
    EXPECT_EQ(resets.count(), 1);
}

// The rows are "c", "b", "a" from the top, so each press of Down goes one record older.
TEST_F(QuarantineViewTest, ArrowKeysMoveAndShiftArrowsGrowTheSelection)
{
    seed({{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}});
    clickRow(QStringLiteral("c"));
    QTest::keyClick(view->listView(), Qt::Key_Down);
    EXPECT_EQ(view->selection().focused, recordNamed(QStringLiteral("b")).id);
    QTest::keyClick(view->listView(), Qt::Key_Down, Qt::ShiftModifier);
    // The plain Down replaced the selection, leaving "b" alone, and the shifted one added "a". Had
    // "c" stayed selected this would be 3.
    EXPECT_EQ(view->selection().ids.size(), 2);
    EXPECT_EQ(view->selection().focused, recordNamed(QStringLiteral("a")).id);
}

TEST_F(QuarantineViewTest, SelectAllTakesOnlyVisibleRecordsAndTurnsSelectModeOn)
{
    seed({{QStringLiteral("beach.pdf")}, {QStringLiteral("beach2.pdf")}, {QStringLiteral("other.pdf")}});
    // Nothing matches, so there is nothing to take, and selecting all must then leave select mode
    // off.
    view->setSearchText(QStringLiteral("zzz"));
    ASSERT_TRUE(arranged());
    view->selectAllVisible();
    EXPECT_FALSE(view->isSelectMode());
    view->setSearchText(QStringLiteral("beach"));
    ASSERT_TRUE(arranged());
    view->selectAllVisible();
    EXPECT_TRUE(view->isSelectMode());
    // Two of the three records match "beach". "other.pdf" is hidden and must stay unselected.
    EXPECT_EQ(view->selection().ids.size(), 2);
    EXPECT_EQ(view->bulkBar()->countText(), QStringLiteral("2 selected"));
}

TEST_F(QuarantineViewTest, CtrlAInTheListSelectsEveryVisibleRecord)
{
    seed({{QStringLiteral("a.pdf")}, {QStringLiteral("b.pdf")}});
    // An ordinary click first, which selects one record, so that the two selected below can only
    // come from the shortcut.
    clickRow(QStringLiteral("a.pdf"));
    QTest::keyClick(view->listView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(view->isSelectMode());
    EXPECT_EQ(view->selection().ids.size(), 2);
}

// The offer depends on the source and on the kept file being on disk. The third condition, a kept
// file that has gone, is covered by the test of the fact rows.
TEST_F(QuarantineViewTest, KeepThisInsteadIsOfferedOnlyForDuplicatesWhoseKeptFileExists)
{
    const QString keeper = userFolder + QStringLiteral("/kept.pdf");
    writeFile(keeper, "kept");
    QuarantineRecord duplicate = storedRecord(QStringLiteral("dup.pdf"));
    duplicate.keeperPath = keeper;
    // A copy that differs only in id and source. The keeper path stays, so its source alone has to
    // keep the offer away.
    QuarantineRecord filed = duplicate;
    filed.id = QUuid::createUuid();
    filed.source = QuarantineSource::rules;
    // Both records bear the name "dup.pdf" and recordNamed() returns the first match, so the click
    // further down reaches the duplicate only as long as it comes first in the state's list.
    seedRecords({duplicate, filed});

    // The two forms of populateMenu() differ by the title and callback for selecting, which the
    // row's context menu passes. Separators turn into "-", so the grouping is compared as well.
    const auto items = [&](const QuarantineRecord &record, bool contextMenu) {
        QMenu menu;
        if (contextMenu)
            view->recordActions().populateMenu(menu, record, QStringLiteral("Select"), [] {});
        else
            view->recordActions().populateMenu(menu, record);
        QStringList texts;
        for (QAction *action : menu.actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    };
    EXPECT_EQ(items(duplicate, true), (QStringList{"Open with Default App", "Select", "Restore", "Keep this instead", "-",
                                                   "Move to Folder\u2026", "-", "Delete Permanently"}));
    // Without the Select entry the order changes too: here "Keep this instead" stands before
    // "Restore".
    EXPECT_EQ(items(duplicate, false), (QStringList{"Open with Default App", "Keep this instead", "Restore", "-",
                                                    "Move to Folder\u2026", "-", "Delete Permanently"}));
    EXPECT_FALSE(items(filed, true).contains(QStringLiteral("Keep this instead")));
    // The detail pane's strip leads with the prominent swap button.
    clickRow(QStringLiteral("dup.pdf"));
    ASSERT_NE(view->detailPane()->actionStrip(), nullptr);
    // findChildren() also finds hidden buttons, so this holds even when the strip is too narrow to
    // show the button in its present form.
    EXPECT_FALSE(view->detailPane()->findChildren<QPushButton *>(QStringLiteral("keepInsteadButton")).isEmpty());
}

TEST_F(QuarantineViewTest, NarrowingTheSearchOrFilterPrunesTheSelectionToWhatIsVisible)
{
    seed({{QStringLiteral("beach.pdf")}, {QStringLiteral("beach2.pdf")}, {QStringLiteral("other.pdf")}});
    // Takes all three while no search is set. The search then has one to drop, and without the
    // pruning the count would stay at 3.
    view->selectAllVisible();
    view->setSearchText(QStringLiteral("beach"));
    ASSERT_TRUE(arranged());
    EXPECT_EQ(view->selection().ids.size(), 2);
    EXPECT_EQ(view->bulkBar()->countText(), QStringLiteral("2 selected"));
}

// The bar's actions on a selection of which the search hides one record.
enum class BulkAction { restore, deleteFiles, move, open };

// One bar action for the parameterised test below. The name ends up in the test's own name.
struct HiddenSelectionCase {
    const char *name;
    BulkAction action;
};

class HiddenSelectionTest : public QuarantineViewTest, public ::testing::WithParamInterface<HiddenSelectionCase> {};

// A selected record that the search hides is still part of a bulk action, and the bar has to say
// so beforehand. The same set-up runs once for each action.
TEST_P(HiddenSelectionTest, BulkActionsTakeEverySelectedRecordAndTheBarNamesTheHiddenOnes)
{
    // The sizes 1000, 200 and 30 add up differently for each subset, so the total in the delete
    // question shows which records it counted: 1230 with the hidden one, 1200 without.
    seed({{QStringLiteral("beach.pdf"), QuarantineSource::duplicates, QStringLiteral("document"), 1000},
          {QStringLiteral("beach2.pdf"), QuarantineSource::duplicates, QStringLiteral("document"), 200},
          {QStringLiteral("other.pdf"), QuarantineSource::duplicates, QStringLiteral("document"), 30}});
    // Copied now, because the state's list is empty after a restore or delete and the paths are
    // still needed to look at the files.
    const QList<QuarantineRecord> selected = state->quarantine();
    view->setSearchText(QStringLiteral("beach"));
    ASSERT_TRUE(arranged());
    view->selectAllVisible();
    // A record replaced in place keeps its selection though the search no longer shows it.
    const_cast<quarantine::QuarantineSelection &>(view->selection()).ids.insert(recordNamed(QStringLiteral("other.pdf")).id);
    // Two toggles cancel out and leave the selection as it was. They go through the view's own
    // path, which brings the bar up to date with the id that was put straight into the set.
    view->toggleSelection(recordNamed(QStringLiteral("beach.pdf")).id);
    view->toggleSelection(recordNamed(QStringLiteral("beach.pdf")).id);
    EXPECT_EQ(view->bulkBar()->countText(), QStringLiteral("3 selected \u00B7 1 hidden by the search or filter"));
    // The description holds the bare number of selected records, while the name repeats the whole
    // text, hidden ones included.
    EXPECT_EQ(view->bulkBar()->accessibleDescription(), QStringLiteral("3"));
    EXPECT_EQ(view->bulkBar()->accessibleName(), view->bulkBar()->countText());

    // One set-up serves all four actions: the folder and the panel matter to the move, the list of
    // opened paths to the open.
    const QString kept = userFolder + QStringLiteral("/Kept");
    QDir().mkpath(kept);
    FakePanel panel({kept});
    QStringList opened;
    ui::setFileOpenerForTesting([&opened](const QString &path) { opened.append(path); });
    // The ASSERTs return from this lambda only. After a failed press the test goes on, so the
    // opener is still put back below.
    const auto pressed = [this](const QString &name) {
        QPushButton *control = button(name);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->isEnabled());
        QTest::mouseClick(control, Qt::LeftButton);
    };
    switch (GetParam().action) {
    case BulkAction::restore: pressed(QStringLiteral("quarantineBulkRestoreButton")); break;
    case BulkAction::deleteFiles: pressed(QStringLiteral("quarantineBulkDeleteButton")); break;
    case BulkAction::move: pressed(QStringLiteral("quarantineMoveButton")); break;
    case BulkAction::open: view->openSelectedFiles(); break;
    }
    // The opener refers to the local list, so it must not outlive the test. Doing this before the
    // check also means that the files have to be handed to it during the call itself.
    ui::setFileOpenerForTesting({});

    switch (GetParam().action) {
    case BulkAction::restore:
        ASSERT_TRUE(eventually([&] { return state->quarantine().isEmpty(); }))
            << state->lastError().value_or(QString()).toStdString();
        // Restored means back at the path the file came from, and that holds for the hidden record
        // too.
        for (const QuarantineRecord &record : selected)
            EXPECT_TRUE(QFileInfo::exists(record.originalPath)) << record.fileName.toStdString();
        break;
    case BulkAction::deleteFiles:
        // The question counts everything it deletes, the hidden record too.
        ASSERT_EQ(confirmations.size(), 1);
        // Three files and 1000 + 200 + 30 bytes.
        EXPECT_EQ(confirmations.first(), (QPair<qsizetype, int64_t>(3, 1230)));
        ASSERT_TRUE(eventually([&] { return state->quarantine().isEmpty(); }));
        for (const QuarantineRecord &record : selected)
            EXPECT_FALSE(QFileInfo::exists(record.quarantinePath)) << record.fileName.toStdString();
        break;
    case BulkAction::move:
        ASSERT_TRUE(eventually([&] {
            return std::all_of(state->quarantine().cbegin(), state->quarantine().cend(),
                               [&](const QuarantineRecord &record) { return record.quarantinePath.startsWith(kept); });
        })) << state->lastError().value_or(QString()).toStdString();
        // Needed beside the wait above: std::all_of is true for an empty list, so losing the
        // records would otherwise pass as a move.
        EXPECT_EQ(state->quarantine().size(), 3);
        break;
    case BulkAction::open: {
        QStringList expected;
        for (const QuarantineRecord &record : selected)
            expected.append(record.quarantinePath);
        // Sorted on both sides, as the order in which the files are opened is not part of what is
        // checked.
        opened.sort();
        expected.sort();
        EXPECT_EQ(opened, expected);
        break;
    }
    }
}

// The last argument turns the case's name into the end of the test's name, so names must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Actions, HiddenSelectionTest,
                         ::testing::Values(HiddenSelectionCase{"restore", BulkAction::restore},
                                           HiddenSelectionCase{"delete", BulkAction::deleteFiles},
                                           HiddenSelectionCase{"move", BulkAction::move},
                                           HiddenSelectionCase{"open", BulkAction::open}),
                         [](const ::testing::TestParamInfo<HiddenSelectionCase> &info) { return std::string(info.param.name); });

// Asks twice with the same records, first declined and then accepted, so the second half also
// shows that the first left everything usable.
TEST_F(QuarantineViewTest, EmptyPermanentlyAsksFirstAndADeclineDeletesNothing)
{
    seed({{QStringLiteral("a.pdf"), QuarantineSource::duplicates, QStringLiteral("document"), 1500},
          {QStringLiteral("b.pdf"), QuarantineSource::rules, QStringLiteral("document"), 500}});
    m_confirm = false;
    QTest::mouseClick(button(QStringLiteral("emptyQuarantineButton")), Qt::LeftButton);
    // The fixture's callback notes the question before it answers, so a declined one is counted as
    // well.
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_EQ(confirmations.first(), (QPair<qsizetype, int64_t>(2, 2000)));
    // What must not happen is an erase. An empty goes to the store's one worker as it is
    // asked for; an operation queued behind it finishing proves it would have run.
    const QFuture<void> behind = state->forgetRecords({QUuid::createUuid()});
    // The random id matches no record, so the queued operation changes nothing and serves only as
    // a marker.
    ASSERT_TRUE(eventually([&behind] { return behind.isFinished(); }));
    EXPECT_EQ(state->quarantine().size(), 2);
    // The state's list could be right while the stored one is not, so the manifest is compared
    // too.
    EXPECT_EQ(manifest().size(), 2);
    EXPECT_EQ(quarantine::deletionQuestion({.count = 2}), QStringLiteral("Delete 2 files permanently?"));

    m_confirm = true;
    QTest::mouseClick(button(QStringLiteral("emptyQuarantineButton")), Qt::LeftButton);
    EXPECT_EQ(confirmations.size(), 2);
    ASSERT_TRUE(eventually([&] { return state->quarantine().isEmpty(); }, 5000))
        << state->lastError().value_or(QString()).toStdString();
    // Empty runs over the listed records like any bulk delete: the empty screen follows once
    // the run has settled.
    EXPECT_TRUE(eventually([&] { return shownChildren(view.get(), QStringLiteral("emptyQuarantine")).size() == 1; }));
}

// A search of one space hides neither record, but it is not an empty search either, and that
// decides which way the emptying goes.
TEST_F(QuarantineViewTest, EmptyWithASearchOfSpacesDeletesTheShownRecordsOneByOne)
{
    // Has to come before seed(), which passes it on to makeState(). The default is 0, and this
    // test must catch the run while it is still deleting.
    m_settle = 300'000'000;
    seed({{QStringLiteral("a.pdf")}, {QStringLiteral("b.pdf")}});
    view->setSearchText(QStringLiteral(" "));
    ASSERT_TRUE(arranged());
    QTest::mouseClick(button(QStringLiteral("emptyQuarantineButton")), Qt::LeftButton);
    // A bulk run (with its progress), not the one-step empty.
    ASSERT_TRUE(eventually([&] { return state->quarantineBulk().kind == core::QuarantineBulkProgress::Kind::deleting; }));
    // Waiting for idle means something only after `deleting` was seen, because idle is also the
    // state before the run starts.
    ASSERT_TRUE(eventually([&] { return state->quarantineBulk().kind == core::QuarantineBulkProgress::Kind::idle; }));
    EXPECT_TRUE(state->quarantine().isEmpty());
    // A run started from the header's button must not leave the screen in select mode, unlike one
    // started from a selection.
    EXPECT_FALSE(view->isSelectMode());
}

TEST_F(QuarantineViewTest, WhileABulkRunsOnlyClearAndCancelStayEnabled)
{
    m_settle = 2'000'000'000;
    seed({{QStringLiteral("a.pdf")}, {QStringLiteral("b.pdf")}, {QStringLiteral("c.pdf")}});
    view->selectAllVisible();
    // Takes "c.pdf" out again, so the run restores only "a.pdf" and "b.pdf" and one record remains
    // for the checks at the end.
    view->toggleSelection(recordNamed(QStringLiteral("c.pdf")).id);
    view->restoreSelected();
    ASSERT_TRUE(eventually([&] { return state->quarantineBulk().kind != core::QuarantineBulkProgress::Kind::idle; }));
    // A record selected while the run goes is deselected at its end.
    view->toggleSelection(recordNamed(QStringLiteral("c.pdf")).id);
    for (const QString &name : {QStringLiteral("quarantineSelectModeButton"), QStringLiteral("restoreAllQuarantineButton"),
                                QStringLiteral("emptyQuarantineButton"), QStringLiteral("quarantineSelectAllButton"),
                                QStringLiteral("quarantineMoveButton"), QStringLiteral("quarantineBulkRestoreButton"),
                                QStringLiteral("quarantineBulkDeleteButton")})
        EXPECT_FALSE(button(name)->isEnabled()) << name.toStdString();
    // Clearing touches only the selection and not the files, so it can stay available during the
    // run.
    EXPECT_TRUE(button(QStringLiteral("quarantineClearSelectionButton"))->isEnabled());
    EXPECT_EQ(shownChildren(view.get(), QStringLiteral("quarantineBulkProgress")).size(), 1);
    EXPECT_TRUE(button(QStringLiteral("quarantineBulkCancelButton"))->isEnabled());

    ASSERT_TRUE(eventually([&] { return state->quarantineBulk().kind == core::QuarantineBulkProgress::Kind::idle; }));
    // A wait of its own, since the view clears the selection in answer to the end of the run and
    // may do so a little later.
    ASSERT_TRUE(eventually([&] { return view->selection().ids.isEmpty(); }));
    // Only "c.pdf" is left: it was selected after the run had begun and so was not restored.
    EXPECT_EQ(state->quarantine().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(userFolder + QStringLiteral("/a.pdf")));
    // Select mode stays on after a bar action: the bar now asks to select items.
    EXPECT_TRUE(view->isSelectMode());
    EXPECT_EQ(view->bulkBar()->countText(), QStringLiteral("Select items"));
}

// A disabled button that keeps the red text of an enabled destructive one still looks like it
// can be pressed: while a bulk runs, the screen's commands must look as off as they are.
struct BusyLookCase {
    // Becomes the last part of the test's name.
    const char *name;
    quarantine::QuarantineSourceFilter filter;
    // Given to all the seeded records, so that `filter` hides none of them.
    QuarantineSource source;
    // What the empty button must read under `filter`.
    const char *emptyTitle;
};

// Adds a pixel check to the fixture: a button's enabled flag alone does not tell how it is drawn.
class CommandsWhileABulkRuns : public QuarantineViewTest, public ::testing::WithParamInterface<BusyLookCase> {
protected:
    // Pixels in the red of the destructive buttons' text.
    static int destructiveRedPixels(QWidget *widget)
    {
        // grab() renders the widget into an image, so it does not matter whether other windows
        // cover it.
        const QImage image = widget->grab().toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Strong red with little green and blue. (200, 40, 40) counts, while a grey of
                // (160, 160, 160) does not, because its green and blue are too high.
                if (pixel.red() > 150 && pixel.green() < 120 && pixel.blue() < 120)
                    ++red;
            }
        return red;
    }
};

TEST_P(CommandsWhileABulkRuns, AreDisabledAndLookIt)
{
    const BusyLookCase &c = GetParam();
    m_settle = 2'000'000'000;
    // The missing third file brings up the banner, whose remove button is among the commands
    // checked.
    seed({{QStringLiteral("a.pdf"), c.source}, {QStringLiteral("b.pdf"), c.source},
          {QStringLiteral("gone.pdf"), c.source, QStringLiteral("document"), 1000, false}});
    view->setSourceFilter(c.filter);
    ASSERT_TRUE(arranged());
    ASSERT_TRUE(eventually([&] { return button(QStringLiteral("quarantineRemoveMissingButton")) != nullptr; }));
    // Selecting one record makes the selection bar appear, without which its delete button could
    // not be found.
    view->handleItemClick(recordNamed(QStringLiteral("a.pdf")).id, Qt::NoModifier);
    QPushButton *empty = button(QStringLiteral("emptyQuarantineButton"));
    QPushButton *barDelete = button(QStringLiteral("quarantineBulkDeleteButton"));
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(barDelete, nullptr);
    EXPECT_EQ(empty->text(), QString::fromUtf8(c.emptyTitle));
    // Enabled, both are drawn in red.
    ASSERT_GT(destructiveRedPixels(empty), 0);
    // Proves that the count can be above zero at all. A button that was never red would otherwise
    // pass the check for no red pixels below.
    ASSERT_GT(destructiveRedPixels(barDelete), 0);

    view->restoreSelected();
    // From here to the end the run has to be still going, which is why the settle value was raised
    // before the seeding.
    ASSERT_TRUE(eventually([&] { return state->quarantineBulk().kind != core::QuarantineBulkProgress::Kind::idle; }));
    for (const QString &name : {QStringLiteral("quarantineSelectModeButton"), QStringLiteral("restoreAllQuarantineButton"),
                                QStringLiteral("emptyQuarantineButton"), QStringLiteral("quarantineRemoveMissingButton"),
                                QStringLiteral("quarantineBulkDeleteButton")}) {
        QPushButton *control = button(name);
        // button() returns only buttons that are shown, so this also fails if a command is hidden
        // during the run instead of being disabled.
        ASSERT_NE(control, nullptr) << name.toStdString();
        EXPECT_FALSE(control->isEnabled()) << name.toStdString();
        EXPECT_EQ(destructiveRedPixels(control), 0) << name.toStdString() << " is drawn as if it could be pressed";
    }
    // A QToolButton, which button() does not look for, so it is fetched by itself and only its
    // enabled state is checked.
    auto *menu = view->findChild<QToolButton *>(QStringLiteral("quarantineSelectionMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->isEnabled());
}

// The second case shows that the look holds when the button's title follows a filter.
INSTANTIATE_TEST_SUITE_P(
    Filters, CommandsWhileABulkRuns,
    ::testing::Values(BusyLookCase{"All", quarantine::QuarantineSourceFilter::all, QuarantineSource::duplicates,
                                   "Empty permanently"},
                      BusyLookCase{"Compressed", quarantine::QuarantineSourceFilter::compressed,
                                   QuarantineSource::compressed, "Empty originals"}),
    [](const ::testing::TestParamInfo<BusyLookCase> &info) { return std::string(info.param.name); });

TEST_F(QuarantineViewTest, FactRowsFollowTheRecordsSource)
{
    QuarantineRecord duplicate = storedRecord(QStringLiteral("dup.pdf"));
    // Ten seconds older than the rules record below, so that one comes first and gets the focus.
    duplicate.quarantinedAt = QDateTime::currentDateTime().addSecs(-10);
    // This path is never written, so the duplicate's kept file does not exist.
    duplicate.keeperPath = userFolder + QStringLiteral("/kept-gone.pdf");

    // Starts as a copy and therefore inherits the keeper path. "Kept instead" must still be absent
    // from its facts, as the source decides the rows.
    QuarantineRecord filed = duplicate;
    filed.id = QUuid::createUuid();
    filed.fileName = QStringLiteral("filed.xyz");
    filed.kindRaw = QStringLiteral("nonsense");
    filed.quarantinePath = storeFolder + QStringLiteral("/filed.xyz");
    filed.quarantinedAt = QDateTime::currentDateTime();
    filed.source = QuarantineSource::rules;
    filed.ruleName = QString();
    filed.matchedSummary = QStringLiteral("older than 30 days");
    filed.intendedDestination = QStringLiteral("~/Archive");
    filed.createdAt = QDateTime::currentDateTime().addDays(-40);
    // storedRecord() wrote only the duplicate's file. Without this one the rules record would
    // count as missing.
    writeFile(filed.quarantinePath, "f");
    seedRecords({duplicate, filed});

    const auto factLabels = [&] {
        QStringList labels;
        for (QLabel *label : shownChildren<QLabel>(view->detailPane(), QStringLiteral("quarantineFactLabel")))
            labels.append(label->text());
        return labels;
    };
    // Newest first: the rules record is focused by default.
    ASSERT_EQ(view->detailPane()->record()->fileName, QStringLiteral("filed.xyz"));
    // "Created" shows because this record has a creation date. The duplicate has none, and its
    // list below goes without the row.
    EXPECT_EQ(factLabels(), (QStringList{"Type", "Size", "Added", "Created", "Source", "Why", "Matched", "Would go"}));
    EXPECT_EQ(shownChildren(view->detailPane(), QStringLiteral("keeperPathLink")).size(), 0);
    EXPECT_EQ(shownChildren(view->detailPane(), QStringLiteral("keepInsteadButton")).size(), 0);

    clickRow(QStringLiteral("dup.pdf"));
    // The kept file is gone: "Kept instead" still shows, "Keep this instead" is offered nowhere.
    EXPECT_EQ(factLabels(), (QStringList{"Type", "Size", "Added", "Source", "Why", "Kept instead"}));
    EXPECT_EQ(shownChildren(view->detailPane(), QStringLiteral("keeperPathLink")).size(), 1);
    // Searches hidden children too, which is stricter than looking at what is shown: the button
    // must not exist in any form of the strip.
    EXPECT_TRUE(view->detailPane()->findChildren<QPushButton *>(QStringLiteral("keepInsteadButton")).isEmpty());
    // The kept file's path wraps at its separators instead of being cut at the pane's edge.
    auto *keeper = view->detailPane()->findChild<QLabel *>(QStringLiteral("keeperPathLink"));
    ASSERT_NE(keeper, nullptr);
    EXPECT_TRUE(keeper->wordWrap());
    // At 60 pixels the path has to need more than two lines, so it really breaks and does not just
    // have wrapping switched on.
    EXPECT_GT(keeper->heightForWidth(60), keeper->fontMetrics().height() * 2);
}

// The strip picks the widest form that fits its width, which is tried here at the exact limit, one
// pixel under it and at the minimum.
TEST_F(QuarantineViewTest, TheActionStripFallsBackToCompactAndThenToTheMenu)
{
    seed({{QStringLiteral("a.pdf")}});
    const QuarantineRecord record = recordNamed(QStringLiteral("a.pdf"));
    // Built on its own, outside the detail pane, so no layout interferes with the widths set
    // below.
    quarantine::RecordActionStrip strip(view->recordActions(), record);
    strip.show();
    strip.resize(strip.sizeHint());
    EXPECT_EQ(strip.form(), quarantine::RecordActionStrip::Form::wide);
    // One pixel less than the wide form asks for is already too little.
    strip.resize(strip.sizeHint().width() - 1, strip.height());
    EXPECT_EQ(strip.form(), quarantine::RecordActionStrip::Form::compact);
    strip.resize(strip.minimumSizeHint().width(), strip.height());
    EXPECT_EQ(strip.form(), quarantine::RecordActionStrip::Form::menuOnly);
    // "Delete Permanently" stays reachable through the menu.
    auto *menuButton = strip.findChildren<QToolButton *>(QStringLiteral("quarantineRowMenu")).last();
    QStringList items;
    for (QAction *action : menuButton->menu()->actions())
        if (!action->isSeparator())
            items.append(action->text());
    // "Keep this instead" is absent because the seeded record has no keeper path.
    EXPECT_EQ(items, (QStringList{"Open with Default App", "Restore", "Move to Folder\u2026", "Delete Permanently"}));
}

TEST_F(QuarantineViewTest, ListRowsShowRemoveForMissingFilesAndNothingInSelectMode)
{
    seed({{QStringLiteral("here.pdf")},
          {QStringLiteral("gone.pdf"), QuarantineSource::duplicates, QStringLiteral("document"), 10, false}});
    ASSERT_TRUE(eventually([&] { return state->missingQuarantineIDs().size() == 1; }));
    // The view hears of the missing file through the state, and its pending events have to run
    // before the row's buttons are read.
    QApplication::processEvents();
    const auto parts = [&](const QString &name) {
        QList<quarantine::RowPart> found;
        const int row = view->listView()->recordModel().rowOf(recordNamed(name).id);
        // Reads the buttons from the row's layout, since they are parts that the list lays out
        // itself and not child widgets.
        for (const auto &button : view->listView()->rowLayout(row).buttons)
            found.append(button.part);
        return found;
    };
    EXPECT_EQ(parts(QStringLiteral("gone.pdf")), QList<quarantine::RowPart>{quarantine::RowPart::remove});
    EXPECT_EQ(parts(QStringLiteral("here.pdf")),
              (QList<quarantine::RowPart>{quarantine::RowPart::open, quarantine::RowPart::restore,
                                          quarantine::RowPart::deleteRecord}));
    view->setSelectMode(true);
    // Read straight after the switch without waiting, so the layout has to follow the mode at
    // once.
    EXPECT_TRUE(parts(QStringLiteral("here.pdf")).isEmpty());
    EXPECT_TRUE(parts(QStringLiteral("gone.pdf")).isEmpty());
}

TEST_F(QuarantineViewTest, ADoubleClickOpensTheRowsFileAndRemoveForgetsOnlyItsRow)
{
    seed({{QStringLiteral("here.pdf")},
          {QStringLiteral("gone.pdf"), QuarantineSource::duplicates, QStringLiteral("document"), 10, false}});
    ASSERT_TRUE(eventually([&] { return state->missingQuarantineIDs().size() == 1; }));
    QApplication::processEvents();
    quarantine::QuarantineListView *list = view->listView();

    QStringList opened;
    ui::setFileOpenerForTesting([&opened](const QString &path) { opened.append(path); });
    const int here = list->recordModel().rowOf(recordNamed(QStringLiteral("here.pdf")).id);
    // The row's text is the target, as a double click on one of its buttons would press that
    // button instead.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->rowLayout(here).text.center());
    ui::setFileOpenerForTesting({});
    // The opened path is the one in the store, not the place the file came from.
    EXPECT_EQ(opened, QStringList{recordNamed(QStringLiteral("here.pdf")).quarantinePath});

    const int gone = list->recordModel().rowOf(recordNamed(QStringLiteral("gone.pdf")).id);
    const auto buttons = list->rowLayout(gone).buttons;
    // Guards first() below, which must not be called on an empty list. The one button of a missing
    // file's row is the remove button.
    ASSERT_EQ(buttons.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, buttons.first().rect.center());
    ASSERT_TRUE(eventually([&] { return state->quarantine().size() == 1; }));
    EXPECT_EQ(state->quarantine().first().fileName, QStringLiteral("here.pdf"));
    // The other record's file is still on disk, so removing one row left it alone.
    EXPECT_TRUE(QFileInfo::exists(state->quarantine().first().quarantinePath));
}

TEST_F(QuarantineViewTest, MoveBackPutsAFileFromTheUsersFolderIntoTheStore)
{
    const QString ownFolder = m_root.path() + QStringLiteral("/external");
    QuarantineRecord record = storedRecord(QStringLiteral("parked.pdf"), ownFolder);
    // A value here marks the file as lying in a folder of the user's choice. Moving it back clears
    // the value, and that is what the wait below looks for.
    record.storedFolderPath = ownFolder;
    // As "Move to Folder…" would have: only folders the store itself filled are its folders.
    EXPECT_TRUE(core::QuarantineStore::registerStoreFolder(ownFolder).ok());
    seedRecords({record});

    EXPECT_EQ(shownChildren(view->detailPane(), QStringLiteral("quarantineStoredFolderLink")).size(), 1);
    view->recordActions().moveBackToOwnFolder(recordNamed(QStringLiteral("parked.pdf")));
    ASSERT_TRUE(eventually([&] { return !state->quarantine().first().storedFolderPath.has_value(); }));
    const QuarantineRecord moved = state->quarantine().first();
    EXPECT_TRUE(moved.quarantinePath.startsWith(storeFolder)) << moved.quarantinePath.toStdString();
    EXPECT_TRUE(QFileInfo::exists(moved.quarantinePath));
    // `record` is the copy made before the move, so it still holds the old path, where nothing may
    // be left behind.
    EXPECT_FALSE(QFileInfo::exists(record.quarantinePath));
    // The pane follows the state with a delay, so the link's disappearance is polled for too.
    ASSERT_TRUE(eventually([&] {
        return shownChildren(view->detailPane(), QStringLiteral("quarantineStoredFolderLink")).isEmpty();
    }));
}

// The store keeps a file under a name of its own making; the refusal names the user's file.
TEST_F(QuarantineViewTest, OpeningAProgramIsRefusedWithAMessageThatNamesTheFile)
{
    // Nothing is written under the plain name: the path is replaced next and the file is created
    // there instead.
    QuarantineRecord record = storedRecord(QStringLiteral("Obsidian-1.4.16.AppImage"), {}, 1, false);
    record.quarantinePath = storeFolder + QStringLiteral("/806006B7-1EC2-4C55-9A7E-5A3C0D2B9F10_Obsidian-1.4.16.AppImage");
    // The literal is split because E is a hexadecimal digit and would be read as part of the \x7F
    // escape. The length of 7 is given explicitly, so the content does not depend on a terminating
    // zero.
    writeFile(record.quarantinePath, QByteArray("\x7F" "ELF\x02\x01\x01", 7));
    seedRecords({record});
    QStringList opened;
    ui::setFileOpenerForTesting([&opened](const QString &path) { opened.append(path); });
    const QString expected = QStringLiteral("Vellomar doesn\u2019t open programs or launchers. If you trust "
                                            "\u201CObsidian-1.4.16.AppImage\u201D, open it yourself from its folder.");
    view->recordActions().open(recordNamed(QStringLiteral("Obsidian-1.4.16.AppImage")));
    // The message has the record's file name and not the longer name under which the store keeps
    // the file.
    EXPECT_EQ(state->lastError(), expected);
    // Cleared so that the second way has to set the message itself. Otherwise the first refusal
    // would satisfy the last check.
    state->setLastError(std::nullopt);
    // The selection bar's "Open with Default App" takes the screen's own way to the refusal.
    clickRow(QStringLiteral("Obsidian-1.4.16.AppImage"));
    Q_EMIT view->bulkBar()->openRequested();
    ui::setFileOpenerForTesting({});
    // Neither way reached the opener, so the refusal comes before anything is started.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(state->lastError(), expected);
}

TEST_F(QuarantineViewTest, DisplaySettingsAreStoredAndStrayValuesFallBack)
{
    {
        // Written in a block of its own, so the settings are stored and the object is gone before
        // seed() creates the screen that reads them.
        auto defaults = automation::openQuarantineViewDefaults();
        defaults->setValue(QStringLiteral("quarantineDisplayMode"), QStringLiteral("carousel"));
        defaults->setValue(QStringLiteral("quarantineSortKey"), QStringLiteral("colour"));
        defaults->setValue(QStringLiteral("quarantineDetailWidth"), 300.0);
        defaults->sync();
    }
    seed({{QStringLiteral("b.pdf")}, {QStringLiteral("a.pdf")}});
    EXPECT_EQ(view->displayMode(), quarantine::QuarantineDisplayMode::list);
    // The unknown sort key falls back to newest first: "a.pdf" was seeded second and is a minute
    // younger.
    EXPECT_EQ(visibleNames(), (QStringList{"a.pdf", "b.pdf"}));
    // The one valid value is kept, so a stray entry does not discard the others.
    EXPECT_EQ(view->displaySettings().detailPaneWidth, 300.0);

    QTest::mouseClick(shownChildren<QToolButton>(view.get(), QStringLiteral("quarantineSortDirection")).first(),
                      Qt::LeftButton);
    ASSERT_TRUE(arranged());
    EXPECT_EQ(visibleNames(), (QStringList{"b.pdf", "a.pdf"}));
    // Stored on the preferences' worker; cleared for the next test once written.
    platform::finishPreferenceWrites();
    // Read through a newly opened object, which shows what was really stored. Turning the
    // direction away from newest first makes ascending true.
    EXPECT_TRUE(automation::openQuarantineViewDefaults()->value(QStringLiteral("quarantineSortAscending")).toBool());
    automation::openQuarantineViewDefaults()->clear();
}

TEST_F(QuarantineViewTest, TheDetailColumnIsCappedAtHalfTheAreaButNotBelow260)
{
    // Half of 1000 is 500, so the wanted 360 fits. With 600 the cap is 300, and with 400 it would
    // be 200, which the lower limit raises to 260.
    EXPECT_EQ(QuarantineView::effectiveDetailWidth(360, 1000), 360);
    EXPECT_EQ(QuarantineView::effectiveDetailWidth(360, 600), 300);
    EXPECT_EQ(QuarantineView::effectiveDetailWidth(360, 400), 260);
    // With an area of 0 there is nothing to take half of, and the wanted width comes back
    // unchanged.
    EXPECT_EQ(QuarantineView::effectiveDetailWidth(360, 0), 360);
}

TEST_F(QuarantineViewTest, NarrowingTheScreenSwitchesTheControlsRowVariant)
{
    seed({{QStringLiteral("a.pdf")}});
    view->resize(1400, 800);
    // The row picks its variant while the resize is handled, so pending events must run before it
    // is read. The same goes for the widths below.
    QApplication::processEvents();
    // Variant 0 is the one used when there is room for everything.
    EXPECT_EQ(view->controlsVariant(), 0);
    view->resize(1000, 800);
    QApplication::processEvents();
    EXPECT_GT(view->controlsVariant(), 0);
    // Narrower still, the source picker takes a line of its own, whole, and the controls
    // beside it get the room back.
    for (const int width : {1000, 880, 700}) {
        SCOPED_TRACE(width);
        view->resize(width, 800);
        QApplication::processEvents();
        // A window does not get smaller than its content's minimum, so this fails if the controls
        // refuse to shrink to the width asked for.
        EXPECT_EQ(view->width(), width);
        for (QPushButton *segment : view->findChildren<QPushButton *>()) {
            if (segment->objectName().startsWith(QLatin1String("quarantineSource-"))) {
                // A segment narrower than its size hint would have its text cut off.
                EXPECT_GE(segment->width(), segment->sizeHint().width()) << segment->text().toStdString();
            }
        }
    }
    EXPECT_GT(view->controlsVariant(), 0);
}

} // namespace
} // namespace vellomar::testing
