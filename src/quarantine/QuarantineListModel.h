#pragma once

#include "core/QuarantineRecord.h"
#include "quarantine/RecordArrangement.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

namespace vellomar::quarantine {

// The visible records as a list model: the records of AppState (shared, not copied) and the
// visible order as indexes into them, both made on the screen's worker. Views build rows only
// for what they show, so 100,000 records cost one reset. Main thread.
class QuarantineListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Shows `order`, an arrangement of `records`. When it keeps the records shown in the same
    // order, less some, the rows that went are removed and the others stay where they are (a
    // view keeps its scroll and its painted rows); only a new order resets the list.
    void setOrder(const QList<core::QuarantineRecord> &records, VisibleOrder order);
    // Takes the rows out (any order; each once), keeping the records and the others' order.
    void removeRows(QList<int> rows);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    // The list view asks for every row's index when it lays the rows out, 100,000 times after
    // each change: answered here without the two virtual calls of the base class's bounds check.
    [[nodiscard]] QModelIndex index(int row, int column = 0, const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    [[nodiscard]] const core::QuarantineRecord &record(int row) const { return m_records.at(m_order.rows.at(row)); }
    // The visible row of a record, or -1.
    [[nodiscard]] int rowOf(const QUuid &id) const
    {
        const int arranged = m_order.rowByID.value(id, -1);
        return arranged < 0 || m_order.rowNow.isEmpty() ? arranged : m_order.rowNow.at(arranged);
    }
    [[nodiscard]] const QList<QUuid> &visibleIDs() const { return m_order.ids; }
    [[nodiscard]] const VisibleOrder &order() const { return m_order; }
    // The records the order's rows index.
    [[nodiscard]] const QList<core::QuarantineRecord> &records() const { return m_records; }

Q_SIGNALS:
    // The rows a change took out are all out: sent once after the last of its removals, so a
    // view lays its rows out again once for the change rather than once for each range.
    void rowsLeft();

private:
    // Takes rows `first`…`last` (as they are now) out of the order, telling the views.
    void removeRange(int first, int last);

    QList<core::QuarantineRecord> m_records;
    VisibleOrder m_order;
};

} // namespace vellomar::quarantine
