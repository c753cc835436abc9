/*
 * Puts the list of duplicate-group cards through its paces inside the Exact and Review screens:
 * how few cards it builds, whether the view holds still when groups change, where focus goes, and
 * which thumbnails get decoded. A test shows a screen over a freshly loaded AppState, publishes
 * made-up groups into that state, then reads card positions, scroll bar values and focus back from
 * the widgets. The published groups are kept by the test, because their ids are what tie a card to
 * a place in the list. Cards are reused for other groups as the list scrolls, so a card pointer
 * means something only together with the group it shows at that moment.
 */
#include "support/ClearedPreferences.h"
#include "support/ScreenTestSupport.h"
#include "automation/AutomatedLaunch.h"

#include "core/quarantine/QuarantineStore.h"
#include "duplicates/DuplicateGroupCard.h"
#include "duplicates/DuplicateItemRow.h"
#include "duplicates/ExactDuplicatesView.h"
#include "duplicates/GroupCardList.h"
#include "duplicates/ReviewView.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"
#include "state/AppState.h"
#include "support/TestEnvironment.h"
#include "ui/MediaThumbnail.h"
#include "ui/ThumbnailCache.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::testing {
namespace {

using duplicates::DuplicateGroupCard;
using duplicates::DuplicateItemRow;
using duplicates::GroupCardList;

// Large libraries are published straight into AppState; only the files a test quarantines or
// whose thumbnails it waits for exist on disk.
class GroupCardListTest : public ::testing::Test {
protected:
    // Preferences and launch arguments are reset before the state is built, so whatever
    // makeAppState reads from them is the same for each test, whichever ran before.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        vellomar::testing::clearAppPreferences();
        platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar")});
        state = automation::makeAppState(
            std::make_unique<core::QuarantineStore>(m_root.path() + QStringLiteral("/store")), 0);
        // QSignalSpy::wait() succeeds only for a signal that arrives while it runs the event loop.
        // Nothing may process events between building the state and this wait, or the load could
        // finish unseen and the wait would time out.
        QSignalSpy loaded(state.get(), &app::AppState::initialStateLoaded);
        ASSERT_TRUE(loaded.wait(30000));
        // Automatic clean-up would take copies out of exact groups, and the screens need the
        // groups just as published.
        state->setAutoCleanExact(false);
        // The cache is shared by the whole process. Pictures left from an earlier test would let a
        // tile show its image without the decode a test is waiting for.
        ui::ThumbnailCache::shared().clear();
    }

    // The screens are locals of the test bodies, so they are gone before the state they refer to
    // is destroyed here.
    void TearDown() override
    {
        state.reset();
        platform::clearLaunchArgumentsOverride();
    }

    // `count` exact groups of photos; group g has `sizes(g)` members. With `onDisk`, the files
    // are written (small real photos).
    QList<core::DuplicateGroup> publish(qsizetype count, const std::function<int(qsizetype)> &sizes, bool onDisk)
    {
        QList<core::DuplicateGroup> groups;
        QList<core::MediaItem> library;
        for (qsizetype g = 0; g < count; ++g) {
            // No id is set here or on the items below. The tests rely on a new group and a new
            // item each having an id of its own from construction.
            core::DuplicateGroup group;
            group.kind = core::MediaKind::photo;
            // sizes(g) is asked again on each pass, so it must give the same answer for the same
            // g.
            for (int i = 0; i < sizes(g); ++i) {
                core::MediaItem item;
                item.path = m_root.path() + QStringLiteral("/photos/%1-%2.png").arg(g).arg(i);
                item.kind = core::MediaKind::photo;
                item.byteSize = 1000 + i;
                if (onDisk) {
                    // mkpath() also succeeds when the folder exists, so it can run for each file
                    // without a check.
                    EXPECT_TRUE(QDir().mkpath(QFileInfo(item.path).path()) && gradientImage(24, 24).save(item.path));
                }
                group.items.append(item);
                library.append(item);
            }
            // The first copy is the keeper, so sizes(g) must be at least 1: first() may not be
            // called on an empty list.
            group.keeperID = group.items.first().id;
            groups.append(group);
        }
        // The second argument carries the exact groups. Review tests call this again with their
        // groups in the third argument instead.
        state->showScanResults(library, groups, {});
        return groups;
    }

    // The result refers into `groups`, so a caller that passes a temporary list has to use it
    // within the same expression, as in `groupWithID(...).items.size()`. An unknown id gives the
    // static empty group, which lives as long as the program.
    static const core::DuplicateGroup &groupWithID(const QList<core::DuplicateGroup> &groups, const QUuid &id)
    {
        static const core::DuplicateGroup none;
        for (const core::DuplicateGroup &group : groups)
            if (group.id == id)
                return group;
        return none;
    }

    static GroupCardList *listOf(const QWidget &screen)
    {
        return screen.findChild<GroupCardList *>();
    }

    // Keeps only cards that overlap the viewport, so one that is partly cut off still counts: a
    // card at y = -50 that is 200 high is in view. The order is that of shownCards(), which the
    // tests read as top to bottom.
    static QList<DuplicateGroupCard *> cardsInView(const GroupCardList &list)
    {
        QList<DuplicateGroupCard *> cards;
        for (DuplicateGroupCard *card : list.shownCards())
            if (card->isVisible() && card->geometry().intersects(list.viewport()->rect()))
                cards.append(card);
        return cards;
    }

    // Gives the named button of the first shown row whose keeper state matches. In a group of
    // three with `keeper` false, that is the upper of the two rows that are not kept. It is null
    // when no row matches or the row has no such button, so callers check it.
    static QPushButton *buttonOf(const DuplicateGroupCard *card, const QString &name, bool keeper)
    {
        for (DuplicateItemRow *row : shownChildren<DuplicateItemRow>(card, QStringLiteral("exactItemRow")))
            if (row->isKeeper() == keeper)
                return row->findChild<QPushButton *>(name);
        return nullptr;
    }

    // Declared before `state` and so destroyed after it: the folder that holds the store is
    // removed only when the state is gone.
    QTemporaryDir m_root{testHomeDirectory() + QStringLiteral("/lists-XXXXXX")};
    std::unique_ptr<app::AppState> state;
};

TEST_F(GroupCardListTest, ABigLibraryBuildsOnlyTheCardsInViewAndEveryGroupCanBeReached)
{
    duplicates::ExactDuplicatesView view(*state);
    view.resize(1000, 700);
    view.show();
    // Sizes run 2, 3, 4, 2, ... so card heights differ and a card's place can't be had by
    // multiplying one height. The 5000 groups hold 14999 items, against the limit of 40 rows
    // checked below.
    const QList<core::DuplicateGroup> groups = publish(5000, [](qsizetype g) { return 2 + int(g % 3); }, false);
    GroupCardList *list = listOf(view);
    ASSERT_NE(list, nullptr);

    // Searching the whole screen also counts cards that exist but are hidden, which a look at the
    // shown cards alone could miss.
    const auto built = view.findChildren<DuplicateGroupCard *>();
    EXPECT_GE(built.size(), 2);
    EXPECT_LE(built.size(), 8) << "cards are made for the view, not for the library";
    EXPECT_LE(view.findChildren<DuplicateItemRow *>().size(), 40);
    EXPECT_EQ(list->shownCards().first()->group().id, groups.first().id);

    // No events are processed after this, so the list must have its cards for the new position
    // ready by the time setValue() returns.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    const QList<DuplicateGroupCard *> atEnd = cardsInView(*list);
    ASSERT_FALSE(atEnd.isEmpty());
    EXPECT_EQ(atEnd.last()->group().id, groups.last().id);
    // Group 4999 has 2 + 4999 % 3 = 3 items. A card that showed a group of four before must not
    // leave its extra row visible.
    EXPECT_EQ(shownChildren<DuplicateItemRow>(atEnd.last(), QStringLiteral("exactItemRow")).size(),
              groups.last().items.size());
    EXPECT_LE(view.findChildren<DuplicateGroupCard *>().size(), 10) << "scrolled-away cards are reused";
}

TEST_F(GroupCardListTest, KeepThisAndQuarantineLeaveTheListWhereItWasAndTheFocusInTheCard)
{
    duplicates::ReviewView view(*state);
    view.setModeRaw(QStringLiteral("list"));
    view.resize(1000, 700);
    view.show();
    // focusWidget() stays null while no window of the application is active, so the focus checks
    // below depend on this.
    QApplication::setActiveWindow(&view);
    // Three copies each, so a quarantined copy leaves its card in place.
    QList<core::DuplicateGroup> groups = publish(60, [](qsizetype) { return 3; }, true);
    for (core::DuplicateGroup &group : groups)
        group.confidence = core::DuplicateConfidence::likely;
    // publish() entered these as exact groups. This second call empties that list and hands the
    // same groups, with the same ids, to Review.
    state->showScanResults(state->library(), {}, groups);
    GroupCardList *list = listOf(view);
    ASSERT_NE(list, nullptr);
    // Card 30 ends up 120 pixels below the top edge. The view then sits mid-list, where a change
    // in height or a rebuild would show up as a shift.
    list->verticalScrollBar()->setValue(list->cardTop(30) - 120);
    const int scrolled = list->verticalScrollBar()->value();

    DuplicateGroupCard *card = cardsInView(*list).at(1);
    const QUuid groupID = card->group().id;
    const int top = card->y();
    QPushButton *keep = buttonOf(card, QStringLiteral("exactKeepThisButton"), false);
    ASSERT_NE(keep, nullptr);
    keep->setFocus(Qt::TabFocusReason);
    // Space presses the focused button. Its row turns into the keeper's row as a result, so the
    // button in focus belongs to a row that changes under it, and focus must still end up
    // somewhere in this card.
    QTest::keyClick(keep, Qt::Key_Space);
    EXPECT_NE(groupWithID(state->reviewGroups(), groupID).keeperID, groupWithID(groups, groupID).keeperID);
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(card->y(), top);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(card->isAncestorOf(QApplication::focusWidget())) << "focus stays in the card";

    // Looked up afresh because the keeper has changed: the row used above is now the kept one, and
    // the button has to come from a row that isn't.
    QPushButton *quarantine = buttonOf(card, QStringLiteral("exactQuarantineOneButton"), false);
    ASSERT_NE(quarantine, nullptr);
    quarantine->setFocus(Qt::TabFocusReason);
    const qsizetype before = groupWithID(state->reviewGroups(), groupID).items.size();
    QTest::mouseClick(quarantine, Qt::LeftButton);
    // Quarantining finishes later, through the event loop, so the test waits for the store's
    // entry. It works on a real file, which is why these groups are written to disk.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->quarantine().size() == 1; }, 30000))
        << state->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(groupWithID(state->reviewGroups(), groupID).items.size(), before - 1);
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    // The unchanged position below proves something only if this card still shows the same group
    // and wasn't reused for a neighbour.
    EXPECT_EQ(card->group().id, groupID);
    EXPECT_EQ(card->y(), top);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(card->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(GroupCardListTest, AGroupThatLeavesAboveTheViewDoesNotMoveTheCardsInIt)
{
    duplicates::ExactDuplicatesView view(*state);
    view.resize(1000, 700);
    view.show();
    QList<core::DuplicateGroup> groups = publish(200, [](qsizetype) { return 2; }, false);
    GroupCardList *list = listOf(view);
    // Leaves the top 10 pixels of card 100 cut off, so the test also notices a list that snaps to
    // the edge of a card.
    list->verticalScrollBar()->setValue(list->cardTop(100) + 10);
    DuplicateGroupCard *first = cardsInView(*list).first();
    const QUuid shownID = first->group().id;
    const int shownTop = first->y();

    // Drops groups 3 to 7, so the group at index 100 moves to index 95. To keep its card at the
    // same y, the list has to lower its scroll value by the height of the five lost cards.
    groups.remove(3, 5);
    state->showScanResults(state->library(), groups, {});
    const QList<DuplicateGroupCard *> after = cardsInView(*list);
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.first()->group().id, shownID);
    EXPECT_EQ(after.first()->y(), shownTop);
}

TEST_F(GroupCardListTest, TabWalksTheCardsInOrderAndScrollsEachControlIntoView)
{
    duplicates::ExactDuplicatesView view(*state);
    view.resize(1000, 500);
    view.show();
    QApplication::setActiveWindow(&view);
    const QList<core::DuplicateGroup> groups = publish(40, [](qsizetype) { return 2; }, false);
    GroupCardList *list = listOf(view);
    DuplicateGroupCard *card = list->shownCards().first();
    QList<QWidget *> chain = card->focusChain();
    // The last control in a card's chain is its group button. Starting there, three Tabs lead to
    // the group button of the next card.
    chain.last()->setFocus(Qt::TabFocusReason);
    for (qsizetype expected = 1; expected < 6; ++expected) {
        SCOPED_TRACE(expected);
        // Keep this, Quarantine, then the group button, in each card.
        for (int step = 0; step < 3; ++step)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), QStringLiteral("quarantineDuplicatesButton"));
        // The button's rectangle is moved into viewport coordinates, and contains() asks for all
        // of it to be visible, not just an edge.
        const QRect area(focused->mapTo(list->viewport(), QPoint()), focused->size());
        EXPECT_TRUE(list->viewport()->rect().contains(area)) << "the focused control is in view";
        // The group button sits directly in its card, so its parent is the card. The other two
        // buttons belong to rows and would give null here.
        auto *owner = qobject_cast<DuplicateGroupCard *>(focused->parentWidget());
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(owner->group().id, groups.at(expected).id);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("exactQuarantineOneButton"));

    // After the last card, Tab leaves the list instead of jumping back to a card above.
    QPushButton after(QStringLiteral("After"), &view);
    // Created after the list in the same window, so it comes next in the Tab order. It is also
    // destroyed before `view`, its parent, as a local declared later.
    after.show();
    list->revealGroup(groups.size() - 1);
    list->shownCards().last()->groupButton()->setFocus(Qt::TabFocusReason);
    const int atEnd = list->verticalScrollBar()->value();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &after);
    EXPECT_EQ(list->verticalScrollBar()->value(), atEnd);
}

TEST_F(GroupCardListTest, ACardScrolledIntoViewGetsItsThumbnailAndOneScrolledAwayStopsItsDecode)
{
    QList<core::DuplicateGroup> groups;
    {
        // Showing a screen with real files starts thumbnail loading, so the pool can be found by
        // name below. The scope closes this screen before the files are swapped, while the groups
        // stay in the state for the second one.
        duplicates::ExactDuplicatesView warmUp(*state);
        warmUp.show();
        groups = publish(30, [](qsizetype) { return 2; }, true);
    }
    auto *pool = QCoreApplication::instance()->findChild<QThreadPool *>(QStringLiteral("thumbnailPool"));
    ASSERT_NE(pool, nullptr);
    // Waiting comes before clearing, so that no decode still running works on the files while the
    // cache is emptied.
    pool->waitForDone();
    ui::ThumbnailCache::shared().clear();
    // The first group's files become pipes: a decode that started would block on them.
    for (const core::MediaItem &item : groups.first().items) {
        // mkfifo() fails if the path exists, so the photo has to go first.
        ASSERT_TRUE(QFile::remove(item.path));
        ASSERT_EQ(::mkfifo(QFile::encodeName(item.path).constData(), 0600), 0);
    }
    // Every decoding thread is held, so the first cards' decodes wait in the queue.
    QSemaphore release;
    // One blocked task for each thread the pool may run: with four threads, four tasks wait on the
    // semaphore, and whatever is queued next can't begin.
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&release] { release.acquire(); });
    duplicates::ExactDuplicatesView view(*state);
    view.resize(1000, 600);
    view.show();
    GroupCardList *list = listOf(view);
    ASSERT_EQ(list->shownCards().first()->group().id, groups.first().id);
    // Shows that the decode has been asked for and is waiting. Without this, the check further
    // down would also pass if none had been queued.
    ASSERT_TRUE(list->shownCards().first()->findChildren<ui::MediaThumbnail *>().first()->isLoading());

    // Scrolled away before a thread is free: the waiting decodes are dropped, never run.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    // One permit for each blocked task, so all of them end and the pool can go on to whatever is
    // still queued.
    release.release(pool->maxThreadCount());
    const bool finished = pool->waitForDone(5000);
    // Unblocks a decode that wrongly started (it may open the pipe more than once), so the
    // test ends either way.
    for (int attempt = 0; !finished && attempt < 200 && !pool->waitForDone(50); ++attempt) {
        // Opening a pipe for writing releases a reader stuck on it, and closing it again gives
        // that reader end of file. With O_NONBLOCK the open fails at once when there is no reader,
        // instead of blocking the test too.
        for (const core::MediaItem &item : groups.first().items)
            ::close(::open(QFile::encodeName(item.path).constData(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_TRUE(finished) << "a scrolled-away card's decode ran";

    // The cards now in view get their pictures, at the tile's pixel size.
    const QList<DuplicateGroupCard *> inView = cardsInView(*list);
    ASSERT_FALSE(inView.isEmpty());
    // Hidden tiles are skipped, since they may not ask for a picture and the wait would then run
    // its full 30 seconds.
    for (ui::MediaThumbnail *tile : inView.last()->findChildren<ui::MediaThumbnail *>()) {
        if (!tile->isVisible())
            continue;
        ASSERT_TRUE(QTest::qWaitFor([tile] { return !tile->picture().isNull(); }, 30000)) << tile->path().toStdString();
        EXPECT_EQ(tile->picture().size(), QSize(tile->pixelSide(), tile->pixelSide()));
    }
}

TEST_F(GroupCardListTest, TheScrollBarShowsOnlyWhenTheCardsOverflow)
{
    duplicates::ExactDuplicatesView view(*state);
    view.resize(1000, 700);
    view.show();
    publish(1, [](qsizetype) { return 2; }, false);
    // A scroll bar that stays hidden can't be waited for, so pending layout work is run once
    // before the check. The later check expects a change and can wait for it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(listOf(view)->verticalScrollBar()->isVisible());
    publish(50, [](qsizetype) { return 2; }, false);
    EXPECT_TRUE(QTest::qWaitFor([&view] { return listOf(view)->verticalScrollBar()->isVisible(); }, 30000));
}

// Exact and Review share the list; both keep still at the end of it.
class EndOfListTest : public GroupCardListTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EndOfListTest, NothingMovesUnderThePointerAfterAClickAtTheEnd)
{
    const bool exact = GetParam();
    std::unique_ptr<QWidget> view;
    if (exact) {
        view = std::make_unique<duplicates::ExactDuplicatesView>(*state);
    } else {
        auto review = std::make_unique<duplicates::ReviewView>(*state);
        // The cards are looked for in Review's list mode, so it is chosen before the screen is
        // shown.
        review->setModeRaw(QStringLiteral("list"));
        view = std::move(review);
    }
    view->resize(1000, 700);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // Three copies each, so the last card stays, one row shorter, after a copy leaves.
    QList<core::DuplicateGroup> groups = publish(12, [](qsizetype) { return 3; }, true);
    if (!exact) {
        for (core::DuplicateGroup &group : groups)
            group.confidence = core::DuplicateConfidence::likely;
        state->showScanResults(state->library(), {}, groups);
    }
    GroupCardList *list = listOf(*view);
    ASSERT_NE(list, nullptr);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    const int scrolled = list->verticalScrollBar()->value();
    // If everything fitted, the value would be 0 and nothing could shift, so the test would prove
    // nothing.
    ASSERT_GT(scrolled, 0);
    const QList<DuplicateGroupCard *> inView = cardsInView(*list);
    ASSERT_GE(inView.size(), 2);
    DuplicateGroupCard *last = inView.last();
    DuplicateGroupCard *above = inView.at(inView.size() - 2);
    ASSERT_EQ(last->group().id, groups.last().id);
    const int aboveTop = above->y();

    QPushButton *quarantine = buttonOf(last, QStringLiteral("exactQuarantineOneButton"), false);
    ASSERT_NE(quarantine, nullptr);
    const QPoint at = quarantine->rect().center();
    // The pointer has to be over the list when the copy leaves, since that is when the list holds
    // its room.
    QTest::mouseMove(quarantine, at);
    QTest::mouseClick(quarantine, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->quarantine().size() == 1; }, 10000))
        << state->lastError().value_or(QString()).toStdString();
    // Lets late layout work run first, so that a jump that comes after the quarantine is caught as
    // well.
    QApplication::processEvents();
    // The last card is now a row shorter. Were the scroll range to shrink with it, the value would
    // be cut to the new maximum: with a row of 60 pixels, the cards above would slide down by up
    // to 60.
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(above->y(), aboveTop) << "the card above the last moved under the pointer";

    // Once the pointer leaves, the list gives back the room it held.
    QEvent leave(QEvent::Leave);
    // The event is sent straight to the viewport, so the result doesn't depend on where the real
    // pointer is, and it is handled before sendEvent() returns.
    QApplication::sendEvent(list->viewport(), &leave);
    EXPECT_LT(list->verticalScrollBar()->maximum(), scrolled);
}

// Bool() runs the test with false and true. The names replace the bare index in the test's name,
// so a failure reads "review" or "exact".
INSTANTIATE_TEST_SUITE_P(Screens, EndOfListTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "exact" : "review");
                         });

} // namespace
} // namespace vellomar::testing
