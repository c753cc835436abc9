#pragma once

#include "platform/FaultInjection.h"

#include <QSemaphore>
#include <QString>

#include <atomic>
#include <functional>

namespace vellomar::testing {

// Holds the first file operation that `matches` until release(), from whichever thread asks,
// and notes whether that was the main thread. The hold gives up after a while, so code that
// still does the operation on the main thread fails instead of hanging the test. Installs
// itself as the process's fault handler for its lifetime (one fault handler at a time).
class HeldFileOperation final {
public:
    explicit HeldFileOperation(std::function<bool(platform::FileOperation, const QString &)> matches);
    Q_DISABLE_COPY_MOVE(HeldFileOperation)

    [[nodiscard]] bool isHeld() const { return m_entered.available() > 0; }
    // Waits, delivering this thread's events, until the operation is held; false after `timeoutMs`.
    [[nodiscard]] bool waitUntilHeld(int timeoutMs = 20000) const;
    void release() { m_release.release(); }
    [[nodiscard]] bool wasHeld() const { return m_held; }
    [[nodiscard]] bool onMainThread() const { return m_onMainThread; }
    [[nodiscard]] bool releasedInTime() const { return m_releasedInTime; }

private:
    QSemaphore m_entered;
    QSemaphore m_release;
    std::atomic<bool> m_held = false;
    std::atomic<bool> m_onMainThread = false;
    std::atomic<bool> m_releasedInTime = false;
    platform::ScopedFaultHandler m_handler;
};

// Whether this thread delivers an event queued now within `timeoutMs`: a window's thread that
// is inside held file work cannot.
[[nodiscard]] bool servesAQueuedEvent(int timeoutMs = 20000);

} // namespace vellomar::testing
