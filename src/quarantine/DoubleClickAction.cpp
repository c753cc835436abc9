#include "quarantine/DoubleClickAction.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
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
    // A quick double press on a control (Rotate, Play Live, play and pause, the scrubber) is
    // two presses of that control, never a request to open the file.
    const bool control = qobject_cast<QAbstractButton *>(watched) || qobject_cast<QAbstractSlider *>(watched)
        || qobject_cast<QComboBox *>(watched);
    if (event->type() == QEvent::MouseButtonDblClick && !control) {
        m_action();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vellomar::quarantine
