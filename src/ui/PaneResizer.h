#pragma once

#include <QPointF>
#include <QWidget>

#include <optional>

namespace vellomar::ui {

// A drag handle between two panes that changes the size of one of them.
//
// The owner keeps the pane's size and listens to sizeChanged(); it pushes outside changes
// back with setSize(). A drag keeps the size it started from and sets start ± movement,
// clamped to the range; a double-click sets the reset size (not clamped) when there is
// one. For a horizontal axis the handle is a 9-pixel-wide column between side-by-side
// panes; for a vertical one a 9-pixel-high row between stacked panes. Main thread.
class PaneResizer final : public QWidget {
    Q_OBJECT
public:
    struct Range {
        double lower;
        double upper;
    };

    PaneResizer(double size, Range range, bool paneIsTrailing, Qt::Orientation axis,
                std::optional<double> resetSize, const QString &accessibilityID, QWidget *parent = nullptr);

    [[nodiscard]] double size() const { return m_size; }
    // An outside change of the pane's size; emits nothing.
    void setSize(double size);
    void setRange(Range range) { m_range = range; }

    [[nodiscard]] bool isActive() const { return m_isHovering || m_dragStartSize.has_value(); }

Q_SIGNALS:
    // The user dragged or double-clicked the handle to this size.
    void sizeChanged(double size);
    // The user let go of the handle at a new size (a drag ended, or a double-click reset it):
    // the size to keep. A drag changes the size many times; this comes once.
    void sizeSettled(double size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void dragChanged(const QPointF &translation);
    void dragEnded();
    void applySize(double size);

    double m_size;
    Range m_range;
    bool m_paneIsTrailing;
    Qt::Orientation m_axis;
    std::optional<double> m_resetSize;
    std::optional<double> m_dragStartSize;
    bool m_isHovering = false;
    std::optional<QPointF> m_pressPosition;
};

} // namespace vellomar::ui
