#pragma once

#include <QStyledItemDelegate>

namespace vellomar::filerules::screens {

// Draws one preview row: the file name (medium weight, up to two lines, then cut short with
// an ellipsis) above the whole reason (caption, secondary colour, wrapped). Each row is as
// tall as its own text at the list's width; the list lays rows out in batches, so 100,000
// rows stay responsive. The model gives the name as AccessibleTextRole and the reason as
// ToolTipRole (also the row's tooltip).
class PlanRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace vellomar::filerules::screens
