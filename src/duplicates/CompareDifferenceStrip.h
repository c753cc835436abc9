#pragma once

#include "duplicates/CompareRows.h"

#include <QScrollArea>

class QVBoxLayout;

namespace vellomar::duplicates {

// The difference rows under the panes, striped, on a rounded panel; it scrolls once the rows
// outgrow 170 points. The winning side of a row is emphasised in the accent colour, equal
// texts are quiet. Main thread.
class CompareDifferenceStrip final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 170;

    explicit CompareDifferenceStrip(QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(CompareDifferenceStrip)

    void setRows(const QList<CompareRow> &rows);
    [[nodiscard]] const QList<CompareRow> &rows() const { return m_rows; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

private:
    [[nodiscard]] QWidget *makeRow(qsizetype position, const CompareRow &row);

    QList<CompareRow> m_rows;
    QWidget *m_panel;
    QVBoxLayout *m_layout;
};

} // namespace vellomar::duplicates
