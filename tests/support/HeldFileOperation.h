#pragma once

#include "platform/FaultInjection.h"

#include <QSemaphore>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace vellomar::testing {

// Holds the first file operation that `matches` until release(), from whichever thread asks,
// and notes whether that was the main thread. The hold gives up after a while, so code that
// still does the operation on the main thread fails instead of hanging the test. Installs
// itself as the process's fault handler for its lifetime (one fault handler at a time).
class HeldFileOperation final {
public:
    explicit HeldFileOperation(std::function<bool(platform::FileOperation, const QString &)> matches);
    // Lets a held operation go on.
    ~HeldFileOperation();
    Q_DISABLE_COPY_MOVE(HeldFileOperation)

    [[nodiscard]] bool isHeld() const { return m_state->entered.available() > 0; }
    // Waits, delivering this thread's events, until the operation is held; false after `timeoutMs`.
    [[nodiscard]] bool waitUntilHeld(int timeoutMs = 20000) const;
    void release() { m_state->release.release(); }
    [[nodiscard]] bool wasHeld() const { return m_state->held; }
    [[nodiscard]] bool onMainThread() const { return m_state->onMainThread; }
    [[nodiscard]] bool releasedInTime() const { return m_state->releasedInTime; }

private:
    // Shared with the handler: a worker that took the handler just before it was removed may
    // still call it after this object is gone.
    struct State {
        QSemaphore entered;
        QSemaphore release;
        std::atomic<bool> held = false;
        std::atomic<bool> onMainThread = false;
        std::atomic<bool> releasedInTime = false;
        std::atomic<bool> gone = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    platform::ScopedFaultHandler m_handler;
};

// Whether this thread delivers an event queued now within `timeoutMs`: a window's thread that
// is inside held file work cannot.
[[nodiscard]] bool servesAQueuedEvent(int timeoutMs = 20000);

} // namespace vellomar::testing
