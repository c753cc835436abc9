#include "QuarantineViewFixture.h"
#include "support/PlaceWatch.h"

#include <QAbstractItemDelegate>
#include <QPaintEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

// The Quarantine screen while a bulk restore takes records out: rows leave as their files go
// back, the list never blanks, and an action on a record that has left says so.
namespace vellomar::testing {
namespace {

using core::QuarantineBulkProgress;

// Watches every paint of the list during a run: a row still shown a frame after the store said
// its record left, or a list with no row while records are left.
class FrameWatch final : public QObject {
public:
    FrameWatch(QuarantineView &view, app::AppState &state) : m_view(view), m_state(state)
    {
        connect(&state.quarantineService(), &app::QuarantineService::restoredFromQuarantine, this,
                [this](const QuarantineRecord &record) { m_sinceLastFrame.insert(record.id); });
        view.listView()->viewport()->installEventFilter(this);
        view.installEventFilter(this);
    }
    int frames = 0;
    int staleRows = 0;
    int blankFrames = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const quarantine::QuarantineListModel &rows = m_view.listView()->recordModel();
        if (watched == m_view.listView()->viewport()) {
            ++frames;
            for (const QUuid &id : std::as_const(m_beforeLastFrame))
                if (rows.rowOf(id) >= 0)
                    ++staleRows;
            m_beforeLastFrame += std::exchange(m_sinceLastFrame, {});
        }
        // Records are left (the store still lists some), so the screen must show rows.
        const bool recordsLeft = m_state.quarantine().size() > m_beforeLastFrame.size() + m_sinceLastFrame.size();
        if (recordsLeft && (!m_view.listView()->isVisible() || rows.rowCount() == 0))
            ++blankFrames;
        return false;
    }

private:
    QuarantineView &m_view;
    app::AppState &m_state;
    QSet<QUuid> m_sinceLastFrame;
    QSet<QUuid> m_beforeLastFrame;
};

// Counts the rows the list paints, through its own delegate, and every paint of its viewport
// in which rows should have shown and none did. The main window's badge counts the store's
// records; the header's total is checked against it at every paint and every change of the store.
class RowsDrawnWatch final : public QAbstractItemDelegate {
public:
    RowsDrawnWatch(QuarantineView &view, app::AppState &state)
        : QAbstractItemDelegate(view.listView()), m_view(view), m_state(state), m_rows(*view.listView()->itemDelegate())
    {
        view.listView()->setItemDelegate(this);
        view.listView()->viewport()->installEventFilter(this);
        QObject::connect(&state, &app::AppState::quarantineChanged, this, [this] { compareCounts(); });
    }
    // The last paint is judged too.
    void finish() { judgeLastPaint(); }

    int paints = 0;
    int blankPaints = 0;
    int countMismatches = 0;
    QString firstMismatch;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++m_painted;
        m_rows.paint(painter, option, index);
    }
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return m_rows.sizeHint(option, index);
    }
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        return m_rows.helpEvent(event, view, option, index);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        judgeLastPaint();
        ++paints;
        // Laid out as it should be, the rows fill the viewport from its top, or as far as they
        // reach: a paint of any of that area draws rows.
        QWidget *viewport = m_view.listView()->viewport();
        const int rowsHeight = m_view.listView()->recordModel().rowCount() * quarantine::RecordRowLayout::kHeight;
        const QRect rowsArea(0, 0, viewport->width(), std::min(viewport->height(), rowsHeight));
        m_rowsExpected = static_cast<QPaintEvent *>(event)->rect().intersects(rowsArea);
        m_painted = 0;
        compareCounts();
        return false;
    }

private:
    void judgeLastPaint()
    {
        if (m_rowsExpected && m_painted == 0)
            ++blankPaints;
        m_rowsExpected = false;
    }

    void compareCounts()
    {
        auto *line = m_view.findChild<QLabel *>(QStringLiteral("quarantineCountLine"));
        const QString total = line ? line->text().section(QStringLiteral(" of "), 1).section(QLatin1Char(' '), 0, 0) : QString();
        const QString badge = QString::number(m_state.quarantine().size());
        if (total == badge)
            return;
        if (++countMismatches == 1)
            firstMismatch = QStringLiteral("header \u201C%1\u201D, badge %2").arg(line ? line->text() : QString(), badge);
    }

    QuarantineView &m_view;
    app::AppState &m_state;
    QAbstractItemDelegate &m_rows;
    mutable int m_painted = 0;
    bool m_rowsExpected = false;
};

class QuarantineBulkRestoreTest : public QuarantineViewTest {
protected:
    void seedMany(int count)
    {
        QList<Seed> seeds;
        for (int i = 0; i < count; ++i)
            seeds.append({QStringLiteral("file-%1.pdf").arg(i, 4, 10, QLatin1Char('0'))});
        seedWatchingRuns(seeds);
    }
    void seedWatchingRuns(const QList<Seed> &seeds)
    {
        seed(seeds);
        // A run can start and end between two looks at the screen's state (a loaded machine
        // runs a short one whole while the window thread waits): each start is noted as said.
        QObject::connect(&state->quarantineService(), &app::QuarantineService::quarantineBulkChanged, view.get(), [this] {
            if (state->quarantineBulk().kind != QuarantineBulkProgress::Kind::idle)
                m_runStarted = true;
        });
    }
    // Once a run started by the test is over. Each record's restore comes back to the window
    // thread, so a run of a few hundred takes seconds alone and several times that on a loaded
    // machine under the sanitizers: the wait is long, the condition what ends it.
    [[nodiscard]] bool runEnded()
    {
        const bool ended = eventually(
            [this] { return m_runStarted && state->quarantineBulk().kind == QuarantineBulkProgress::Kind::idle; },
            180000);
        // A later run is waited for from its own start, not taken as ended by this one's.
        m_runStarted = false;
        return ended;
    }

private:
    bool m_runStarted = false;
};

TEST_F(QuarantineBulkRestoreTest, RowsLeaveByTheNextFrameAfterTheirFileIsBackAndTheListNeverBlanks)
{
    // Enough records for the run to take many frames; the ones not chosen stay listed.
    seedMany(200);
    FrameWatch watch(*view, *state);
    view->handleItemClick(recordNamed(QStringLiteral("file-0199.pdf")).id, Qt::NoModifier);
    view->handleItemClick(recordNamed(QStringLiteral("file-0050.pdf")).id, Qt::ShiftModifier);
    view->restoreSelected();
    ASSERT_TRUE(runEnded());
    ASSERT_TRUE(arranged());
    EXPECT_EQ(state->quarantine().size(), 50);
    EXPECT_EQ(view->visibleIDs().size(), 50);
    EXPECT_GT(watch.frames, 0);
    EXPECT_EQ(watch.staleRows, 0) << "rows of records already back were still painted";
    EXPECT_EQ(watch.blankFrames, 0) << "the list showed no row while records were left";
}

TEST_F(QuarantineBulkRestoreTest, UnderASearchAndASortTheRowsInViewStayDrawnAndTheHeaderCountsWhatTheBadgeCounts)
{
    // Sorted by name, A to Z, and narrowed by a search: "Restore all" restores the records the
    // search shows, in the store's order, so the rows that leave are spread over the list.
    const auto defaults = automation::openQuarantineViewDefaults();
    defaults->setValue(QStringLiteral("quarantineSortKey"), QStringLiteral("name"));
    defaults->setValue(QStringLiteral("quarantineSortAscending"), true);
    defaults->sync();
    QList<Seed> seeds;
    for (int i = 0; i < 90; ++i)
        seeds.append({QStringLiteral("%1-%2.pdf").arg(i % 3 == 0 ? QStringLiteral("memo") : QStringLiteral("trip"))
                          .arg((i * 7919) % 90, 4, 10, QLatin1Char('0'))});
    seedWatchingRuns(seeds);
    view->setSearchText(QStringLiteral("trip"));
    ASSERT_TRUE(arranged());
    ASSERT_EQ(view->visibleIDs().size(), 60);
    RowsDrawnWatch watch(*view, *state);
    QTest::mouseClick(button(QStringLiteral("restoreAllQuarantineButton")), Qt::LeftButton);
    ASSERT_TRUE(runEnded());
    ASSERT_TRUE(arranged());
    watch.finish();
    EXPECT_EQ(state->quarantine().size(), 30);
    EXPECT_TRUE(view->visibleIDs().isEmpty());
    EXPECT_GT(watch.paints, 0);
    EXPECT_EQ(watch.blankPaints, 0) << "the list drew no row while rows were left, in " << watch.blankPaints << " of "
                                    << watch.paints << " paints";
    EXPECT_EQ(watch.countMismatches, 0) << watch.firstMismatch.toStdString();
}

TEST_F(QuarantineBulkRestoreTest, RowsLeavingAboveTheViewMoveNothingUnderThePointer)
{
    seedMany(300);
    // Sorted newest first: the 100 newest records are the top rows, selected with a click and
    // a Shift-click; then the person scrolls down to the middle of the list.
    view->handleItemClick(recordNamed(QStringLiteral("file-0299.pdf")).id, Qt::NoModifier);
    view->handleItemClick(recordNamed(QStringLiteral("file-0200.pdf")).id, Qt::ShiftModifier);
    quarantine::QuarantineListView *list = view->listView();
    const QUuid looked = recordNamed(QStringLiteral("file-0150.pdf")).id;
    list->scrollTo(list->recordModel().index(list->recordModel().rowOf(looked)), QAbstractItemView::PositionAtTop);
    const auto shownAt = [list, looked] {
        const int row = list->recordModel().rowOf(looked);
        return row < 0 ? QPoint(-1, -1) : list->visualRect(list->recordModel().index(row)).topLeft();
    };
    const QPoint before = shownAt();
    view->restoreSelected();
    ASSERT_TRUE(runEnded());
    ASSERT_TRUE(arranged());
    ASSERT_EQ(list->recordModel().rowCount(), 200);
    EXPECT_EQ(shownAt(), before);
}

// The progress strip that comes with a run leaves the button that started it, and the rows,
// where they were: each is looked at whenever the list paints while the strip shows.
TEST_F(QuarantineBulkRestoreTest, TheRunsProgressStripMovesNothingUnderThePointer)
{
    seedMany(40);
    QPushButton *restoreAll = button(QStringLiteral("restoreAllQuarantineButton"));
    auto *strip = view->findChild<QWidget *>(QStringLiteral("quarantineBulkProgress"));
    ASSERT_NE(strip, nullptr);
    PlaceWatch watch(view.get());
    watch.keep(restoreAll, QStringLiteral("Restore all"));
    watch.keep(view->listView()->viewport(), QStringLiteral("the rows"));
    watch.lookWhile([strip] { return strip->isVisible(); });
    watch.lookAtPaintsOf({view->listView()->viewport()});
    QTest::mouseClick(restoreAll, Qt::LeftButton);
    ASSERT_TRUE(runEnded());
    EXPECT_GT(watch.looks(), 0);
    EXPECT_TRUE(watch.moved().isEmpty()) << watch.moved().join(QStringLiteral(", ")).toStdString();
}

// Every per-record action on a record whose file is already back.
struct LeftRecordAction {
    const char *name;
    void (*act)(const quarantine::QuarantineRecordActions &actions, const QuarantineRecord &record);
};

class ActionOnARecordThatLeft : public QuarantineBulkRestoreTest, public ::testing::WithParamInterface<LeftRecordAction> {};

TEST_P(ActionOnARecordThatLeft, SaysSoAndAsksNothing)
{
    seed({{QStringLiteral("gone.pdf")}, {QStringLiteral("stays.pdf")}});
    const QuarantineRecord shown = recordNamed(QStringLiteral("gone.pdf"));
    // The row as it was shown; the file goes back before the action is taken.
    QFuture<void> restored = state->restore(shown);
    ASSERT_TRUE(eventually([&] { return restored.isFinished(); }));
    ASSERT_TRUE(QFileInfo::exists(shown.originalPath));
    state->setLastError(std::nullopt);
    int asked = 0;
    view->setDeletionConfirmation([&asked](const quarantine::DeletionSubject &) {
        ++asked;
        return true;
    });
    GetParam().act(view->recordActions(), shown);
    const QFuture<void> behind = state->forgetRecords({QUuid::createUuid()});
    ASSERT_TRUE(eventually([&behind] { return behind.isFinished(); }));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(state->lastError().value_or(QString()).toStdString(), "\u201Cgone.pdf\u201D is no longer in the Quarantine.");
    EXPECT_TRUE(QFileInfo::exists(shown.originalPath));
    EXPECT_EQ(state->quarantine().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ActionOnARecordThatLeft,
    ::testing::Values(
        LeftRecordAction{"Delete", [](const quarantine::QuarantineRecordActions &a, const QuarantineRecord &r) { a.deletePermanently(r); }},
        LeftRecordAction{"Restore", [](const quarantine::QuarantineRecordActions &a, const QuarantineRecord &r) { a.restore(r); }},
        LeftRecordAction{"KeepInstead",
                         [](const quarantine::QuarantineRecordActions &a, const QuarantineRecord &r) { a.swapWithKeeper(r); }},
        LeftRecordAction{"MoveBack",
                         [](const quarantine::QuarantineRecordActions &a, const QuarantineRecord &r) { a.moveBackToOwnFolder(r); }},
        LeftRecordAction{"Remove", [](const quarantine::QuarantineRecordActions &a, const QuarantineRecord &r) { a.forget(r); }},
        LeftRecordAction{"Open", [](const quarantine::QuarantineRecordActions &a, const QuarantineRecord &r) { a.open(r); }}),
    [](const ::testing::TestParamInfo<LeftRecordAction> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vellomar::testing
