#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace vellomar::quarantine {

// Runs an action on a double click of the watched widget or any of its children present at
// construction (the previews' "double click opens the file"), except on the buttons,
// sliders and pickers among them. Owned by the widget.
class DoubleClickAction final : public QObject {
public:
    DoubleClickAction(QWidget *target, std::function<void()> action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_action;
};

} // namespace vellomar::quarantine
