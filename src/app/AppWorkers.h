#pragma once

#include <QThreadPool>

namespace vellomar::app {

// The application's own worker threads, one pool per kind of work, so that short work never
// waits behind long work of another kind. VellomarApp makes them before the window and drains
// them once the window has gone and before the state does: work not yet started is dropped,
// work under way is waited for. Screens get the pool they use through AppServices. Main thread.
class AppWorkers final {
public:
    AppWorkers();
    ~AppWorkers();
    Q_DISABLE_COPY_MOVE(AppWorkers)

    // Short look-ups whose answer a screen shows as soon as it comes (the Quarantine detail
    // pane's Live clip): one thread, apart from the screens' long arrangements.
    [[nodiscard]] QThreadPool &lookups() { return m_lookups; }

private:
    QThreadPool m_lookups;
};

} // namespace vellomar::app
