#pragma once

#include <QStyledItemDelegate>

namespace vellomar::filerules::screens {

// Draws one preview row: the file name (medium weight) above the reason (caption, secondary
// colour, up to two lines, cut short with an ellipsis; the whole reason is the row's
// tooltip). Every row has the same height, so the list lays out 100,000 rows at once and
// draws only those in sight. The model gives the name as AccessibleTextRole and the reason
// as ToolTipRole.
class PlanRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace vellomar::filerules::screens
