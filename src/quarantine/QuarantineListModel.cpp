#include "quarantine/QuarantineListModel.h"

#include <algorithm>
#include <optional>

namespace vellomar::quarantine {

namespace {

// The rows of `now` that `next` no longer holds, when `next` is `now` less some identifiers in
// the same order; none when it is another order.
std::optional<QList<int>> rowsLeaving(const QList<QUuid> &now, const QList<QUuid> &next)
{
    if (next.size() > now.size())
        return std::nullopt;
    QList<int> leaving;
    leaving.reserve(now.size() - next.size());
    qsizetype kept = 0;
    for (qsizetype row = 0; row < now.size(); ++row) {
        if (kept < next.size() && now.at(row) == next.at(kept))
            ++kept;
        else
            leaving.append(static_cast<int>(row));
    }
    if (kept != next.size())
        return std::nullopt;
    return leaving;
}

} // namespace

void QuarantineListModel::setOrder(const QList<core::QuarantineRecord> &records, VisibleOrder order)
{
    const std::optional<QList<int>> leaving = rowsLeaving(m_order.ids, order.ids);
    if (!leaving) {
        beginResetModel();
        m_records = records;
        m_order = std::move(order);
        endResetModel();
        return;
    }
    if (!leaving->isEmpty())
        removeRows(*leaving);
    m_records = records;
    m_order = std::move(order);
    // The same records in the same rows; what they show may have changed (a file moved).
    if (!m_order.rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_order.rows.size()) - 1));
}

void QuarantineListModel::removeRows(QList<int> rows)
{
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    // Ranges from the last up, so the rows of the ranges still to go keep their numbers.
    qsizetype end = rows.size() - 1;
    while (end >= 0) {
        qsizetype start = end;
        while (start > 0 && rows.at(start - 1) == rows.at(start) - 1)
            --start;
        removeRange(rows.at(start), rows.at(end));
        end = start - 1;
    }
    Q_EMIT rowsLeft();
}

void QuarantineListModel::removeRange(int first, int last)
{
    beginRemoveRows({}, first, last);
    // The arranged rows keep their numbers in rowByID; rowNow says where each is now.
    if (m_order.rowNow.isEmpty()) {
        m_order.rowNow.resize(m_order.rows.size());
        for (qsizetype row = 0; row < m_order.rowNow.size(); ++row)
            m_order.rowNow[row] = static_cast<int>(row);
    }
    const int count = last - first + 1;
    for (int &row : m_order.rowNow) {
        if (row > last)
            row -= count;
        else if (row >= first)
            row = -1;
    }
    m_order.rows.remove(first, count);
    m_order.ids.remove(first, count);
    endRemoveRows();
}

int QuarantineListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_order.rows.size());
}

QModelIndex QuarantineListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= m_order.rows.size())
        return {};
    return createIndex(row, column);
}

QVariant QuarantineListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_order.rows.size())
        return {};
    const core::QuarantineRecord &shown = record(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return shown.fileName;
    case Qt::ToolTipRole: return shown.originalPath;
    default: return {};
    }
}

} // namespace vellomar::quarantine
