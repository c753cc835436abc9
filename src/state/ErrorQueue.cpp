#include "state/ErrorQueue.h"

namespace vellomar::app {

void ErrorQueue::report(const QString &message)
{
    if (!m_messages.isEmpty() && m_messages.last() == message)
        return;
    if (m_messages.size() == kCapacity)
        m_messages.removeAt(1);
    m_messages.append(message);
    showFront();
}

void ErrorQueue::dismiss()
{
    if (m_messages.isEmpty())
        return;
    m_messages.removeFirst();
    // Emitted even when the next message reads the same: the window closed the first one
    // and must show this one.
    showFront(true);
}

void ErrorQueue::set(const std::optional<QString> &message)
{
    if (message)
        report(*message);
    else
        dismiss();
}

void ErrorQueue::showFront(bool always)
{
    std::optional<QString> front = m_messages.isEmpty() ? std::nullopt : std::optional(m_messages.first());
    if (!always && front == m_shown)
        return;
    m_shown = std::move(front);
    Q_EMIT shownChanged();
}

} // namespace vellomar::app
