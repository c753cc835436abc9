#pragma once

#include "quarantine/RecordGridView.h"

namespace vellomar::quarantine {

// The filmstrip's ribbon ("quarantineRibbon"): one row of cells for every visible record that
// scrolls sideways, each a thumbnail of side max(height − 62, 56) with the selection outline
// (and circle when selected or in select mode) and the name below it; selected cells sit on
// a light accent tint. No rubber band. Main thread.
class FilmstripRibbon final : public RecordGridView {
    Q_OBJECT
public:
    explicit FilmstripRibbon(QuarantineListModel &model, QWidget *parent = nullptr);

    // The thumbnail side for a ribbon `ribbonHeight` points high.
    [[nodiscard]] static int thumbnailSideFor(double ribbonHeight);
    // The ribbon's height: its cells follow.
    void setRibbonHeight(double height);
    [[nodiscard]] int thumbnailSide() const { return m_side; }

protected:
    [[nodiscard]] Grid gridFor(const QSize &size) const override;
    void paintCell(QPainter &painter, const QRect &cell, const core::QuarantineRecord &record,
                   const CellState &state) override;
    [[nodiscard]] QRect toggleRect(const QRect &cell, const CellState &state) const override;

private:
    [[nodiscard]] QRect thumbnailRect(const QRect &cell) const;
    int m_side = 0;
};

} // namespace vellomar::quarantine
