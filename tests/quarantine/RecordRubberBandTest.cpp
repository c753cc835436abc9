#include "quarantine/RecordRubberBand.h"

#include <QList>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vellomar::quarantine {
namespace {

// Five rows 40 points high and 200 wide, one under the other.
struct FiveRows {
    FiveRows()
    {
        for (int row = 0; row < 5; ++row)
            ids.append(QUuid::createUuid());
    }
    RecordRubberBand::Geometry geometry()
    {
        return {.rowsNear = [](const QRectF &) { return std::pair{0, 4}; },
                .frameOf = [](int row) { return QRectF(0, row * 40, 200, 40); },
                .idOf = [this](int row) { return ids.at(row); }};
    }
    QSet<QUuid> rows(std::initializer_list<int> list) const
    {
        QSet<QUuid> out;
        for (int row : list)
            out.insert(ids.at(row));
        return out;
    }
    QList<QUuid> ids;
};

TEST(RecordRubberBand, StartsPastSixPointsReportsEachChangeOfRowsOnceAndEndsOnlyWhenItRan)
{
    FiveRows five;
    RecordRubberBand band(five.geometry(), nullptr);
    QSignalSpy started(&band, &RecordRubberBand::started);
    QSignalSpy hits(&band, &RecordRubberBand::hitsChanged);
    QSignalSpy ended(&band, &RecordRubberBand::ended);

    // A press and a short wiggle is a click: no band, nothing sent, release reports none.
    band.press(QPointF(20, 10));
    EXPECT_FALSE(band.move(QPointF(23, 14), Qt::NoModifier));
    EXPECT_FALSE(band.release());
    EXPECT_EQ(started.count() + hits.count() + ended.count(), 0);

    band.press(QPointF(20, 10));
    ASSERT_TRUE(band.move(QPointF(20, 50), Qt::ControlModifier));
    ASSERT_EQ(started.count(), 1);
    EXPECT_TRUE(started.at(0).at(0).toBool()); // Ctrl adds to the selection
    ASSERT_EQ(hits.count(), 1);
    EXPECT_EQ(hits.at(0).at(0).value<QSet<QUuid>>(), five.rows({0, 1}));

    // Moving within the same rows sends nothing new; reaching a row sends the new set.
    EXPECT_TRUE(band.move(QPointF(30, 55), Qt::ControlModifier));
    EXPECT_EQ(hits.count(), 1);
    EXPECT_TRUE(band.move(QPointF(30, 130), Qt::ControlModifier));
    ASSERT_EQ(hits.count(), 2);
    EXPECT_EQ(hits.at(1).at(0).value<QSet<QUuid>>(), five.rows({0, 1, 2, 3}));
    EXPECT_EQ(started.count(), 1);

    EXPECT_TRUE(band.release());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(band.rect().has_value());

    // A new band starts afresh: the same rows as before are reported again, and a plain drag
    // replaces the selection.
    band.press(QPointF(20, 10));
    ASSERT_TRUE(band.move(QPointF(20, 50), Qt::NoModifier));
    ASSERT_EQ(started.count(), 2);
    EXPECT_FALSE(started.at(1).at(0).toBool());
    ASSERT_EQ(hits.count(), 3);
    EXPECT_EQ(hits.at(2).at(0).value<QSet<QUuid>>(), five.rows({0, 1}));
}

} // namespace
} // namespace vellomar::quarantine
