#pragma once

#include "quarantine/ArrowMove.h"
#include "quarantine/QuarantineSelection.h"
#include "quarantine/RecordRowLayout.h"

#include <QListView>
#include <QSet>
#include <QUuid>

#include <optional>
#include <utility>

namespace vellomar::ui {
class PaintedThumbnails;
} // namespace vellomar::ui

namespace vellomar::quarantine {

class QuarantineListModel;
class RecordRubberBand;

// The record list of list mode ("quarantineRecordList"). Rows are painted, not built, so
// only the rows on screen cost anything: selection circle, thumbnail (loaded on demand),
// name, short original path, info or missing line, badges and the trailing actions. The
// platform's own selection is not used; rows are tinted from the screen's selection (the
// focused row stronger) and the focused row gets a focus ring while the list has keyboard
// focus. Clicks, double clicks, the context menu, the arrow keys and a rubber band dragged
// over rows are reported as signals.
// Main thread.
class QuarantineListView final : public QListView {
    Q_OBJECT
public:
    QuarantineListView(QuarantineListModel &model, QWidget *parent = nullptr);

    // What the rows draw from; the view repaints.
    void setPresentation(const QuarantineSelection &selection, const QSet<QUuid> &missing, bool selectMode);
    // Scrolls as little as needed to show the record's row, without animation.
    void scrollToRecord(const QUuid &id);
    // The layout of a row as it is painted now (for tests and hit testing).
    [[nodiscard]] RecordRowLayout rowLayout(int row) const;
    [[nodiscard]] QuarantineListModel &recordModel() const { return m_model; }

Q_SIGNALS:
    void itemClicked(const QUuid &id, Qt::KeyboardModifiers modifiers);
    void toggleRequested(const QUuid &id);
    void partClicked(const QUuid &id, vellomar::quarantine::RowPart part, const QPoint &globalPosition);
    void openRequested(const QUuid &id);
    void contextMenuRequested(const QUuid &id, const QPoint &globalPosition);
    // Arrow keys: the move and whether Shift was held.
    void moveRequested(vellomar::quarantine::ArrowMove move, bool extend);
    // The rubber band: started (`additive` with Shift or Ctrl), the rows it touches, ended.
    void marqueeStarted(bool additive);
    void marqueeHitsChanged(const QSet<QUuid> &hits);
    void marqueeEnded();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class RecordRowDelegate;

    // The part of the record's row under `at`; none when another row (or none) is there.
    [[nodiscard]] std::optional<RowPart> partUnder(const QPoint &at, const QUuid &id) const;

    QuarantineListModel &m_model;
    ui::PaintedThumbnails *m_thumbnails = nullptr;
    QuarantineSelection m_selection;
    QSet<QUuid> m_missing;
    bool m_selectMode = false;
    RecordRubberBand *m_band = nullptr;
    // A plain row click waits for the release, so a drag from a row can become a band.
    std::optional<QUuid> m_pressedRecord;
    Qt::KeyboardModifiers m_pressModifiers;
    // A painted button acts on release inside the button it was pressed on, as push
    // buttons do, so a press that slips onto "Delete" can still be taken back.
    std::optional<std::pair<QUuid, RowPart>> m_pressedButton;
    // The height of the rows leaving above the view, while they leave.
    int m_heightLeavingAbove = 0;
};

} // namespace vellomar::quarantine
