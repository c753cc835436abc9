/*
 * Drives the icons grid, gallery and filmstrip with simulated mouse and key events over seeded
 * records, and compares selection and focus mostly as positions in the visible order. A view test
 * seeds, waits for the arrangement, switches the mode and settles the width before it reads cell
 * rectangles, because those depend on these steps. Selection and focus belong to the view and
 * carry over between the modes. Tests without a view check the sums behind column counts, rubber
 * bands, preview sizes and ribbon thumbnails with plain numbers.
 */
#include "QuarantineViewFixture.h"
#include "platform/Preferences.h"

#include "quarantine/FilmstripRibbon.h"
#include "quarantine/FilmstripStage.h"
#include "quarantine/GalleryRecordList.h"
#include "quarantine/IconsGridView.h"
#include "quarantine/MarqueeDrag.h"
#include "ui/ElidedLabel.h"
#include "ui/MediaThumbnail.h"
#include "ui/PaneResizer.h"

#include <QMouseEvent>

namespace vellomar::testing {
namespace {

using quarantine::ArrowMove;
using quarantine::FilmstripStage;
using quarantine::IconsGridView;
using quarantine::QuarantineDisplayMode;

// The icons grid, the gallery and the filmstrip over seeded records.
class QuarantineModesTest : public QuarantineViewTest {
protected:
    // `count` documents named r00, r01, … in visible order (oldest first).
    void seedNumbered(int count)
    {
        QList<Seed> seeds;
        // Padding to two digits keeps name order and number order the same: 7 becomes r07.pdf,
        // which sorts before r10.pdf.
        for (int i = 0; i < count; ++i)
            seeds.append({QStringLiteral("r%1.pdf").arg(i, 2, 10, QLatin1Char('0'))});
        seed(seeds);
        ASSERT_FALSE(HasFailure());
        // Oldest first, so the names run in visible order.
        view->findChild<QToolButton *>(QStringLiteral("quarantineSortDirection"))->click();
        ASSERT_TRUE(arranged());
    }

    void showMode(QuarantineDisplayMode mode)
    {
        auto *button =
            view->findChild<QToolButton *>(QStringLiteral("quarantineDisplayMode-") + quarantine::rawValue(mode));
        ASSERT_NE(button, nullptr);
        button->click();
        QApplication::processEvents();
    }

    [[nodiscard]] QUuid idAt(int index) const { return view->visibleIDs().at(index); }

    // Runs over the visible order, so the result is ascending whatever order the records were
    // selected in, and a selected record hidden by a search is left out.
    [[nodiscard]] QList<int> selectedIndexes() const
    {
        QList<int> indexes;
        for (int i = 0; i < view->visibleIDs().size(); ++i)
            if (view->selection().ids.contains(idAt(i)))
                indexes.append(i);
        return indexes;
    }

    // Gives -1 both when nothing is focused and when the focused record is not among the visible
    // ones.
    [[nodiscard]] int focusedIndex() const
    {
        return view->selection().focused ? static_cast<int>(view->visibleIDs().indexOf(*view->selection().focused)) : -1;
    }

    // Widens or narrows the screen until the icons grid lays out `columns` columns.
    void layOutColumns(int columns)
    {
        // The grid's own width is not the screen's, so a fitting screen width is searched for in
        // steps of 10 and the first match is kept.
        for (int width = 700; width <= 2400; width += 10) {
            view->resize(width, 800);
            QApplication::processEvents();
            if (view->iconsGrid()->columns() == columns)
                return;
        }
        FAIL() << "no screen width gives " << columns << " columns";
    }

    void clickCell(quarantine::RecordGridView *grid, int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Scrolling comes first: cellRect is in viewport coordinates and changes with the scroll
        // position.
        grid->scrollToRecord(idAt(index));
        const QRect cell = grid->cellRect(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, QPoint(cell.center().x(), cell.top() + 20));
    }

    // A drag with the left button through `points` (viewport coordinates).
    static void drag(QWidget *viewport, const QList<QPoint> &points, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(viewport, Qt::LeftButton, modifiers, points.first());
        for (const QPoint &point : points.mid(1)) {
            // Built by hand so that the move reports the left button as held down; without that it
            // would not count as a drag. The button that changed is NoButton, as Qt has it for
            // moves.
            QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                             modifiers);
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, points.last());
    }
};

TEST(IconColumns, FollowTheWidthOfTheGridArea)
{
    // The third column starts to fit somewhere between 487 and 500. Widths too small for a full
    // cell, such as 48 and 10, still give 1 and not 0.
    const QList<QPair<double, int>> cases = {{500, 3}, {487, 2}, {200, 1}, {180, 1}, {48, 1}, {10, 1}, {700, 4}};
    for (const auto &[width, columns] : cases)
        EXPECT_EQ(IconsGridView::columnsFor(width), columns) << width;
}

TEST_F(QuarantineModesTest, TheColumnCountIsWhatTheGridLaysOut)
{
    // Twelve are enough for a second row even at the widest size: cells of at least 140 within
    // 1700 - 24 points make at most 11 columns.
    seedNumbered(12);
    showMode(QuarantineDisplayMode::icons);
    for (int width : {820, 1000, 1300, 1700}) {
        view->resize(width, 800);
        QApplication::processEvents();
        IconsGridView *grid = view->iconsGrid();
        const int columns = grid->columns();
        SCOPED_TRACE(width);
        // The arithmetic of columnsFor, the real layout and the step of the up and down keys must
        // agree, or an arrow key would leave its column.
        EXPECT_EQ(columns, IconsGridView::columnsFor(grid->viewport()->width()));
        EXPECT_EQ(view->arrowStep(), columns);
        // Exactly `columns` cells share the first row, each at least 140 wide, inside the padding.
        EXPECT_EQ(grid->cellRect(columns - 1).top(), grid->cellRect(0).top());
        EXPECT_GT(grid->cellRect(columns).top(), grid->cellRect(0).top());
        EXPECT_GE(grid->cellRect(0).width(), 140);
        EXPECT_LE(grid->cellRect(columns - 1).right(), grid->viewport()->width() - 24);
    }
    // Outside the icons mode an up or down move is one record.
    showMode(QuarantineDisplayMode::gallery);
    EXPECT_EQ(view->arrowStep(), 1);
}

TEST_F(QuarantineModesTest, ArrowKeysInTheIconsGridStepAWholeRowAndStopAtTheEnds)
{
    seedNumbered(10);
    showMode(QuarantineDisplayMode::icons);
    // Ten records in four columns make the rows 0-3, 4-7 and 8-9. Down from 1 therefore goes to 5
    // and then 9, and a further step to 13 is cut back to 9.
    layOutColumns(4);
    IconsGridView *grid = view->iconsGrid();
    clickCell(grid, 1);
    ASSERT_EQ(focusedIndex(), 1);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(focusedIndex(), 5);
    EXPECT_EQ(selectedIndexes(), QList<int>({5}));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(focusedIndex(), 9);
    // From the last row the move stops at the last record.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(focusedIndex(), 9);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(focusedIndex(), 5);

    clickCell(grid, 0);
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(focusedIndex(), 0);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(focusedIndex(), 1);
    // Shift extends by one grid row from the anchor.
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    // A range follows the visible order and is not a rectangle: from anchor 1 to 5 it takes in 2,
    // 3 and 4 as well.
    EXPECT_EQ(selectedIndexes(), QList<int>({1, 2, 3, 4, 5}));
    EXPECT_EQ(focusedIndex(), 5);
}

TEST_F(QuarantineModesTest, ArrowKeysWithNoVisibleRecordChangeNothing)
{
    seedNumbered(3);
    showMode(QuarantineDisplayMode::icons);
    view->setSearchText(QStringLiteral("nothing-matches"));
    // Until the search has been applied the three records are still visible, and the moves would
    // act on them.
    ASSERT_TRUE(arranged());
    const quarantine::QuarantineSelection before = view->selection();
    view->handleMoveCommand(ArrowMove::down, false);
    view->handleMoveCommand(ArrowMove::right, true);
    EXPECT_EQ(view->selection(), before);
    EXPECT_TRUE(view->selection().ids.isEmpty());
}

TEST_F(QuarantineModesTest, ARubberBandSelectsWhatItTouchesAndLetsGoWhenPulledBack)
{
    seedNumbered(8);
    showMode(QuarantineDisplayMode::icons);
    layOutColumns(4);
    IconsGridView *grid = view->iconsGrid();
    QWidget *port = grid->viewport();
    const QRect first = grid->cellRect(0);
    const QRect third = grid->cellRect(2);
    const QRect second = grid->cellRect(1);
    // From empty space above the first row across the first three cells, then back off the third.
    const QPoint start(first.left() + 10, 6);
    const QPoint overThree(third.center().x(), first.top() + 30);
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent reach(QEvent::MouseMove, overThree, port->mapToGlobal(overThree), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(port, &reach);
    EXPECT_EQ(selectedIndexes(), QList<int>({0, 1, 2}));
    ASSERT_TRUE(grid->marqueeRect().has_value());
    const QPoint back(second.center().x(), first.top() + 30);
    QMouseEvent pull(QEvent::MouseMove, back, port->mapToGlobal(back), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &pull);
    // The selection is worked out afresh from what the band touches now, so the third cell is
    // dropped on the way back.
    EXPECT_EQ(selectedIndexes(), QList<int>({0, 1}));
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, back);
    EXPECT_FALSE(grid->marqueeRect().has_value());

    // The band's selection is the range base now: a Shift-click adds the range to it.
    clickCell(grid, 6, Qt::ShiftModifier);
    EXPECT_EQ(selectedIndexes(), QList<int>({0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(QuarantineModesTest, ABandWithCtrlAddsToTheSelectionAndOneShorterThanSixPointsIsAClick)
{
    seedNumbered(8);
    showMode(QuarantineDisplayMode::icons);
    layOutColumns(4);
    IconsGridView *grid = view->iconsGrid();
    clickCell(grid, 7);
    const QRect first = grid->cellRect(0);
    const QRect second = grid->cellRect(1);
    // Ctrl keeps what was selected before the band: cells 0 and 1 join 7, which a plain band would
    // replace.
    drag(grid->viewport(), {QPoint(first.center().x(), 6), QPoint(second.center().x(), first.top() + 30)},
         Qt::ControlModifier);
    EXPECT_EQ(selectedIndexes(), QList<int>({0, 1, 7}));

    // A 5-point drag on a cell starts no band: it is a plain click on that cell.
    const QRect third = grid->cellRect(2);
    const QPoint from(third.center().x(), third.top() + 20);
    // The distance is the square root of 3 × 3 + 4 × 4, which is 5. The click replaces the earlier
    // 0, 1 and 7 with the one cell.
    drag(grid->viewport(), {from, from + QPoint(3, 4)});
    EXPECT_EQ(selectedIndexes(), QList<int>({2}));
}

TEST_F(QuarantineModesTest, ARubberBandWorksInTheListAndTheGallery)
{
    seedNumbered(6);
    // The list: from the first row's text down into the third row.
    quarantine::QuarantineListView *list = view->listView();
    const QRect row0 = list->rowLayout(0).text;
    const QRect row2 = list->rowLayout(2).text;
    // The middle point, 10 down, is past the six points that start a band; the last one carries it
    // into the third row.
    drag(list->viewport(), {row0.center(), row0.center() + QPoint(0, 10), row2.center()});
    EXPECT_EQ(selectedIndexes(), QList<int>({0, 1, 2}));

    showMode(QuarantineDisplayMode::gallery);
    auto *gallery = view->galleryList();
    const QRect cell3 = gallery->cellRect(3);
    const QRect cell4 = gallery->cellRect(4);
    drag(gallery->viewport(), {cell3.center(), cell4.center()}, Qt::ShiftModifier);
    EXPECT_EQ(selectedIndexes(), QList<int>({0, 1, 2, 3, 4}));
}

// Checks the band's geometry alone. A band dragged straight down has no width, and
// QRectF::intersects is false for such a rectangle, so touches has to count it as a line.
TEST(MarqueeBand, IsDrawnOnlyOnceMoreThanTwoPointsWideOrHigh)
{
    EXPECT_FALSE(quarantine::MarqueeDrag::isDrawn(QRectF(0, 0, 2, 1)));
    EXPECT_TRUE(quarantine::MarqueeDrag::isDrawn(QRectF(0, 0, 3, 1)));
    EXPECT_TRUE(quarantine::MarqueeDrag::isDrawn(QRectF(0, 0, 0, 3)));
    // A band dragged straight down still touches the rows it crosses; one beside them does not.
    EXPECT_TRUE(quarantine::MarqueeDrag::touches(QRectF(50, 0, 0, 100), QRectF(0, 40, 200, 60)));
    EXPECT_FALSE(quarantine::MarqueeDrag::touches(QRectF(250, 0, 0, 100), QRectF(0, 40, 200, 60)));
    quarantine::MarqueeDrag drag;
    drag.press(QPointF(10, 10));
    EXPECT_FALSE(drag.move(QPointF(14, 13))); // 5 points
    EXPECT_TRUE(drag.move(QPointF(4, 20)));
    // From the press at (10, 10) the pointer went 6 left and 10 down. The rectangle is normalised,
    // so it starts at x = 4 with a width of 6 and a height of 10.
    EXPECT_EQ(*drag.rect(), QRectF(4, 10, 6, 10));
    EXPECT_TRUE(drag.release());
    EXPECT_FALSE(drag.isActive());
}

TEST_F(QuarantineModesTest, AClickOnEmptyGridSpaceDeselectsButKeepsTheFocus)
{
    seedNumbered(5);
    showMode(QuarantineDisplayMode::icons);
    layOutColumns(4);
    IconsGridView *grid = view->iconsGrid();
    clickCell(grid, 0);
    clickCell(grid, 2, Qt::ShiftModifier);
    ASSERT_EQ(selectedIndexes(), QList<int>({0, 1, 2}));
    // Beside the single cell of the second row.
    const QRect lone = grid->cellRect(4);
    // Five records in four columns leave cell 4 alone in its row, so 60 points to its right is
    // empty space.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(lone.right() + 60, lone.center().y()));
    EXPECT_TRUE(selectedIndexes().isEmpty());
    EXPECT_EQ(focusedIndex(), 2);
    // The detail pane follows the focus and not the selection, and the next arrow key starts from
    // there as well.
    EXPECT_EQ(view->detailPane()->record()->id, idAt(2));
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(focusedIndex(), 3);
}

TEST_F(QuarantineModesTest, TheGalleryListKeepsItsStoredWidthUntilTheResizerMovesIt)
{
    // Written and synced before the gallery is first shown, so that the list starts at the stored
    // 150.
    auto defaults = automation::openQuarantineViewDefaults();
    defaults->setValue(QStringLiteral("quarantineGalleryListWidth"), 150.0);
    defaults->sync();
    seedNumbered(3);
    view->resize(1200, 800);
    showMode(QuarantineDisplayMode::gallery);
    EXPECT_EQ(view->galleryListWidth(), 150);

    auto *resizer = view->findChild<ui::PaneResizer *>(QStringLiteral("quarantineGalleryResizer"));
    ASSERT_NE(resizer, nullptr);
    QTest::mouseDClick(resizer, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(view->galleryListWidth(), 300);
    EXPECT_EQ(platform::readPreference(automation::quarantineViewStore(), QStringLiteral("quarantineGalleryListWidth")).toDouble(),
              300.0);

    // The large view's content is its width less 48 points, never below 220.
    quarantine::QuarantineDetailPane *large = view->galleryDetail();
    ASSERT_TRUE(large->record().has_value());
    EXPECT_EQ(large->record()->id, view->focusedRecord()->id);
    // With a pane 1000 wide this is 952 + 48 = 1000. With one of 200 the content stays at 220 and
    // the widget is 268, wider than the pane.
    EXPECT_EQ(large->widget()->width(), std::max(large->width() - 48, 220) + 48);
}

TEST(FilmstripBudget, SizesEachKindsPreviewFromTheArea)
{
    const FilmstripStage::PreviewBudget wide = FilmstripStage::budgetFor(QSize(1000, 700));
    EXPECT_EQ(wide.width, 952);
    EXPECT_EQ(wide.height, 600);
    EXPECT_EQ(wide.videoHeight, 648);
    EXPECT_EQ(wide.audioWidth, 520);
    EXPECT_EQ(wide.symbolSide, 280);
    // This area falls below the lower bounds: 200 - 48 = 152 is raised to 240, and the height of
    // 180 exceeds the area's own 150.
    const FilmstripStage::PreviewBudget small = FilmstripStage::budgetFor(QSize(200, 150));
    EXPECT_EQ(small.width, 240);
    EXPECT_EQ(small.height, 180);
    EXPECT_EQ(small.videoHeight, 200);
    EXPECT_EQ(small.symbolSide, 180);
}

TEST(FilmstripRibbonCells, ThumbnailsFollowTheRibbonHeight)
{
    // The side is the ribbon's height less 62, but at least 56: 152 gives 90 and 400 gives 338,
    // while 96 would leave 34 and is raised to 56.
    EXPECT_EQ(quarantine::FilmstripRibbon::thumbnailSideFor(96), 56);
    EXPECT_EQ(quarantine::FilmstripRibbon::thumbnailSideFor(152), 90);
    EXPECT_EQ(quarantine::FilmstripRibbon::thumbnailSideFor(400), 338);
}

TEST_F(QuarantineModesTest, PreviousAndNextFollowTheFocusAndCollapseTheSelection)
{
    seedNumbered(3);
    showMode(QuarantineDisplayMode::filmstrip);
    auto *previous = view->findChild<QToolButton *>(QStringLiteral("quarantineFilmstripPrev"));
    auto *next = view->findChild<QToolButton *>(QStringLiteral("quarantineFilmstripNext"));
    ASSERT_TRUE(previous && next);
    view->handleItemClick(idAt(0), Qt::NoModifier);
    ASSERT_EQ(focusedIndex(), 0);
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());

    // The three records are selected but the focus stays on the first, so Next goes to 1 and makes
    // it the whole selection.
    view->selectAllVisible();
    next->click();
    EXPECT_EQ(selectedIndexes(), QList<int>({1}));
    EXPECT_EQ(view->filmstripStage()->record()->id, idAt(1));
    EXPECT_TRUE(previous->isEnabled());
    next->click();
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(previous->isEnabled());

    // With nothing focused the first record counts as the current one: Next leads on.
    const_cast<quarantine::QuarantineSelection &>(view->selection()).focused.reset();
    // The focus was cleared directly in the selection, which tells the view nothing. This call
    // makes it bring the two buttons up to date.
    view->setSelectMode(false);
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    next->click();
    EXPECT_EQ(focusedIndex(), 1);

    // One visible record: neither way leads anywhere.
    view->setSearchText(QStringLiteral("r01"));
    ASSERT_TRUE(arranged());
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());
}

TEST_F(QuarantineModesTest, TheRibbonResizesItsCellsAndScrollsToTheFocusedOne)
{
    seedNumbered(40);
    showMode(QuarantineDisplayMode::filmstrip);
    quarantine::FilmstripRibbon *ribbon = view->filmstripRibbon();
    EXPECT_EQ(ribbon->height(), 152);
    EXPECT_EQ(ribbon->thumbnailSide(), 90);
    auto *resizer = view->findChild<ui::PaneResizer *>(QStringLiteral("quarantineRibbonResizer"));
    ASSERT_NE(resizer, nullptr);
    // Dragging upwards makes the ribbon taller at every step; the height is stored once, when
    // the drag ends.
    // As stored, or as asked of the preferences' worker, which writes it in turn.
    const auto storedHeight = [] {
        return platform::readPreference(automation::quarantineViewStore(), QStringLiteral("quarantineRibbonHeight"));
    };
    const QVariant before = storedHeight();
    // The handle moves with the ribbon, so the pointer's steps are taken from where it pressed.
    const QPointF pressedAt = resizer->mapToGlobal(QPointF(50, 4));
    QTest::mousePress(resizer, Qt::LeftButton, Qt::NoModifier, QPoint(50, 4));
    // The pointer goes to -10, -53 and -96. Pressed at 4, it has then moved up by 14, 57 and 100,
    // so the ribbon is 166, 209 and 252 high.
    for (int y = -10; y >= -96; y -= 43) {
        QMouseEvent move(QEvent::MouseMove, QPointF(50, y), pressedAt + QPointF(0, y - 4), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(resizer, &move);
        QApplication::processEvents();
        EXPECT_EQ(ribbon->height(), 152 + 4 - y);
        EXPECT_EQ(storedHeight(), before);
    }
    // The handle has moved up by 100 since the press, so this local point lies elsewhere on the
    // screen. The height must stay at 252, set by the last move: the release ends the drag without
    // resizing.
    QTest::mouseRelease(resizer, Qt::LeftButton, Qt::NoModifier, QPoint(50, -96));
    QApplication::processEvents();
    EXPECT_EQ(ribbon->height(), 252);
    EXPECT_EQ(ribbon->thumbnailSide(), 190);
    EXPECT_EQ(storedHeight().toDouble(), 252.0);

    // Next keeps the focused cell in sight.
    auto *next = view->findChild<QToolButton *>(QStringLiteral("quarantineFilmstripNext"));
    view->handleItemClick(idAt(0), Qt::NoModifier);
    // Thirty steps lead from 0 to 30. With thumbnails of 190 points that cell starts at least
    // 5,700 points along the ribbon, so it comes into view by scrolling.
    for (int i = 0; i < 30; ++i)
        next->click();
    QApplication::processEvents();
    ASSERT_EQ(focusedIndex(), 30);
    const QRect cell = ribbon->cellRect(30);
    EXPECT_GE(cell.left(), 0);
    EXPECT_LE(cell.right(), ribbon->viewport()->width());
}

TEST_F(QuarantineModesTest, TheStageShowsTheFactsLineAndRemoveForAMissingFile)
{
    seed({{QStringLiteral("odd.bin"), QuarantineSource::rules, QStringLiteral("hologram"), 2048},
          {QStringLiteral("gone.pdf"), QuarantineSource::duplicates, QStringLiteral("document"), 10, false}});
    // The state may learn of the missing file with a delay, so the stage is opened once the state
    // has counted it.
    ASSERT_TRUE(eventually([&] { return state->missingQuarantineIDs().size() == 1; }));
    showMode(QuarantineDisplayMode::filmstrip);
    FilmstripStage *stage = view->filmstripStage();
    // Newest first: the missing file is focused.
    ASSERT_EQ(stage->record()->fileName, QStringLiteral("gone.pdf"));
    // For a record without its file the usual actions give way to a single Remove button.
    EXPECT_EQ(shownChildren<QPushButton>(stage, QStringLiteral("quarantineRemoveRowButton")).size(), 1);
    EXPECT_TRUE(shownChildren(stage, QStringLiteral("quarantineCompactActions")).isEmpty());

    // Moving on to a record whose file exists must bring the actions back, and the unknown kind
    // "hologram" must read as Other in the facts line.
    view->findChild<QToolButton *>(QStringLiteral("quarantineFilmstripNext"))->click();
    ASSERT_EQ(stage->record()->fileName, QStringLiteral("odd.bin"));
    auto *facts = stage->findChild<ui::ElidedLabel *>(QStringLiteral("quarantineFilmstripFacts"));
    EXPECT_EQ(facts->fullText(), QStringLiteral("Other \u00B7 ") + platform::formatByteCount(2048) +
                                     QStringLiteral(" \u00B7 Exact duplicate"));
    EXPECT_EQ(shownChildren(stage, QStringLiteral("quarantineCompactActions")).size(), 1);
    // An unknown kind shows the tile of the other kind.
    auto *tile = qobject_cast<ui::MediaThumbnail *>(stage->preview());
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->kind(), core::MediaKind::other);
}

} // namespace
} // namespace vellomar::testing
