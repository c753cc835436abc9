/*
 * Drives the A/B comparison as a user would, by keys and clicks, over review groups that a scan of
 * generated PNG files has produced. A test scans the files, builds the view on the resulting
 * state, sends input, waits for the action to end, and then compares three things: what the view
 * shows, what the state lists and which files are still on disk. Moves finish asynchronously, so
 * disk checks come after the wait, while checks made before it pin down what must change at once.
 * A derived fixture swaps in a recording file opener, and the parameterised test at the end builds
 * a single pane without any scan or state.
 */
#include "support/ScreenTestSupport.h"
#include "ScreenStateSupport.h"

#include "duplicates/ABCompareView.h"
#include "duplicates/CompareDifferenceStrip.h"
#include "duplicates/ComparePane.h"
#include "media/MediaMetadataCache.h"
#include "platform/ByteCountText.h"
#include "platform/LaunchArguments.h"
#include "state/AppState.h"
#include "support/FaultPlan.h"
#include "support/TestEnvironment.h"
#include "duplicates/ComparePhotoStage.h"
#include "duplicates/CompareViewportModel.h"
#include "previews/InlineMediaPreview.h"
#include "ui/EmptyStateView.h"
#include "ui/FileOpeningGuard.h"
#include "ui/MediaThumbnail.h"
#include "ui/SymbolLabel.h"

#include <QApplication>
#include <QFontMetricsF>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace vellomar::testing {
namespace {

using duplicates::ABCompareView;
using duplicates::CompareViewport;

// A picture of coarse random blocks: pictures of different seeds look nothing alike, so each
// seed makes its own near-duplicate group.
QImage blockImage(quint32 seed)
{
    // The generator is seeded explicitly, so one seed gives the same picture on each run and the
    // grouping does not vary between runs.
    QRandomGenerator random(seed);
    QImage image(128, 128, QImage::Format_RGB32);
    // Eight by eight blocks of 16 pixels fill the 128 by 128 picture; block (7, 7) covers pixels
    // 112 to 127 both ways. Blocks this coarse keep the look unchanged when a few single pixels
    // are altered later.
    for (int by = 0; by < 8; ++by)
        for (int bx = 0; bx < 8; ++bx) {
            const QRgb colour = qRgb(random.bounded(256), random.bounded(256), random.bounded(256));
            for (int y = by * 16; y < by * 16 + 16; ++y)
                for (int x = bx * 16; x < bx * 16 + 16; ++x)
                    image.setPixel(x, y, colour);
        }
    return image;
}

// The comparison over review groups made by a real scan of small photos: groups of three, two
// and two near duplicates (same look, different bytes), so moves go through the real store.
class ABCompareViewTest : public ::testing::Test {
protected:
    // The environment is reset before the state is built, and the store lies in the temporary root
    // beside the scanned tree, not inside it, so a scan of the tree does not meet the store's own
    // files.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        resetScreenTestEnvironment();
        makeLoadedState(state, m_root.path() + QStringLiteral("/store"));
    }

    // The view is built on a reference to the state, so it has to go first. The launch argument
    // override is process-wide and would otherwise reach the next test.
    void TearDown() override
    {
        view.reset();
        state.reset();
        platform::clearLaunchArgumentsOverride();
    }

    // Writes sizes[g] files for group g and scans them, so {3, 2, 2} gives seven files in three
    // groups. The order of the resulting groups need not follow the order of sizes, which is why
    // tests look a group up by its item count. Fatal assertions need a void function and end only
    // that function, so results are read from the state.
    void scanGroups(const QList<int> &sizes)
    {
        const QString tree = m_root.path() + QStringLiteral("/tree");
        QDir().mkpath(tree);
        for (int g = 0; g < sizes.size(); ++g) {
            // Seeds are 77 apart: 1000, 1077, 1154. The image is declared outside the inner loop,
            // so its white pixels add up: copy 0 has one at the left of the top row, copy 2 has
            // three.
            QImage photo = blockImage(quint32(1000 + g * 77));
            for (int i = 0; i < sizes[g]; ++i) {
                photo.setPixel(i, 0, qRgb(255, 255, 255)); // other bytes, same look
                // PNG is lossless at any quality value; the value only changes the compression, so
                // the copies differ in bytes beyond the white pixels without changing their look.
                ASSERT_TRUE(photo.save(tree + QStringLiteral("/g%1-%2.png").arg(g).arg(i), "PNG", 10 * i));
            }
        }
        const QFuture<void> scan = state->startScan({tree});
        ASSERT_TRUE(QTest::qWaitFor([&scan] { return scan.isFinished(); }, 30000));
        ASSERT_FALSE(state->lastError().has_value());
        // Catches pictures that were merged or not matched at all here, before a test indexes into
        // groups that do not exist.
        ASSERT_EQ(state->reviewGroups().size(), sizes.size());
    }

    // The new view is constructed before the assignment destroys the old one, so for a moment both
    // are connected to the same state. Child pointers found in an earlier view dangle after this
    // call and must be looked up again. Without identifiers the view chooses the pair itself.
    void makeView(std::optional<QUuid> groupID = std::nullopt, std::optional<QUuid> challengerID = std::nullopt)
    {
        view = std::make_unique<ABCompareView>(*state, media::MediaMetadataCache::shared(), groupID, challengerID);
        view->resize(1100, 800);
        view->show();
        // Visibility, focus and layout checks only mean something once the window is really on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Returns the first match, so the count should be unique among the scanned groups, as 3 is in
    // {3, 2, 2}. Callers use the result directly as an index; -1 means that no group has that many
    // items.
    [[nodiscard]] qsizetype indexOfGroupWith(qsizetype itemCount) const
    {
        const auto &groups = state->reviewGroups();
        for (qsizetype i = 0; i < groups.size(); ++i)
            if (groups[i].items.size() == itemCount)
                return i;
        return -1;
    }

    // Counts on disk rather than in the state. Pass a copy taken before the action, because the
    // state's own group loses its items as they are moved away.
    [[nodiscard]] int existingFiles(const core::DuplicateGroup &group) const
    {
        int count = 0;
        for (const core::MediaItem &member : group.items)
            count += QFile::exists(member.path) ? 1 : 0;
        return count;
    }

    // Returns at once when nothing is in flight. It therefore relies on the key or click having
    // set the flag before returning, which the double press test checks directly.
    void waitForAction() const
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !view->isActionInFlight(); }, 30000));
    }

    // Sends the key straight to the widget that handles the comparison's keys, whatever has the
    // focus. Tests about focus send their keys to the application's focus widget instead.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(view->keyCatcher(), Qt::Key(key), modifiers);
    }

    // A missing label reads as an empty string, so the caller's comparison fails with a message
    // instead of dereferencing null.
    [[nodiscard]] QString text(const QString &name) const
    {
        auto *label = view->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    // Declared first and so destroyed last: the state and the view are gone before the folder
    // holding their store and photos is deleted.
    QTemporaryDir m_root{testHomeDirectory() + QStringLiteral("/compare-XXXXXX")};
    std::unique_ptr<app::AppState> state;
    std::unique_ptr<ABCompareView> view;
};

TEST_F(ABCompareViewTest, WithoutGroupsTheEmptyStateShowsAndTheIdentifiersClear)
{
    // Both identifiers are new and match nothing. With no group to fall back on, the view must
    // clear them rather than keep reporting what it was given.
    makeView(QUuid::createUuid(), QUuid::createUuid());
    auto *empty = view->findChild<ui::EmptyStateView *>(QStringLiteral("compareEmptyState"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), QStringLiteral("Nothing left to compare"));
    EXPECT_FALSE(view->groupID().has_value());
    EXPECT_FALSE(view->challengerID().has_value());
    // Keys that normally start a move must do nothing when there is no pair.
    press(Qt::Key_1);
    press(Qt::Key_Q);
    EXPECT_FALSE(view->isActionInFlight());
}

TEST_F(ABCompareViewTest, VanishedIdentifiersShowTheFirstPairAndAreRewritten)
{
    scanGroups({3, 2, 2});
    // Made-up identifiers stand for a group and a candidate that have gone since they were stored.
    // The view must fall back to the first group and its first extra, and report those instead.
    makeView(QUuid::createUuid(), QUuid::createUuid());
    const core::DuplicateGroup &first = state->reviewGroups().first();
    EXPECT_EQ(view->groupID(), first.id);
    EXPECT_EQ(view->challengerID(), first.extras().first().id);
    EXPECT_EQ(text(QStringLiteral("compareGroupPosition")), QStringLiteral("Group 1 of 3"));
    auto *paneA = view->findChild<duplicates::ComparePane *>(QStringLiteral("comparePaneA"));
    auto *paneB = view->findChild<duplicates::ComparePane *>(QStringLiteral("comparePaneB"));
    ASSERT_NE(paneA, nullptr);
    EXPECT_TRUE(paneA->isKeeper());
    EXPECT_EQ(paneA->item().id, first.keeperID);
    EXPECT_FALSE(paneB->isKeeper());
    EXPECT_EQ(paneB->item().id, *view->challengerID());
    // Only the extras count as reclaimable, since the keeper stays. The candidate total below
    // leaves the keeper out too: a group of three reads "Candidate 1 of 2".
    int64_t reclaimable = 0;
    for (const core::MediaItem &extra : first.extras())
        reclaimable += extra.byteSize;
    EXPECT_EQ(text(QStringLiteral("compareGroupSummary")),
              QStringLiteral("%1 files · %2 reclaimable").arg(first.items.size()).arg(platform::formatByteCount(reclaimable)));
    EXPECT_EQ(paneB->findChild<QLabel *>(QStringLiteral("compareCandidateLabel"))->text(),
              QStringLiteral("Candidate 1 of %1").arg(first.items.size() - 1));
    EXPECT_NE(view->findChild<QWidget *>(QStringLiteral("compareKeyboardLegend")), nullptr);

    // A click on the pair that no control takes gives the keys back to the comparison.
    auto *skip = view->findChild<QPushButton *>(QStringLiteral("compareSkipButton"));
    // Focus is first moved to a button, so that the click below has something to take it back
    // from.
    skip->setFocus();
    ASSERT_FALSE(view->keyCatcher()->hasFocus());
    QTest::mouseClick(paneA, Qt::LeftButton, Qt::NoModifier, QPoint(paneA->width() / 2, 4));
    EXPECT_TRUE(view->keyCatcher()->hasFocus());
}

TEST_F(ABCompareViewTest, KeysMoveBetweenCandidatesAndGroupsWrappingBothWays)
{
    scanGroups({3, 2, 2});
    const qsizetype big = indexOfGroupWith(3);
    // Copied, not referenced, so the expected order of candidates is fixed before any key is
    // pressed.
    const core::DuplicateGroup group = state->reviewGroups()[big];
    makeView(group.id);
    const QList<core::MediaItem> challengers = group.extras();

    // There are two candidates, at 0 and 1: left from 0 wraps to 1, and right from 1 wraps to 0.
    press(Qt::Key_Left);
    EXPECT_EQ(view->challengerID(), challengers[1].id) << "left from the first candidate wraps to the last";
    press(Qt::Key_Right);
    EXPECT_EQ(view->challengerID(), challengers[0].id);
    press(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(view->challengerID(), challengers[0].id) << "Ctrl combinations are not the comparison's";

    // Skipping differs from the right arrow at the end of the list: S steps from candidate 0 to 1,
    // but Space on 1 leaves the group instead of wrapping. The group after it is found modulo the
    // count, so from index 2 of three it is index 0.
    press(Qt::Key_S);
    EXPECT_EQ(view->challengerID(), challengers[1].id);
    press(Qt::Key_Space); // skip past the last candidate: the next group
    const auto &groups = state->reviewGroups();
    EXPECT_EQ(view->groupID(), groups[(big + 1) % groups.size()].id);

    makeView(groups.first().id);
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(view->groupID(), groups.last().id);
    press(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(view->groupID(), groups.first().id);
    view->findChild<QToolButton *>(QStringLiteral("comparePreviousGroupButton"))->click();
    EXPECT_EQ(view->groupID(), groups.last().id);
}

TEST_F(ABCompareViewTest, KeepAOnAGroupWithSeveralCandidatesStaysOnItsNextCandidate)
{
    scanGroups({3, 2, 2});
    // The copy keeps the original keeper and extras for the checks below, after the move has
    // changed the group in the state.
    const core::DuplicateGroup group = state->reviewGroups()[indexOfGroupWith(3)];
    makeView(group.id);
    const core::MediaItem b = group.extras().first();
    press(Qt::Key_1);
    waitForAction();
    EXPECT_FALSE(QFile::exists(b.path));
    EXPECT_TRUE(QFile::exists(group.keeper().path));
    EXPECT_EQ(view->groupID(), group.id);
    // The candidate at 0 was moved, so the one formerly at 1 takes its place and the group stays
    // open, as it still holds two files.
    EXPECT_EQ(view->challengerID(), group.extras()[1].id);
    EXPECT_FALSE(view->findChild<QPushButton *>(QStringLiteral("compareQuarantineRestButton"))->isVisible())
        << "one candidate left";
}

TEST_F(ABCompareViewTest, ResolvingAGroupMovesToTheGroupThatTakesItsPlace)
{
    scanGroups({3, 2, 2});
    const auto groupsBefore = state->reviewGroups();
    // The last group: after it resolves, the group that stands last now follows.
    makeView(groupsBefore.last().id);
    view->findChild<QPushButton *>(QStringLiteral("compareKeepAButton"))->click();
    waitForAction();
    ASSERT_EQ(state->reviewGroups().size(), 2);
    // The resolved group stood at index 2 of three. Two remain, so that index is past the end and
    // the view must settle on index 1, not wrap to the first.
    EXPECT_EQ(view->groupID(), state->reviewGroups().last().id);

    makeView(state->reviewGroups().first().id);
    // Read before the action: once the first group is resolved, this one moves down to index 0.
    const QUuid nextAfterFirst = state->reviewGroups()[1].id;
    const core::DuplicateGroup first = state->reviewGroups().first();
    press(Qt::Key_Q);
    waitForAction();
    EXPECT_EQ(existingFiles(first), 1) << "the keeper stays";
    EXPECT_EQ(view->groupID(), nextAfterFirst);
}

TEST_F(ABCompareViewTest, ResolvingAGroupNeverShowsTheFirstGroupOnTheWay)
{
    // Each way of resolving the middle of three groups of two: the view goes from it straight
    // to the group that takes its place, with the first group never in a pane meanwhile.
    for (const int key : {int(Qt::Key_1), int(Qt::Key_2), int(Qt::Key_Q)}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        // The loop restarts from nothing for each key, destroying the view before the state it was
        // built on, as in TearDown.
        view.reset();
        state.reset();
        // A store of its own for each round keeps earlier moves out of it. The key's number goes
        // into the name, so Key_1, which is 49, gives "store-49".
        const QString store = m_root.path() + QStringLiteral("/store-%1").arg(key);
        makeLoadedState(state, store);
        QDir(m_root.path() + QStringLiteral("/tree")).removeRecursively();
        scanGroups({2, 2, 2});
        const auto groups = state->reviewGroups();
        makeView(groups[1].id);
        auto *paneA = view->findChild<duplicates::ComparePane *>(QStringLiteral("comparePaneA"));
        auto *paneB = view->findChild<duplicates::ComparePane *>(QStringLiteral("comparePaneB"));
        // Collects the items seen in either pane at any recorded moment. Looking only at the end
        // would miss a brief fallback to the first pair, which is what the view shows when its
        // group identifier no longer matches.
        QSet<QUuid> shown;
        const auto record = [&] {
            shown.insert(paneA->item().id);
            shown.insert(paneB->item().id);
        };
        // Connected after the view's own handlers, so each records what the view shows then.
        QObject::connect(state.get(), &app::AppState::reviewGroupsChanged, view.get(), record);
        QObject::connect(view.get(), &ABCompareView::selectionChanged, view.get(), record);
        press(key);
        waitForAction();
        // Takes in the final state too, in case the last change came without one of the two
        // signals.
        record();
        ASSERT_EQ(state->reviewGroups().size(), 2);
        // Resolving index 1 of three moves the group from index 2 into its place.
        EXPECT_EQ(view->groupID(), groups[2].id);
        for (const core::MediaItem &item : groups[0].items)
            EXPECT_FALSE(shown.contains(item.id)) << "the first group flashed by: " << item.path.toStdString();
    }
}

TEST_F(ABCompareViewTest, KeepBShowsBAsTheKeeperAtOnceAndMovesA)
{
    scanGroups({3, 2, 2});
    const core::DuplicateGroup group = state->reviewGroups()[indexOfGroupWith(3)];
    makeView(group.id);
    const core::MediaItem a = group.keeper();
    const core::MediaItem b = group.extras().first();
    view->findChild<QPushButton *>(QStringLiteral("compareKeepBButton"))->click();
    // Checked before any wait: B must already stand in pane A as the keeper while the move of A is
    // still under way.
    auto *paneA = view->findChild<duplicates::ComparePane *>(QStringLiteral("comparePaneA"));
    EXPECT_EQ(paneA->item().id, b.id);
    EXPECT_TRUE(paneA->isKeeper());
    waitForAction();
    EXPECT_FALSE(QFile::exists(a.path));
    EXPECT_TRUE(QFile::exists(b.path));
    EXPECT_EQ(view->groupID(), group.id);
    // A has left the group, so the next challenger is the remaining third file, not the former
    // keeper.
    EXPECT_EQ(view->challengerID(), group.extras()[1].id);
}

TEST_F(ABCompareViewTest, AMoveThatFailsKeepsThePairAndReportsTheError)
{
    scanGroups({3, 2, 2});
    const core::DuplicateGroup group = state->reviewGroups()[indexOfGroupWith(3)];
    makeView(group.id);
    const core::MediaItem a = group.keeper();
    const core::MediaItem b = group.extras().first();
    // Renames of either file fail with an I/O error, matched by file name, for as long as this
    // object lives. Both halves of the test depend on it, so it must stay in scope to the end.
    platform::FaultPlan faults;
    faults.failOperation(platform::FileOperation::Rename, QFileInfo(b.path).fileName(), EIO);
    faults.failOperation(platform::FileOperation::Rename, QFileInfo(a.path).fileName(), EIO);

    press(Qt::Key_1);
    waitForAction();
    EXPECT_TRUE(state->lastError().has_value());
    EXPECT_TRUE(QFile::exists(b.path));
    EXPECT_EQ(view->groupID(), group.id);
    EXPECT_EQ(view->challengerID(), b.id) << "the same pair stays";

    // Cleared so that the error checked after the second attempt must come from that attempt and
    // not from the first.
    state->setLastError(std::nullopt);
    press(Qt::Key_2);
    waitForAction();
    EXPECT_TRUE(state->lastError().has_value());
    EXPECT_TRUE(QFile::exists(a.path));
    // Looking for three items is itself a check: had the failed move dropped A from the group,
    // none of that size would be found. The change of keeper is kept although the move after it
    // failed.
    const core::DuplicateGroup after = state->reviewGroups()[indexOfGroupWith(3)];
    EXPECT_EQ(after.keeperID, b.id) << "B stays the keeper";
    EXPECT_EQ(view->findChild<duplicates::ComparePane *>(QStringLiteral("comparePaneA"))->item().id, b.id);
    EXPECT_TRUE(after.extras().contains(a)) << "A is a candidate now";
    EXPECT_EQ(view->challengerID(), after.extras().first().id);
}

TEST_F(ABCompareViewTest, PressingTwoTwiceQuicklyMovesExactlyOneFile)
{
    scanGroups({3, 2, 2});
    const core::DuplicateGroup group = state->reviewGroups()[indexOfGroupWith(3)];
    makeView(group.id);
    press(Qt::Key_2);
    // The flag and the disabled button must be in place as soon as the key press returns, because
    // they are what holds back a second press arriving before the move ends.
    EXPECT_TRUE(view->isActionInFlight());
    EXPECT_FALSE(view->findChild<QPushButton *>(QStringLiteral("compareKeepBButton"))->isEnabled());
    // The same key again, the opposite choice and a direct call of the method cover the ways in
    // that do not pass through the disabled button.
    press(Qt::Key_2);
    press(Qt::Key_1);
    view->quarantineRest();
    waitForAction();
    // What must not happen is a second move. The presses run synchronously, so any move they
    // started was handed to the store's one worker before the first landed; an operation
    // queued behind them finishing proves every one of them ran.
    const QFuture<void> behind = state->forgetRecords({QUuid::createUuid()});
    ASSERT_TRUE(QTest::qWaitFor([&behind] { return behind.isFinished(); }, 30000));
    // Three files less exactly one. A second accepted request would leave one or none.
    EXPECT_EQ(existingFiles(group), 2);
    EXPECT_FALSE(view->isActionInFlight());
    EXPECT_TRUE(view->findChild<QPushButton *>(QStringLiteral("compareKeepBButton"))->isEnabled());
}

TEST_F(ABCompareViewTest, QuarantineAllNamesItsCountAndTheLastActionShowsTheEmptyState)
{
    scanGroups({3});
    makeView();
    auto *all = view->findChild<QPushButton *>(QStringLiteral("compareQuarantineRestButton"));
    ASSERT_TRUE(all->isVisible());
    // The number counts the files that will move, not the size of the group: three items less the
    // keeper.
    EXPECT_EQ(all->text(), QStringLiteral("Keep A, quarantine all 2"));
    // With a single group there is nowhere to step to.
    EXPECT_FALSE(view->findChild<QToolButton *>(QStringLiteral("compareNextGroupButton"))->isEnabled());
    all->click();
    waitForAction();
    EXPECT_TRUE(state->reviewGroups().isEmpty());
    EXPECT_TRUE(view->findChild<ui::EmptyStateView *>(QStringLiteral("compareEmptyState"))->isVisible());
    EXPECT_FALSE(view->groupID().has_value());
    EXPECT_FALSE(view->challengerID().has_value());
}

TEST_F(ABCompareViewTest, ZoomControlsFollowTheSharedViewport)
{
    scanGroups({2});
    makeView();
    // Pane A measures its photo once decoded; start from a known one-to-one scale.
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->viewport().oneToOneScale != 2.0; }, 30000));
    // Scale 1 is fit, and the third value is the scale at which one photo pixel fills one screen
    // pixel. The level shown is the ratio of the two, so 1 / 2 reads "50%". Setting it by hand
    // makes the figures below independent of the pane's size.
    view->setViewport({1, QPointF(), 2});
    auto *toggle = view->findChild<QPushButton *>(QStringLiteral("compareZoomToggleButton"));
    auto *zoomOut = view->findChild<QToolButton *>(QStringLiteral("compareZoomOutButton"));
    EXPECT_EQ(text(QStringLiteral("compareZoomLevel")), QStringLiteral("50%"));
    EXPECT_EQ(toggle->text(), QStringLiteral("1:1"));
    EXPECT_FALSE(zoomOut->isEnabled());
    press(Qt::Key_Z);
    EXPECT_EQ(view->viewport().scale, 2.0);
    EXPECT_EQ(toggle->text(), QStringLiteral("Fit"));
    EXPECT_EQ(text(QStringLiteral("compareZoomLevel")), QStringLiteral("100%"));
    EXPECT_TRUE(zoomOut->isEnabled());
    // Repeated steps must end at exactly 40, which is 20 times the one-to-one scale set above.
    for (int i = 0; i < 20; ++i)
        view->zoomIn();
    EXPECT_EQ(view->viewport().scale, 40.0);
    // From any scale other than fit the toggle goes back to fit, here from 40, rather than
    // stopping at one-to-one.
    press(Qt::Key_Z);
    EXPECT_TRUE(view->viewport().isAtFit());
    // Another candidate returns the zoom to fit.
    view->zoomIn();
    // Only one group exists, so there is no other pair to go to; the zoom must return to fit all
    // the same.
    press(Qt::Key_Right, Qt::AltModifier);
    EXPECT_TRUE(view->viewport().isAtFit());
}

TEST_F(ABCompareViewTest, TheStripShowsTheRowsOfThePairAndGainsDimensionsFromTheCache)
{
    scanGroups({2});
    makeView();
    auto *strip = view->findChild<duplicates::CompareDifferenceStrip *>(QStringLiteral("compareDifferenceStrip"));
    ASSERT_NE(strip, nullptr);
    // The row shows at once with "—" and gains the dimensions when the metadata cache has
    // read them: wait for the text itself, not just the row.
    const QString dimensions = QStringLiteral("128 × 128 · 0.0 MP");
    const bool gained = QTest::qWaitFor([strip, &dimensions] {
        const auto &rows = strip->rows();
        return !rows.isEmpty() && rows.first().id == QStringLiteral("dimensions") && rows.first().a == dimensions;
    }, 30000);
    ASSERT_FALSE(strip->rows().isEmpty());
    ASSERT_TRUE(gained) << strip->rows().first().id.toStdString() << ": " << strip->rows().first().a.toStdString();
    // Both photos have the same dimensions, so neither side may be marked as the better one.
    EXPECT_FALSE(strip->rows().first().winner.has_value());
    EXPECT_LE(strip->height(), duplicates::CompareDifferenceStrip::kMaxHeight);
    // Rows that fit under the cap show whole, even though the panes would take the room.
    ASSERT_TRUE(QTest::qWaitFor([strip] { return strip->height() >= strip->widget()->sizeHint().height(); }, 30000))
        << strip->height() << " of " << strip->widget()->sizeHint().height();
}

} // namespace
} // namespace vellomar::testing

namespace vellomar::testing {
namespace {

// The compare view's controls leave the keys with the comparison, and Open goes through the
// same guard as every other Open.
class CompareControlsTest : public ABCompareViewTest {
protected:
    // The base fixture resets the environment first; the opener is replaced after that, so Open
    // records a path here instead of starting a program.
    void SetUp() override
    {
        ABCompareViewTest::SetUp();
        ui::setFileOpenerForTesting([this](const QString &path) { opened.append(path); });
    }
    // The installed function captures this fixture, so it is removed before the fixture is torn
    // down and destroyed.
    void TearDown() override
    {
        ui::setFileOpenerForTesting({});
        ABCompareViewTest::TearDown();
    }

    [[nodiscard]] QToolButton *tool(const QString &name) const { return view->findChild<QToolButton *>(name); }

    // Holds only the paths that got past the guard; a refused file never reaches the opener.
    QStringList opened;
};

TEST_F(CompareControlsTest, AClickOnOpenLeavesTheKeysWithTheComparisonAndAClickOnThePictureGivesThemBack)
{
    scanGroups({3});
    makeView();
    // Qt reports no focus widget while no window of the application is active, so the view is
    // activated before focus is examined.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == view->keyCatcher(); }, 5000));
    const QUuid firstCandidate = *view->challengerID();

    QTest::mouseClick(tool(QStringLiteral("compareOpenButtonA")), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), view->keyCatcher());
    // Space skips to the next candidate; it never presses Open again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_NE(view->challengerID(), firstCandidate);

    // Tab still reaches the buttons; a click on the picture takes the keys back.
    QToolButton *open = tool(QStringLiteral("compareOpenButtonB"));
    // Focus is given as the Tab key would give it, because a click on this button must leave the
    // focus where it was.
    open->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), open);
    auto *pane = view->findChild<duplicates::ComparePane *>(QStringLiteral("comparePaneB"));
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->photoStage(), nullptr);
    QTest::mouseClick(pane->photoStage(), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), view->keyCatcher());
}

TEST_F(CompareControlsTest, OpenRefusesAProgramThatReachedReviewAndSaysWhy)
{
    scanGroups({2});
    makeView();
    const core::DuplicateGroup group = state->reviewGroups().first();
    const core::MediaItem challenger = group.extras().first();
    // A rule sent a script that passes for a photo.
    QFile script(challenger.path);
    // Truncating replaces the photo's bytes but keeps its .png name, and no new scan follows. The
    // refusal must therefore come from looking at the content when Open is pressed.
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\nrm -rf \"$HOME\"\n");
    script.close();

    QTest::mouseClick(tool(QStringLiteral("compareOpenButtonB")), Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_TRUE(state->lastError().has_value());
    EXPECT_TRUE(state->lastError()->contains(QFileInfo(challenger.path).fileName()));
    // The keeper is still a real photo and opens, so the refusal concerns the one file and not the
    // view as a whole.
    QTest::mouseClick(tool(QStringLiteral("compareOpenButtonA")), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{group.keeper().path});
}

TEST_F(ABCompareViewTest, TheKeeperBadgeCarriesItsSymbolAndTheLegendStartsAtTheLeadingEdge)
{
    scanGroups({2});
    makeView();
    auto *badge = view->findChild<ui::SymbolLabel *>(QStringLiteral("compareKeeperBadge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(badge->title(), QStringLiteral("Keeping"));

    // Seven entries and then the room that is left: the first key sits at the leading edge.
    auto *legend = view->findChild<QWidget *>(QStringLiteral("compareKeyboardLegend"));
    ASSERT_NE(legend, nullptr);
    QLabel *first = nullptr;
    // The search takes direct children only, and compares positions because the order of children
    // need not be their order on screen.
    for (QLabel *label : legend->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (!first || label->x() < first->x())
            first = label;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), QStringLiteral("1"));
    EXPECT_LE(first->x(), 1);
    EXPECT_GT(legend->width() - legend->childrenRect().right(), 40) << "the spare room follows the entries";
}

TEST_F(ABCompareViewTest, TheDifferenceStripWritesFiguresWithDigitsOfOneWidth)
{
    scanGroups({2});
    makeView();
    const auto sides = view->findChildren<QLabel *>(QStringLiteral("compareRowA"))
        + view->findChildren<QLabel *>(QStringLiteral("compareRowB"));
    // Without this, finding no labels would let the loop pass without checking anything.
    ASSERT_FALSE(sides.isEmpty());
    for (QLabel *side : sides) {
        const QFontMetricsF metrics(side->font());
        // In a font with proportional digits a 1 is usually narrower than an 8, so equal widths
        // show that the figures line up from row to row.
        EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("111")), metrics.horizontalAdvance(QStringLiteral("888")))
            << side->text().toStdString();
    }
}

// What a pane shows by the kind of its file.
struct PaneContentCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char *name;
    core::MediaKind kind;
    const char *fileName;
};

class ComparePaneContent : public ::testing::TestWithParam<PaneContentCase> {};

TEST_P(ComparePaneContent, FollowsTheKindOfTheFile)
{
    resetScreenTestEnvironment();
    const PaneContentCase &c = GetParam();
    // Declared before the pane, which is given a reference to it, so that it outlives the pane.
    duplicates::CompareViewportModel viewport;
    duplicates::ComparePane pane(duplicates::CompareSide::b, viewport);
    core::MediaItem item;
    // The test creates no file at this path; what the pane builds is decided by the kind set on
    // the item.
    item.path = testHomeDirectory() + QLatin1Char('/') + QString::fromLatin1(c.fileName);
    item.kind = c.kind;
    pane.setItem(item, false, QStringLiteral("Candidate 1 of 1"));
    pane.resize(500, 700);
    pane.show();

    const auto players = pane.findChildren<previews::InlineMediaPreview *>();
    const auto thumbnails = pane.findChildren<ui::MediaThumbnail *>();
    switch (c.kind) {
    case core::MediaKind::photo:
        EXPECT_NE(pane.photoStage(), nullptr);
        EXPECT_TRUE(players.isEmpty());
        EXPECT_TRUE(thumbnails.isEmpty());
        break;
    case core::MediaKind::video:
        // A fatal check, because calling first() on an empty list below is not allowed.
        ASSERT_EQ(players.size(), 1);
        EXPECT_EQ(players.first()->minimumHeight(), 200);
        EXPECT_EQ(players.first()->maximumHeight(), 420);
        EXPECT_EQ(pane.photoStage(), nullptr);
        break;
    // Kinds other than photo and video share the plain thumbnail; the document case stands for
    // them here.
    default:
        ASSERT_EQ(thumbnails.size(), 1);
        EXPECT_EQ(thumbnails.first()->side(), 140);
        EXPECT_TRUE(players.isEmpty());
        EXPECT_EQ(pane.photoStage(), nullptr);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ComparePaneContent,
                         ::testing::Values(PaneContentCase{"photo", core::MediaKind::photo, "a.png"},
                                           PaneContentCase{"video", core::MediaKind::video, "clip.mp4"},
                                           PaneContentCase{"pdf", core::MediaKind::document, "letter.pdf"}),
                         [](const ::testing::TestParamInfo<PaneContentCase> &info) {
                             // Names the cases by their kind instead of an index, as in
                             // "Kinds/ComparePaneContent.FollowsTheKindOfTheFile/pdf".
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace vellomar::testing
