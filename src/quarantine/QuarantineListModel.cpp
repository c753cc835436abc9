#include "quarantine/QuarantineListModel.h"

namespace vellomar::quarantine {

void QuarantineListModel::setOrder(const QList<core::QuarantineRecord> &records, VisibleOrder order)
{
    beginResetModel();
    m_records = records;
    m_order = std::move(order);
    endResetModel();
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
