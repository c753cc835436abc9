/*
 * Checks how a context-menu event becomes a record and a screen position, and how a key press
 * becomes an arrow move. The fixture fills a model with three records and passes row frames and
 * hit testing as plain functions, so no list view is needed. Keyboard requests go by the focused
 * record, mouse requests by the event's own position.
 */
#include "quarantine/RecordViewInput.h"

#include "quarantine/QuarantineListModel.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace vellomar::quarantine {
namespace {

// Three records in rows 40 points high.
struct ThreeRows {
    ThreeRows()
    {
        QList<core::QuarantineRecord> records(3);
        VisibleOrder order;
        for (int row = 0; row < records.size(); ++row) {
            const QUuid id = QUuid::createUuid();
            records[row].id = id;
            order.rows.append(row);
            order.ids.append(id);
            order.rowByID.insert(id, row);
        }
        // The three parts of the order must agree: here record n sits at row n, and rowByID maps
        // its id back to n.
        model.setOrder(records, order);
        // The offset of 100 keeps local and global coordinates apart, so a menu position that was
        // never mapped would not match.
        viewport.setGeometry(100, 100, 200, 120);
    }
    std::optional<MenuRequest> request(const QContextMenuEvent &event, const std::optional<QUuid> &focused) const
    {
        // The hit test checks for negative y first because -10 / 40 is 0 in C++, which would count
        // a point above the list as row 0.
        return contextMenuRequest(
            event, event.pos(), focused, model, viewport, [](int row) { return QRect(0, row * 40, 200, 40); },
            [this](const QPoint &at) { return at.y() >= 0 && at.y() < 120 ? at.y() / 40 : -1; });
    }
    QUuid id(int row) const { return model.record(row).id; }

    QuarantineListModel model;
    QWidget viewport;
};

TEST(RecordViewInput, TheMenuKeyOpensOnTheFocusedRecordAndThePointerOnTheOneUnderIt)
{
    const ThreeRows rows;
    const QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), QPoint(500, 500));
    const auto focusedMenu = rows.request(key, rows.id(2));
    ASSERT_TRUE(focusedMenu.has_value());
    EXPECT_EQ(focusedMenu->id, rows.id(2));
    EXPECT_EQ(focusedMenu->globalPosition, rows.viewport.mapToGlobal(QRect(0, 80, 200, 40).center()));
    // No focused record (or one no longer shown): the menu key opens nothing, wherever the
    // pointer happens to be.
    EXPECT_FALSE(rows.request(key, std::nullopt).has_value());
    EXPECT_FALSE(rows.request(key, QUuid::createUuid()).has_value());

    // y 45 gives 45 / 40 = row 1, while the focus is on row 0, so the two sources cannot be
    // confused.
    const QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 45), QPoint(700, 800));
    const auto pointerMenu = rows.request(click, rows.id(0));
    ASSERT_TRUE(pointerMenu.has_value());
    EXPECT_EQ(pointerMenu->id, rows.id(1));
    EXPECT_EQ(pointerMenu->globalPosition, QPoint(700, 800));
    EXPECT_FALSE(rows.request(QContextMenuEvent(QContextMenuEvent::Mouse, QPoint(10, 130), QPoint()), std::nullopt));
}

TEST(RecordViewInput, ArrowKeysMoveAndShiftExtends)
{
    const QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    ASSERT_TRUE(requestedMove(down).has_value());
    EXPECT_EQ(requestedMove(down)->move, ArrowMove::down);
    EXPECT_FALSE(requestedMove(down)->extend);
    const QKeyEvent shiftLeft(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(requestedMove(shiftLeft)->move, ArrowMove::left);
    EXPECT_TRUE(requestedMove(shiftLeft)->extend);
    EXPECT_FALSE(requestedMove(QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier)).has_value());
}

} // namespace
} // namespace vellomar::quarantine
