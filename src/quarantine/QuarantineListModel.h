#pragma once

#include "core/QuarantineRecord.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUuid>

namespace vellomar::quarantine {

// The visible records as a list model: the records of AppState (shared, not copied) and the
// visible order as indexes into them. Views build rows only for what they show, so 100,000
// records cost one reset. Main thread.
class QuarantineListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRecords(const QList<core::QuarantineRecord> &records, const QList<qsizetype> &visibleRows);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    [[nodiscard]] const core::QuarantineRecord &record(int row) const { return m_records.at(m_rows.at(row)); }
    // The visible row of a record, or -1.
    [[nodiscard]] int rowOf(const QUuid &id) const { return m_rowByID.value(id, -1); }
    [[nodiscard]] const QList<QUuid> &visibleIDs() const { return m_visibleIDs; }

private:
    QList<core::QuarantineRecord> m_records;
    QList<qsizetype> m_rows;
    QList<QUuid> m_visibleIDs;
    QHash<QUuid, int> m_rowByID;
};

} // namespace vellomar::quarantine
