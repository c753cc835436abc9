#pragma once

#include "utilities/UtilityModels.h"
#include "utilities/screens/OrbitProgressStyle.h"

#include <QTimer>
#include <QWidget>

class QLabel;

namespace vellomar::ui {
class ElidedLabel;
}

namespace vellomar::utilities {

// The ring itself: track, progress arc, two orbiting arc pairs and the centre figure, drawn
// with QPainter from one progress value. Its frame timer (at most 30 a second) runs only while
// a scan or clean runs; otherwise it is drawn once per change and stays still.
class OrbitRing final : public QWidget {
    Q_OBJECT
public:
    explicit OrbitRing(int side, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(OrbitRing)

    void setProgress(const UtilityProgress &progress, bool needsFolderAccess,
                     orbit::Figure figure = orbit::Figure::bytes);
    [[nodiscard]] bool isAnimating() const { return m_frameTimer.isActive(); }
    [[nodiscard]] int frameInterval() const { return m_frameTimer.interval(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawOrbit(QPainter &painter, double scale, double degrees, double opacity) const;
    void drawCentre(QPainter &painter, double pulse) const;

    int m_side;
    UtilityProgress m_progress;
    bool m_needsFolderAccess = false;
    orbit::Figure m_figure = orbit::Figure::bytes;
    QTimer m_frameTimer;
};

// The ring with its status lines under it: the status text and, while work runs, the path
// being looked at. Accessible as one element "Vell Orbit progress" ("vellOrbitProgress").
class OrbitProgressView final : public QWidget {
    Q_OBJECT
public:
    explicit OrbitProgressView(int side, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(OrbitProgressView)

    void setProgress(const UtilityProgress &progress, bool needsFolderAccess,
                     orbit::Figure figure = orbit::Figure::bytes);
    [[nodiscard]] OrbitRing *ring() const { return m_ring; }

private:
    OrbitRing *m_ring;
    QLabel *m_status;
    ui::ElidedLabel *m_path;
};

} // namespace vellomar::utilities
