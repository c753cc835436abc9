#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

namespace vellomar::bench {

// Counts the paint events of one window's widgets, so a step can wait for its frame.
class FrameCounter final : public QObject {
public:
    explicit FrameCounter(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~FrameCounter() override { qApp->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(FrameCounter)
    [[nodiscard]] int frames() const { return m_frames; }
    // Runs the event loop until a frame was painted after `before`; false after `limitMs`.
    bool waitForFrame(int before, int limitMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_frames == before && timer.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        return m_frames != before;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window)
            ++m_frames;
        return false;
    }

private:
    QWidget *m_window;
    int m_frames = 0;
};

} // namespace vellomar::bench
