/*
 * Drives the view with seeded records and checks the result in its widgets, in the shared `state`
 * and on disk. A test seeds first, then acts as a user would, through row clicks, search text, a
 * filter or a button. Results arrive later than the action: arranged() must hold after a search or
 * filter before the rows are read, and eventually() polls until a bulk run has ended.
 */
#include "QuarantineViewFixture.h"

#include <QScrollBar>

// The Quarantine screen keeps the focused record in view whatever moved the focus, shows
// the reason as one row, and its restore and move flows touch only what they name.
namespace vellomar::testing {
namespace {

class QuarantineFlowsTest : public QuarantineViewTest {
protected:
    // False when nothing is focused or the focused record has no row. The whole row must lie
    // inside the viewport, so one cut off at an edge does not count.
    [[nodiscard]] bool focusedRowInView() const
    {
        quarantine::QuarantineListView *list = view->listView();
        if (!view->selection().focused)
            return false;
        const int row = list->recordModel().rowOf(*view->selection().focused);
        return row >= 0 && list->viewport()->rect().contains(list->visualRect(list->recordModel().index(row)));
    }
};

TEST_F(QuarantineFlowsTest, FocusMovedByPruningIsScrolledIntoView)
{
    // The oldest record shows last; the newer ones fill more than a screen above it.
    QList<Seed> seeds{{QStringLiteral("other.pdf")}};
    for (int i = 0; i < 60; ++i)
        seeds.append({QStringLiteral("photo-%1.pdf").arg(i, 2, 10, QLatin1Char('0'))});
    seed(seeds);
    clickRow(QStringLiteral("other.pdf"));
    ASSERT_TRUE(focusedRowInView());
    // Proves the list is scrolled down, so the first row is not already at its resting place and
    // the last check depends on scrolling back.
    ASSERT_GT(view->listView()->verticalScrollBar()->value(), 0);

    // The search hides the focused record: the focus goes to the first shown one, in view.
    view->setSearchText(QStringLiteral("photo"));
    ASSERT_TRUE(arranged());
    ASSERT_EQ(view->selection().focused, view->visibleIDs().first());
    EXPECT_TRUE(focusedRowInView());
}

TEST_F(QuarantineFlowsTest, TheReasonIsOneRowCarryingItsIdentifier)
{
    seed({{QStringLiteral("a.pdf")}});
    const auto rows = shownChildren<QWidget>(view->detailPane(), QStringLiteral("quarantineWhyReason"));
    ASSERT_EQ(rows.size(), 1);
    QStringList texts;
    for (QLabel *label : rows.first()->findChildren<QLabel *>())
        texts.append(label->text());
    // Compares order and count too, so an extra label nested anywhere in the row fails.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Why"), QStringLiteral("Exact duplicate")}));
}

TEST_F(QuarantineFlowsTest, RestoreRulesRestoresOnlyTheVisibleRuleRecords)
{
    // Each record that must stay fails just one condition: dup.pdf the source filter,
    // rule-hidden.txt the search.
    seed({{QStringLiteral("dup.pdf")},
          {QStringLiteral("rule-a.pdf"), QuarantineSource::rules},
          {QStringLiteral("rule-b.pdf"), QuarantineSource::rules},
          {QStringLiteral("rule-hidden.txt"), QuarantineSource::rules}});
    view->setSourceFilter(quarantine::QuarantineSourceFilter::rules);
    view->setSearchText(QStringLiteral(".pdf"));
    ASSERT_TRUE(arranged());
    QPushButton *restore = button(QStringLiteral("restoreAllQuarantineButton"));
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), QStringLiteral("Restore rules"));
    QTest::mouseClick(restore, Qt::LeftButton);
    // Four seeded less two restored leaves 2; waiting for idle as well keeps the checks below from
    // reading the files mid-run.
    ASSERT_TRUE(eventually([&] {
        return state->quarantine().size() == 2
            && state->quarantineBulk().kind == core::QuarantineBulkProgress::Kind::idle;
    })) << state->lastError().value_or(QString()).toStdString();
    QStringList left;
    for (const QuarantineRecord &record : state->quarantine())
        left.append(record.fileName);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("dup.pdf"), QStringLiteral("rule-hidden.txt")}));
    EXPECT_TRUE(QFileInfo::exists(userFolder + QStringLiteral("/rule-a.pdf")));
    EXPECT_TRUE(QFileInfo::exists(userFolder + QStringLiteral("/rule-b.pdf")));
}

TEST_F(QuarantineFlowsTest, MoveHereCancelledChangesNothingAndAMoveKeepsTheSelection)
{
    seed({{QStringLiteral("a.pdf")}, {QStringLiteral("b.pdf")}, {QStringLiteral("c.pdf")}});
    clickRow(QStringLiteral("a.pdf"));
    // Leaves b.pdf unselected between the two, as the record that must not move.
    clickRow(QStringLiteral("c.pdf"), Qt::ControlModifier);
    const QSet<QUuid> chosen{recordNamed(QStringLiteral("a.pdf")).id, recordNamed(QStringLiteral("c.pdf")).id};
    ASSERT_EQ(view->selection().ids, chosen);
    const QList<QuarantineRecord> before = state->quarantine();
    QPushButton *move = button(QStringLiteral("quarantineMoveButton"));
    ASSERT_NE(move, nullptr);

    {
        // Given no folder, the panel answers as cancelled. The block ends its life before the
        // second press, which needs a panel with an answer.
        FakePanel cancelled;
        QTest::mouseClick(move, Qt::LeftButton);
        EXPECT_EQ(cancelled.shown, 1);
    }
    // Delivers events the click may have queued, so a change made that way shows before the
    // comparison.
    QApplication::processEvents();
    EXPECT_EQ(state->quarantine(), before);
    for (const QuarantineRecord &record : before)
        EXPECT_TRUE(QFileInfo::exists(record.quarantinePath)) << record.fileName.toStdString();
    EXPECT_EQ(view->selection().ids, chosen);

    const QString parking = m_root.path() + QStringLiteral("/parking");
    QDir().mkpath(parking);
    {
        FakePanel chosenFolder({parking});
        QTest::mouseClick(move, Qt::LeftButton);
    }
    // Idle alone would also hold before the run starts, so the new paths are awaited too.
    ASSERT_TRUE(eventually([&] {
        return recordNamed(QStringLiteral("a.pdf")).quarantinePath.startsWith(parking)
            && recordNamed(QStringLiteral("c.pdf")).quarantinePath.startsWith(parking)
            && state->quarantineBulk().kind == core::QuarantineBulkProgress::Kind::idle;
    })) << state->lastError().value_or(QString()).toStdString();
    EXPECT_FALSE(recordNamed(QStringLiteral("b.pdf")).quarantinePath.startsWith(parking));
    EXPECT_EQ(state->quarantine().size(), 3);
    // The selection holds identifiers, and a move changes a record's path but not its identifier.
    EXPECT_EQ(view->selection().ids, chosen);
}

} // namespace
} // namespace vellomar::testing
