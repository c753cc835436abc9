#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QWaitCondition>

#include <functional>
#include <memory>

namespace vellomar::utilities {

// Runs a function on a receiver's thread and waits until it has run there, so a worker's
// progress report is published before the worker goes on. The wait also ends when the receiver
// is destroyed (its queued call is dropped unrun) or the handoff is closed, so a closed screen
// or an owner shutting down never leaves the worker stuck. The receiver's thread never waits
// for the worker. Thread-safe.
class AwaitedHandoff final {
public:
    AwaitedHandoff() = default;
    Q_DISABLE_COPY_MOVE(AwaitedHandoff)

    // Runs `work` on `receiver`'s thread and blocks until it ran or was dropped. Called on the
    // receiver's own thread it runs at once. Returns at once, running nothing, once closed or
    // when the receiver is already gone.
    void send(const QPointer<QObject> &receiver, std::function<void()> work);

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
};

} // namespace vellomar::utilities
