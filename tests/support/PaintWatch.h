#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <utility>

namespace vellomar::testing {

// Calls `seen` at each paint of the widgets it watches, so a test can look at the screen in
// every state it was drawn in, not only in the one it ends in. Main thread.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(std::function<void()> seen) : m_seen(std::move(seen)) {}

    // Null widgets are passed over.
    void watch(std::initializer_list<QWidget *> widgets)
    {
        for (QWidget *widget : widgets)
            if (widget)
                widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_seen();
        return false;
    }

private:
    std::function<void()> m_seen;
};

} // namespace vellomar::testing
