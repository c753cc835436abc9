#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QWaitCondition>

#include <functional>
#include <memory>

namespace vellomar::utilities {

// Carries work from a worker thread to the thread that made the handoff (the receivers' thread)
// and, for progress, waits until it ran there. The wait also ends when the receiver is gone
// (the work is then skipped) or the handoff is closed, so a closed screen or an owner shutting
// down never leaves the worker stuck, and the receivers' thread never waits for the worker.
// Receivers are only ever looked at on their own thread: a worker never touches an object that
// the main thread may be destroying. Thread-safe; make and destroy it on the receivers' thread.
class AwaitedHandoff final {
public:
    // `queued`, when given, is called on the sending thread each time a work is queued for the
    // receivers' thread, before it runs there (tests use it to know a hand-over is pending).
    explicit AwaitedHandoff(std::function<void()> queued = {});
    ~AwaitedHandoff();
    Q_DISABLE_COPY_MOVE(AwaitedHandoff)

    // Runs `work` on the receivers' thread while `receiver` still exists, and blocks until it
    // ran or was skipped. Returns at once, running nothing, once closed. Called on the
    // receivers' thread it runs at once.
    void send(const QPointer<QObject> &receiver, std::function<void()> work);

    // Runs `work` on the receivers' thread while `receiver` still exists; does not wait. Work
    // still queued when the handoff is destroyed is dropped.
    void post(const QPointer<QObject> &receiver, std::function<void()> work);

    // Wakes every waiting sender and makes later sends return at once.
    void close();

    // Shared with every queued call, which may outlive the handoff after close().
    struct State {
        QMutex mutex;
        QWaitCondition settled;
        bool closed = false;
    };

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::function<void()> m_queued;
    // Lives on the receivers' thread; queued work is addressed to it, never to a receiver.
    std::unique_ptr<QObject> m_mailbox;
};

} // namespace vellomar::utilities
