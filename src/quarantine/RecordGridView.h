#pragma once

#include "quarantine/ArrowMove.h"
#include "quarantine/QuarantineSelection.h"

#include <QAbstractScrollArea>
#include <QMargins>
#include <QSet>
#include <QSize>
#include <QUuid>

#include <optional>

namespace vellomar::core {
struct QuarantineRecord;
}

namespace vellomar::ui {
class PaintedThumbnails;
} // namespace vellomar::ui

namespace vellomar::quarantine {

class QuarantineListModel;
class RecordRubberBand;

// The painted cells of the visible records laid out in a regular grid: rows of columns that
// scroll vertically (the icons grid, the gallery's list) or one row that scrolls
// horizontally (the filmstrip ribbon). Only the cells on screen are painted, and a cell's
// place is computed, never stored, so 100,000 records cost nothing until they are scrolled
// to. The view takes keyboard focus; clicks (on release, so a drag can become a rubber band),
// double clicks, the context menu, the arrow keys, a click on empty space and the rubber
// band are reported as signals and the screen decides. Main thread.
class RecordGridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // What one cell shows besides its record.
    struct CellState {
        bool selected = false;
        bool focused = false;
        bool missing = false;
        bool selectMode = false;
        bool hasKeyboardFocus = false;
    };

    RecordGridView(QuarantineListModel &model, int thumbnailPixelSide, QWidget *parent = nullptr);
    ~RecordGridView() override;

    // What the cells draw from; the view repaints.
    void setPresentation(const QuarantineSelection &selection, const QSet<QUuid> &missing, bool selectMode);
    // Scrolls as little as needed to show the record's cell, without animation.
    void scrollToRecord(const QUuid &id);
    // The number of columns laid out now.
    [[nodiscard]] int columns() const { return m_grid.columns; }
    // The cell of a visible row in viewport coordinates.
    [[nodiscard]] QRect cellRect(int row) const;
    // The visible row under a viewport point, or -1 (empty space).
    [[nodiscard]] int rowAt(const QPoint &viewportPoint) const;
    // The rubber band being dragged, in viewport coordinates.
    [[nodiscard]] std::optional<QRectF> marqueeRect() const;
    [[nodiscard]] QuarantineListModel &recordModel() const { return m_model; }
    void setMarqueeEnabled(bool enabled) { m_marqueeEnabled = enabled; }

Q_SIGNALS:
    void itemClicked(const QUuid &id, Qt::KeyboardModifiers modifiers);
    void toggleRequested(const QUuid &id);
    void openRequested(const QUuid &id);
    void contextMenuRequested(const QUuid &id, const QPoint &globalPosition);
    void moveRequested(vellomar::quarantine::ArrowMove move, bool extend);
    // A click that was on no cell.
    void emptyClicked();
    // A rubber band started; `additive` when Shift or Ctrl was held.
    void marqueeStarted(bool additive);
    // The records whose cells the band touches now.
    void marqueeHitsChanged(const QSet<QUuid> &hits);
    void marqueeEnded();

protected:
    struct Grid {
        int columns = 1;
        QSize cell;
        int spacingX = 0;
        int spacingY = 0;
        QMargins padding;
        bool horizontal = false;
    };

    // The layout for a viewport of `size`.
    [[nodiscard]] virtual Grid gridFor(const QSize &size) const = 0;
    virtual void paintCell(QPainter &painter, const QRect &cell, const core::QuarantineRecord &record,
                           const CellState &state) = 0;
    // Where a cell's selection circle lies (empty when it shows none).
    [[nodiscard]] virtual QRect toggleRect(const QRect &cell, const CellState &state) const = 0;

    [[nodiscard]] ui::PaintedThumbnails &thumbnails() const { return *m_thumbnails; }
    // What the icon cells and the ribbon cells share: the rounded accent tint of a selected
    // cell (at `selectedOpacity`), a dashed ring round the focused cell while the view has the
    // keyboard, and the picture with its selection outline and circle.
    void paintPictureCell(QPainter &painter, const QRect &cell, const QRect &picture, const QRect &toggle,
                          const core::QuarantineRecord &record, const CellState &state, qreal selectedOpacity);
    // A new picture size drops the loaded pictures.
    void setThumbnailPixelSide(int pixelSide);
    // Lays the cells out again (after what gridFor reads changed).
    void relayout();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    [[nodiscard]] QRect contentCellRect(int row) const;
    [[nodiscard]] QSize contentSize() const;
    [[nodiscard]] QPoint offset() const;
    [[nodiscard]] CellState stateOf(const core::QuarantineRecord &record) const;
    // The rows whose cells may meet the content rectangle (a superset, cheap to find).
    [[nodiscard]] std::pair<int, int> candidateRows(const QRect &content) const;

    QuarantineListModel &m_model;
    ui::PaintedThumbnails *m_thumbnails = nullptr;
    Grid m_grid;
    QuarantineSelection m_selection;
    QSet<QUuid> m_missing;
    bool m_selectMode = false;
    bool m_marqueeEnabled = true;
    RecordRubberBand *m_band = nullptr;
    // What the press would do on release unless it became a drag.
    std::optional<QUuid> m_pressedRecord;
    // The record whose selection circle is pressed; it toggles on release inside the circle.
    std::optional<QUuid> m_pressedToggle;
    Qt::KeyboardModifiers m_pressModifiers;
    bool m_pressedEmpty = false;
};

} // namespace vellomar::quarantine
