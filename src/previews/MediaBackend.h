#pragma once

#include <functional>

class QObject;

namespace vellomar::previews {

// Qt Multimedia loads its backend the first time anything asks for it (a player, a video
// widget, a sink), and loading it starts GStreamer: every plugin is loaded, and when the
// plugin registry's cache is missing or stale every plugin is scanned first, from a few
// hundred milliseconds to several seconds. Here it is loaded once per process on a worker,
// so no window waits for it; players and video widgets are made only once it is ready.
//
// Main thread, after the QCoreApplication exists. The load cannot be cancelled: the
// application's quit waits for it to end.
namespace MediaBackend {

// Starts the load on its worker, once; later calls do nothing.
void load();
// True once the backend is loaded; players made from then on cost the window no load.
[[nodiscard]] bool isReady();
// Calls `then` on the main thread once the backend is ready (at once when it is), unless
// `context` is destroyed first. Starts the load when none started.
void whenReady(QObject *context, std::function<void()> then);

} // namespace MediaBackend

} // namespace vellomar::previews
