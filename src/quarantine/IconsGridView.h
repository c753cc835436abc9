#pragma once

#include "quarantine/RecordGridView.h"

namespace vellomar::quarantine {

// The icons mode's grid ("quarantineIconsGrid"): cells at least 140 points wide, 16 apart,
// stretched to fill each row, 24 points of padding; each cell a 120-point thumbnail with the
// selection outline (and circle when selected or in select mode), the name on up to two
// lines, the size and the source badge. A drag on a cell or on empty space sweeps a band; a
// click on empty space is reported. Main thread.
class IconsGridView final : public RecordGridView {
    Q_OBJECT
public:
    static constexpr int kThumbnailSide = 120;

    explicit IconsGridView(QuarantineListModel &model, QWidget *parent = nullptr);

    // How many cells fit across `width`: one when the paddings leave nothing, else the whole
    // number of 140-point cells with 16-point gaps (one gap fewer than cells).
    [[nodiscard]] static int columnsFor(double width);

protected:
    [[nodiscard]] Grid gridFor(const QSize &size) const override;
    void paintCell(QPainter &painter, const QRect &cell, const core::QuarantineRecord &record,
                   const CellState &state) override;
    [[nodiscard]] QRect toggleRect(const QRect &cell, const CellState &state) const override;

private:
    [[nodiscard]] QRect thumbnailRect(const QRect &cell) const;
    int m_cellHeight = 0;
};

} // namespace vellomar::quarantine
