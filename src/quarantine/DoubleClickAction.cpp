#include "quarantine/DoubleClickAction.h"

#include <QEvent>
#include <QWidget>

namespace vellomar::quarantine {

DoubleClickAction::DoubleClickAction(QWidget *target, std::function<void()> action)
    : QObject(target), m_action(std::move(action))
{
    target->installEventFilter(this);
    for (QWidget *child : target->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool DoubleClickAction::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        m_action();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vellomar::quarantine
