#pragma once

#include <QPointF>
#include <QWidget>

class QGestureEvent;
class QProgressBar;

namespace vellomar::duplicates {

class ComparePhotoLoader;
class CompareViewportModel;

// The zoomable picture of one pane: the photo fitted into the stage, then scaled about the
// centre and panned by the shared viewport. Smoothed below 0.9 × one-to-one, nearest pixel
// from there up. Dragging pans above fit (from 10 points of movement); Ctrl+wheel and pinch
// gestures zoom. The stage of pane A alone measures the one-to-one scale. Main thread.
class ComparePhotoStage final : public QWidget {
    Q_OBJECT
public:
    ComparePhotoStage(CompareViewportModel &viewport, bool reportsOneToOneScale, QWidget *parent = nullptr);
    ~ComparePhotoStage() override;
    Q_DISABLE_COPY_MOVE(ComparePhotoStage)

    // Shows the photo at `path`; a new path starts its decode, the same path does nothing.
    void setPath(const QString &path);
    [[nodiscard]] const ComparePhotoLoader &loader() const { return *m_loader; }

    // The rectangle the picture covers with the current viewport.
    [[nodiscard]] QRectF pictureRect() const;

Q_SIGNALS:
    void pictureChanged();
    // Any left press on the picture (the start of a click or of a pan).
    void pressed();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void updateOneToOneScale();
    void handleGesture(QGestureEvent *event);

    CompareViewportModel &m_viewport;
    bool m_reportsOneToOneScale;
    ComparePhotoLoader *m_loader;
    QProgressBar *m_busy;
    QPointF m_pressPosition;
    QPointF m_dragAnchor;
    bool m_pressed = false;
    bool m_isDragging = false;
    double m_magnifyAnchor = 1.0;
    bool m_isMagnifying = false;
};

} // namespace vellomar::duplicates
