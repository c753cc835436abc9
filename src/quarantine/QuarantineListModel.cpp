#include "quarantine/QuarantineListModel.h"

namespace vellomar::quarantine {

void QuarantineListModel::setRecords(const QList<core::QuarantineRecord> &records, const QList<qsizetype> &visibleRows)
{
    beginResetModel();
    m_records = records;
    m_rows = visibleRows;
    m_visibleIDs.clear();
    m_visibleIDs.reserve(m_rows.size());
    m_rowByID.clear();
    m_rowByID.reserve(m_rows.size());
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const QUuid &id = m_records.at(m_rows.at(row)).id;
        m_visibleIDs.append(id);
        m_rowByID.insert(id, static_cast<int>(row));
    }
    endResetModel();
}

int QuarantineListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant QuarantineListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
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
