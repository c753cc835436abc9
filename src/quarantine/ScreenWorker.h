#pragma once

class QThreadPool;

namespace vellomar::quarantine {

// The Quarantine screen's worker: one thread, owned by the application object (so it drains
// before the application goes away), that arranges the records and looks up Live Photo clips.
// With 100,000 records neither fits on the main thread; one thread keeps the answers in the
// order they were asked for. Main thread.
[[nodiscard]] QThreadPool *screenWorker();

} // namespace vellomar::quarantine
