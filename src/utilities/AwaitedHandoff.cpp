#include "utilities/AwaitedHandoff.h"

#include <QThread>

namespace vellomar::utilities {
namespace {

// Settles one handoff when the queued call is destroyed: after it ran, and also when Qt drops
// it unrun with the mailbox. `done` is read and written under the state's mutex.
struct Ticket {
    std::shared_ptr<AwaitedHandoff::State> state;
    std::shared_ptr<bool> done;

    Ticket(std::shared_ptr<AwaitedHandoff::State> s, std::shared_ptr<bool> d) : state(std::move(s)), done(std::move(d)) {}
    ~Ticket()
    {
        QMutexLocker lock(&state->mutex);
        *done = true;
        state->settled.wakeAll();
    }
    Q_DISABLE_COPY_MOVE(Ticket)
};

} // namespace

AwaitedHandoff::AwaitedHandoff(std::function<void()> queued)
    : m_queued(std::move(queued)), m_mailbox(std::make_unique<QObject>())
{
}

AwaitedHandoff::~AwaitedHandoff() { close(); }

void AwaitedHandoff::send(const QPointer<QObject> &receiver, std::function<void()> work)
{
    if (m_mailbox->thread() == QThread::currentThread()) {
        if (receiver)
            work();
        return;
    }
    const std::shared_ptr<State> state = m_state;
    {
        QMutexLocker lock(&state->mutex);
        if (state->closed)
            return;
    }
    const auto done = std::make_shared<bool>(false);
    auto ticket = std::make_shared<Ticket>(state, done);
    QMetaObject::invokeMethod(
        m_mailbox.get(),
        [ticket, receiver, work = std::move(work)] {
            if (receiver)
                work();
        },
        Qt::QueuedConnection);
    ticket.reset(); // the queued call now holds the only reference
    if (m_queued)
        m_queued();
    QMutexLocker lock(&state->mutex);
    while (!*done && !state->closed)
        state->settled.wait(&state->mutex);
}

void AwaitedHandoff::post(const QPointer<QObject> &receiver, std::function<void()> work)
{
    QMetaObject::invokeMethod(
        m_mailbox.get(),
        [receiver, work = std::move(work)] {
            if (receiver)
                work();
        },
        Qt::QueuedConnection);
    if (m_queued)
        m_queued();
}

void AwaitedHandoff::close()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->closed = true;
    m_state->settled.wakeAll();
}

} // namespace vellomar::utilities
