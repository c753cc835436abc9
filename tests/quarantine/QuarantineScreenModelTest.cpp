#include "quarantine/QuarantineScreenModel.h"

#include "automation/AutomationRun.h"
#include "platform/Preferences.h"
#include "support/MainThreadFileWrites.h"

#include <QTest>

#include <QSignalSpy>

#include <algorithm>

#include <gtest/gtest.h>

// The Quarantine screen's model without a widget: what it shows, what it selects and what each
// bulk command would touch.
namespace vellomar::quarantine {
namespace {

using core::QuarantineRecord;
using core::QuarantineSource;

QuarantineRecord record(const QString &name, QuarantineSource source, int64_t size)
{
    QuarantineRecord r;
    r.fileName = name;
    r.originalPath = QStringLiteral("/home/someone/") + name;
    r.kindRaw = QStringLiteral("document");
    r.byteSize = size;
    r.source = source;
    r.reason = QStringLiteral("Exact duplicate");
    r.quarantinedAt = QDateTime::currentDateTime();
    return r;
}

// Shows the arrangement of the model's latest change, made here rather than on the screen's
// worker.
void arrange(QuarantineScreenModel &screen)
{
    ASSERT_TRUE(screen.applyArrangement(arrangeRecords(screen.arrangeRequest())));
}

// Five records sorted by name: two of rules, three duplicates; "c.txt" has lost its file.
struct FiveRecords {
    FiveRecords()
        : screen(QuarantineDisplaySettings{})
    {
        records = {record(QStringLiteral("e.txt"), QuarantineSource::duplicates, 1),
                   record(QStringLiteral("b.txt"), QuarantineSource::rules, 10),
                   record(QStringLiteral("c.txt"), QuarantineSource::duplicates, 100),
                   record(QStringLiteral("a.txt"), QuarantineSource::rules, 1000),
                   record(QStringLiteral("d.txt"), QuarantineSource::duplicates, 10000)};
        screen.setSortKey(QuarantineSortKey::name);
        if (!screen.settings().sortAscending)
            screen.toggleSortDirection();
        screen.setRecords(records, true);
        screen.setMissing({id(QStringLiteral("c.txt"))});
        arrange(screen);
    }
    ~FiveRecords()
    {
        // The sort is stored as it changes; later tests start from the defaults.
        platform::finishPreferenceWrites();
        const auto defaults = automation::openQuarantineViewDefaults();
        defaults->remove(QStringLiteral("quarantineSortKey"));
        defaults->remove(QStringLiteral("quarantineSortAscending"));
        defaults->sync();
    }
    QUuid id(const QString &name) const
    {
        for (const QuarantineRecord &r : records)
            if (r.fileName == name)
                return r.id;
        return {};
    }
    QList<QString> visibleNames() const
    {
        QList<QString> names;
        for (const QUuid &visible : screen.visibleIDs())
            names.append(screen.visibleRecord(visible)->fileName);
        return names;
    }
    QSet<QUuid> ids(std::initializer_list<const char *> names) const
    {
        QSet<QUuid> out;
        for (const char *name : names)
            out.insert(id(QString::fromLatin1(name)));
        return out;
    }
    QList<QuarantineRecord> records;
    QuarantineScreenModel screen;
};

TEST(QuarantineScreenModel, FilterSearchAndSortShapeTheListAndNarrowingPrunesTheSelection)
{
    FiveRecords five;
    EXPECT_EQ(five.visibleNames(), QList<QString>({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
    // The missing file's bytes do not count.
    EXPECT_EQ(five.screen.presentBytes(), 11011);
    EXPECT_EQ(five.screen.sourceCounts().rules, 2);

    five.screen.click(five.id(QStringLiteral("a.txt")), Qt::NoModifier);
    five.screen.click(five.id(QStringLiteral("e.txt")), Qt::ShiftModifier);
    EXPECT_EQ(five.screen.selection().ids.size(), 5);

    // Only the rules are shown: the selection keeps only them, the focus moves to a visible one.
    EXPECT_TRUE(five.screen.setSourceFilter(QuarantineSourceFilter::rules));
    EXPECT_FALSE(five.screen.setSourceFilter(QuarantineSourceFilter::rules));
    arrange(five.screen);
    EXPECT_EQ(five.visibleNames(), QList<QString>({"a.txt", "b.txt"}));
    EXPECT_EQ(five.screen.selection().ids, five.ids({"a.txt", "b.txt"}));
    EXPECT_EQ(five.screen.countLine().left(6), QStringLiteral("2 of 5"));

    EXPECT_TRUE(five.screen.setSearchText(QStringLiteral("B.TX")));
    arrange(five.screen);
    EXPECT_EQ(five.visibleNames(), QList<QString>({"b.txt"}));
    EXPECT_EQ(five.screen.selection().ids, five.ids({"b.txt"}));

    // Sorting keeps the selection, reverses the order and is remembered for the next screen.
    EXPECT_TRUE(five.screen.setSearchText(QString()));
    EXPECT_TRUE(five.screen.setSourceFilter(QuarantineSourceFilter::all));
    five.screen.toggleSortDirection();
    arrange(five.screen);
    EXPECT_EQ(five.visibleNames(), QList<QString>({"e.txt", "d.txt", "c.txt", "b.txt", "a.txt"}));
    EXPECT_EQ(five.screen.selection().ids, five.ids({"b.txt"}));
    const QuarantineDisplaySettings stored = QuarantineDisplaySettings::load();
    EXPECT_EQ(stored.sortKey(), QuarantineSortKey::name);
    EXPECT_FALSE(stored.sortAscending);

    // A store change that keeps the count does not prune; one that drops a record does.
    five.screen.click(five.id(QStringLiteral("a.txt")), Qt::ControlModifier);
    QList<QuarantineRecord> fewer = five.records;
    fewer.removeIf([](const QuarantineRecord &r) { return r.fileName == QStringLiteral("a.txt"); });
    five.screen.setRecords(fewer, true);
    arrange(five.screen);
    EXPECT_EQ(five.screen.selection().ids, five.ids({"b.txt"}));
}

TEST(QuarantineScreenModel, AnArrangementAskedForBeforeALaterChangeIsNeverShown)
{
    FiveRecords five;
    // The sort is asked for; before its arrangement comes the store loses "a.txt".
    five.screen.toggleSortDirection();
    const ArrangeRequest sorted = five.screen.arrangeRequest();
    QList<QuarantineRecord> fewer = five.records;
    fewer.removeIf([](const QuarantineRecord &r) { return r.fileName == QStringLiteral("a.txt"); });
    five.screen.setRecords(fewer, true);
    const ArrangeRequest newest = five.screen.arrangeRequest();

    // The older answer is dropped whether it comes before the newest one or after it.
    EXPECT_FALSE(five.screen.applyArrangement(arrangeRecords(sorted)));
    // Meanwhile the order shown is the one before both changes, without the record that left.
    EXPECT_EQ(five.visibleNames(), QList<QString>({"b.txt", "c.txt", "d.txt", "e.txt"}));
    EXPECT_EQ(five.screen.countLine().left(6), QStringLiteral("4 of 4"));
    EXPECT_TRUE(five.screen.isArranging());
    EXPECT_TRUE(five.screen.applyArrangement(arrangeRecords(newest)));
    EXPECT_FALSE(five.screen.isArranging());
    EXPECT_FALSE(five.screen.applyArrangement(arrangeRecords(sorted)));
    EXPECT_EQ(five.visibleNames(), QList<QString>({"e.txt", "d.txt", "c.txt", "b.txt"}));
    EXPECT_EQ(five.screen.countLine().left(6), QStringLiteral("4 of 4"));

    // A file found again changes the sums, not the order shown.
    QSignalSpy resets(&five.screen.listModel(), &QAbstractItemModel::modelReset);
    five.screen.setMissing({});
    const ArrangeRequest sums = five.screen.arrangeRequest();
    EXPECT_FALSE(sums.withOrder);
    EXPECT_TRUE(five.screen.applyArrangement(arrangeRecords(sums)));
    EXPECT_EQ(five.screen.presentBytes(), 10111);
    EXPECT_EQ(resets.count(), 0);
}

TEST(QuarantineScreenModel, BulkCommandsActOnTheSelectionAndCountOnlyFilesStillThere)
{
    FiveRecords five;
    EXPECT_FALSE(five.screen.deleteSelectedPlan().has_value());
    EXPECT_FALSE(five.screen.restoreSelectedPlan().has_value());

    // Selected: a, c (missing) and e.
    five.screen.click(five.id(QStringLiteral("a.txt")), Qt::NoModifier);
    five.screen.click(five.id(QStringLiteral("c.txt")), Qt::ControlModifier);
    five.screen.click(five.id(QStringLiteral("e.txt")), Qt::ControlModifier);
    five.screen.setSelectMode(true);
    // A search of spaces hides nothing.
    five.screen.setSearchText(QStringLiteral(" "));
    arrange(five.screen);
    ASSERT_EQ(five.visibleNames().size(), 5);
    const auto deletion = five.screen.deleteSelectedPlan();
    ASSERT_TRUE(deletion.has_value());
    EXPECT_EQ(deletion->kind, QuarantineScreenModel::BulkKind::deleting);
    EXPECT_EQ(deletion->ids, five.ids({"a.txt", "c.txt", "e.txt"}));
    EXPECT_EQ(deletion->presentBytes, 1001); // c.txt has no file left
    EXPECT_FALSE(deletion->leaveSelectMode);

    five.screen.setSourceFilter(QuarantineSourceFilter::rules);
    arrange(five.screen);
    const auto restore = five.screen.restoreSelectedPlan();
    ASSERT_TRUE(restore.has_value());
    EXPECT_EQ(restore->ids, five.ids({"a.txt"}));

    // Emptying with a filter on takes exactly what is shown, as one bulk run.
    const auto emptyShown = five.screen.emptyVisiblePlan();
    ASSERT_TRUE(emptyShown.has_value());
    EXPECT_EQ(emptyShown->ids, five.ids({"a.txt", "b.txt"}));
    EXPECT_FALSE(emptyShown->wholeStore);
    EXPECT_TRUE(emptyShown->leaveSelectMode);

    // A search of spaces still counts as a search: not the whole store at once.
    five.screen.setSourceFilter(QuarantineSourceFilter::all);
    arrange(five.screen);
    EXPECT_FALSE(five.screen.emptyVisiblePlan()->wholeStore);
    five.screen.setSearchText(QString());
    arrange(five.screen);
    const auto emptyAll = five.screen.emptyVisiblePlan();
    ASSERT_TRUE(emptyAll.has_value());
    EXPECT_TRUE(emptyAll->wholeStore);
    EXPECT_EQ(emptyAll->ids.size(), 5);
    EXPECT_EQ(emptyAll->presentBytes, 11011);

    five.screen.bulkEnded(false);
    EXPECT_TRUE(five.screen.selection().ids.isEmpty());
    EXPECT_TRUE(five.screen.isSelectMode());
    five.screen.bulkEnded(true);
    EXPECT_FALSE(five.screen.isSelectMode());

    // Nothing shown: nothing to empty.
    five.screen.setSearchText(QStringLiteral("no such file"));
    arrange(five.screen);
    EXPECT_FALSE(five.screen.emptyVisiblePlan().has_value());
    EXPECT_TRUE(five.screen.restoreVisiblePlan().ids.isEmpty());
    EXPECT_FALSE(five.screen.selectAllVisible());
}

TEST(QuarantineScreenModel, RecordsThatLeaveGoAtOnceInWhateverOrderTheStoreGivesTheRest)
{
    // How the store's new list is laid out: as the store does it (in step), or otherwise.
    struct Layout {
        const char *name;
        bool reversed;
        bool insertedInTheMiddle;
    };
    for (const Layout layout : {Layout{"in step", false, false}, Layout{"reversed", true, false},
                                Layout{"a record added in the middle", false, true}}) {
        SCOPED_TRACE(layout.name);
        FiveRecords five;
        five.screen.click(five.id(QStringLiteral("b.txt")), Qt::NoModifier);
        five.screen.click(five.id(QStringLiteral("d.txt")), Qt::ControlModifier);
        // d.txt leaves; b.txt's file moves.
        QList<QuarantineRecord> now;
        for (QuarantineRecord r : five.records) {
            if (r.fileName == QStringLiteral("d.txt"))
                continue;
            if (r.fileName == QStringLiteral("b.txt"))
                r.quarantinePath = QStringLiteral("/elsewhere/b.txt");
            now.append(r);
        }
        if (layout.insertedInTheMiddle)
            now.insert(2, record(QStringLiteral("new.txt"), QuarantineSource::rules, 5));
        if (layout.reversed)
            std::reverse(now.begin(), now.end());
        five.screen.setRecords(now, true);

        EXPECT_TRUE(five.screen.isArranging());
        EXPECT_EQ(five.visibleNames(), QList<QString>({"a.txt", "b.txt", "c.txt", "e.txt"}));
        EXPECT_EQ(five.screen.visibleRecord(five.id(QStringLiteral("b.txt")))->quarantinePath,
                  QStringLiteral("/elsewhere/b.txt"));
        EXPECT_EQ(five.screen.listModel().rowOf(five.id(QStringLiteral("e.txt"))), 3);
        EXPECT_EQ(five.screen.listModel().rowOf(five.id(QStringLiteral("d.txt"))), -1);
        EXPECT_EQ(five.screen.selection().ids, five.ids({"b.txt"}));
        // The focus was on the record that left.
        EXPECT_EQ(five.screen.selection().focused, five.id(QStringLiteral("a.txt")));
        EXPECT_EQ(five.screen.presentBytes(), layout.insertedInTheMiddle ? 1016 : 1011);

        // A second departure before the arrangement comes keeps the rows in step.
        now.removeIf([](const QuarantineRecord &r) { return r.fileName == QStringLiteral("a.txt"); });
        five.screen.setRecords(now, true);
        EXPECT_EQ(five.visibleNames(), QList<QString>({"b.txt", "c.txt", "e.txt"}));
        EXPECT_EQ(five.screen.listModel().rowOf(five.id(QStringLiteral("e.txt"))), 2);
        EXPECT_EQ(five.screen.listModel().rowOf(five.id(QStringLiteral("a.txt"))), -1);

        arrange(five.screen);
        EXPECT_EQ(five.visibleNames().size(), layout.insertedInTheMiddle ? 4 : 3);
    }
}

TEST(QuarantineScreenModel, EmptyAndRestoreAllActOnlyOnTheRowsShownWhileNewRecordsWaitForTheirArrangement)
{
    FiveRecords five;
    // An auto-clean adds a record; until it is arranged, no row shows it.
    QList<QuarantineRecord> more = five.records;
    more.append(record(QStringLiteral("arrived.txt"), QuarantineSource::duplicates, 7));
    five.screen.setRecords(more, true);
    ASSERT_TRUE(five.screen.isArranging());
    ASSERT_EQ(five.screen.listModel().rowOf(more.last().id), -1);
    const auto empty = five.screen.emptyVisiblePlan();
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->ids, five.ids({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
    EXPECT_EQ(empty->presentBytes, 11011);
    EXPECT_TRUE(empty->wholeStore);
    EXPECT_EQ(five.screen.restoreVisiblePlan().ids, empty->ids);
    // Once arranged, it is listed and Empty takes it too.
    arrange(five.screen);
    EXPECT_EQ(five.screen.emptyVisiblePlan()->ids.size(), 6);
}

TEST(QuarantineScreenModel, RecordsTheStoreReportsGoneLeaveTheRowsAtOnceWithoutAResetOrANewArrangement)
{
    FiveRecords five;
    five.screen.click(five.id(QStringLiteral("b.txt")), Qt::NoModifier);
    five.screen.click(five.id(QStringLiteral("d.txt")), Qt::ControlModifier);
    QSignalSpy resets(&five.screen.listModel(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(&five.screen.listModel(), &QAbstractItemModel::rowsRemoved);
    // The store says d.txt and a.txt are back before it publishes its list.
    five.screen.recordsLeft(five.ids({"d.txt", "a.txt"}));
    EXPECT_EQ(five.visibleNames(), QList<QString>({"b.txt", "c.txt", "e.txt"}));
    EXPECT_FALSE(five.screen.isListed(five.id(QStringLiteral("d.txt"))));
    EXPECT_TRUE(five.screen.isListed(five.id(QStringLiteral("b.txt"))));
    EXPECT_EQ(five.screen.selection().ids, five.ids({"b.txt"}));
    // The total and the bytes are the store's list's, as the sidebar's badge counts it,
    // until the store publishes its list without them.
    EXPECT_EQ(five.screen.presentBytes(), 11011);
    EXPECT_EQ(five.screen.countLine().left(6), QStringLiteral("3 of 5"));
    EXPECT_FALSE(five.screen.isArranging());
    // Then the store's list without them: nothing more to do.
    QList<QuarantineRecord> now = five.records;
    now.removeIf([](const QuarantineRecord &r) { return r.fileName == QStringLiteral("d.txt") || r.fileName == QStringLiteral("a.txt"); });
    five.screen.setRecords(now, true);
    EXPECT_EQ(five.visibleNames(), QList<QString>({"b.txt", "c.txt", "e.txt"}));
    EXPECT_EQ(five.screen.countLine().left(6), QStringLiteral("3 of 3"));
    arrange(five.screen);
    EXPECT_EQ(five.visibleNames(), QList<QString>({"b.txt", "c.txt", "e.txt"}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(five.screen.presentBytes(), 11);
}

TEST(QuarantineScreenModel, ASelectedRecordTheFilterNoLongerShowsIsStillActedOnAndCountedAsHidden)
{
    FiveRecords five;
    five.screen.setSourceFilter(QuarantineSourceFilter::rules);
    arrange(five.screen);
    ASSERT_TRUE(five.screen.selectAllVisible());
    ASSERT_EQ(five.screen.selection().ids, five.ids({"a.txt", "b.txt"}));
    // b.txt's record is replaced in place by one of another source: the count stays, so the
    // selection is not pruned.
    QList<QuarantineRecord> replaced = five.records;
    for (QuarantineRecord &r : replaced)
        if (r.fileName == QStringLiteral("b.txt"))
            r.source = QuarantineSource::duplicates;
    five.screen.setRecords(replaced, false);
    arrange(five.screen);
    EXPECT_EQ(five.visibleNames(), QList<QString>({"a.txt"}));
    EXPECT_EQ(five.screen.hiddenSelectedCount(), 1);

    for (const auto &plan : {five.screen.restoreSelectedPlan(), five.screen.deleteSelectedPlan()}) {
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->ids, five.ids({"a.txt", "b.txt"}));
        EXPECT_EQ(plan->presentBytes, 1010);
    }
    const QList<QuarantineRecord> hidden = five.screen.recordsWithIDs(five.ids({"b.txt"}));
    ASSERT_EQ(hidden.size(), 1);
    EXPECT_EQ(hidden.first().source, QuarantineSource::duplicates);
}

TEST(QuarantineScreenModel, ARubberBandKeepsAnAdditiveBaseAndItsResultAnchorsTheNextRange)
{
    FiveRecords five;
    // Hits with no band running change nothing.
    EXPECT_FALSE(five.screen.bandHits(five.ids({"a.txt"})));
    EXPECT_TRUE(five.screen.selection().ids.isEmpty());

    five.screen.click(five.id(QStringLiteral("e.txt")), Qt::NoModifier);
    five.screen.bandStarted(true);
    EXPECT_TRUE(five.screen.bandHits(five.ids({"a.txt", "b.txt"})));
    EXPECT_EQ(five.screen.selection().ids, five.ids({"a.txt", "b.txt", "e.txt"}));
    // Pulled back off "b.txt": it follows the band, the base stays.
    five.screen.bandHits(five.ids({"a.txt"}));
    EXPECT_EQ(five.screen.selection().ids, five.ids({"a.txt", "e.txt"}));
    five.screen.bandEnded();
    EXPECT_FALSE(five.screen.bandHits(five.ids({"c.txt"})));

    // A plain band replaces the selection.
    five.screen.bandStarted(false);
    five.screen.bandHits(five.ids({"b.txt", "c.txt"}));
    five.screen.bandEnded();
    EXPECT_EQ(five.screen.selection().ids, five.ids({"b.txt", "c.txt"}));
    // The band's first record is the anchor now: a Shift-click takes everything from it.
    five.screen.click(five.id(QStringLiteral("e.txt")), Qt::ShiftModifier);
    EXPECT_EQ(five.screen.selection().ids, five.ids({"b.txt", "c.txt", "d.txt", "e.txt"}));
    // A Shift-arrow grows the range from the anchor, by whole rows of `rowStep` records.
    five.screen.click(five.id(QStringLiteral("a.txt")), Qt::NoModifier);
    five.screen.move(ArrowMove::down, true, 3);
    EXPECT_EQ(five.screen.selection().ids, five.ids({"a.txt", "b.txt", "c.txt", "d.txt"}));

    // Select all enters select mode; leaving it empties the selection.
    EXPECT_TRUE(five.screen.selectAllVisible());
    EXPECT_TRUE(five.screen.isSelectMode());
    EXPECT_EQ(five.screen.actingSelection().size(), 5);
    five.screen.setSelectMode(false);
    EXPECT_TRUE(five.screen.selection().ids.isEmpty());
}

// A change of the sort wrote the preferences and synced them, twice, on the window's thread:
// on a busy disk the list took most of a second to show in its new order. The setting is
// stored on the preferences' worker; the screen and the next screen made see it at once.
TEST(QuarantineScreenModel, ASortChangeWritesAndSyncsNothingOnTheWindowsThread)
{
    FiveRecords five;
    QStringList written;
    {
        testing::MainThreadFileWrites writes;
        five.screen.setSortKey(QuarantineSortKey::size);
        five.screen.toggleSortDirection();
        written = writes.paths();
    }
    EXPECT_EQ(written, QStringList()) << "written or synced on the window's thread";
    arrange(five.screen);
    EXPECT_EQ(five.visibleNames(), QList<QString>({"d.txt", "a.txt", "c.txt", "b.txt", "e.txt"}));
    EXPECT_EQ(QuarantineDisplaySettings::load().sortKey(), QuarantineSortKey::size);
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            const auto stored = automation::openQuarantineViewDefaults();
            return stored->value(QStringLiteral("quarantineSortKey")).toString() == QStringLiteral("size")
                && !stored->value(QStringLiteral("quarantineSortAscending")).toBool();
        },
        30000));
}

} // namespace
} // namespace vellomar::quarantine
