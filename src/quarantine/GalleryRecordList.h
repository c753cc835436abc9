#pragma once

#include "quarantine/RecordGridView.h"

namespace vellomar::quarantine {

// The gallery's narrow record list ("quarantineGalleryList"): one row per visible record with
// its selection circle (always shown), a 40-point thumbnail, the name and a line of the
// source badge and the size; rows tinted like the list mode's. A drag sweeps a band. Main
// thread.
class GalleryRecordList final : public RecordGridView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;

    explicit GalleryRecordList(QuarantineListModel &model, QWidget *parent = nullptr);

protected:
    [[nodiscard]] Grid gridFor(const QSize &size) const override;
    void paintCell(QPainter &painter, const QRect &cell, const core::QuarantineRecord &record,
                   const CellState &state) override;
    [[nodiscard]] QRect toggleRect(const QRect &cell, const CellState &state) const override;
};

} // namespace vellomar::quarantine
