#pragma once

#include "FrameCounter.h"
#include "StallMeter.h"
#include "app/ContentView.h"
#include "state/AppSection.h"

#include <QFuture>
#include <QString>

#include <memory>

namespace vellomar::app {
class AppState;
} // namespace vellomar::app

// What the benchmarks that drive the whole application share: a home of their own, the
// state as the application starts it, and its window's content, all offscreen.
namespace vellomar::bench {

inline constexpr int kBenchLongWaitMs = 30 * 60 * 1000;

// Points HOME, the XDG folders and the temporary folder into `root` before anything reads
// them, so a run never touches the real home, Trash or settings; the platform is offscreen
// unless one is chosen. Returns the home.
QString isolateHome(const QString &root);

// Serves the event loop until `future` finishes; false after half an hour.
template <typename T>
bool waitFor(const QFuture<T> &future)
{
    return serveUntil([&future] { return future.isFinished(); }, kBenchLongWaitMs);
}

// The application's state, once its start-up load is done; null when it never loads.
[[nodiscard]] std::unique_ptr<app::AppState> startState();

// The main window's content, at the section the state has selected, painted once.
struct Window {
    explicit Window(app::AppState &state, app::AppServices services = {});
    // Selects `section` and waits for its first frame.
    void select(app::AppState &state, app::AppSection section);
    template <typename Screen>
    [[nodiscard]] Screen *screen() const
    {
        return qobject_cast<Screen *>(content.currentScreen());
    }
    app::ContentView content;
    FrameCounter frames;
};

} // namespace vellomar::bench
