#pragma once

#include "stability/StabilityEvent.h"
#include "stability/StabilityPrefs.h"
#include "stability/StabilitySummary.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <memory>

class QThreadPool;

// The one writer of the monitor's history folder. Every change to "samples.jsonl" and
// "prefs.json" (the monitor's appends and saved state, housekeeping's prune, clearing all data)
// and the summary read run one at a time, in the order asked, on one serial worker thread: a
// prune reads and rewrites the whole history, so a line appended meanwhile by another thread
// would be lost, and a large history takes seconds to prune or summarise, which must never
// freeze the window. Callable from any thread; the futures finish on the worker (continue with
// `.then(context, …)` to come back to the main thread). Never wait on one that has not
// finished (result(), waitForFinished()): Qt runs a job not yet started on the waiting thread,
// beside the one the worker is running; waitForIdle() waits without that. The
// StabilityHistoryStore functions stay synchronous for this worker and for tests that own the
// folder.
// The worker is the pool the application installed (setWorker), which it owns and drains at
// exit, so a change asked for just before quitting still reaches the disk; in a program that
// installs none it is one the QCoreApplication owns, drained when that goes.
namespace vellomar::stability::StabilityHistoryWriter {

// A pool set up as the writer's worker: one thread.
[[nodiscard]] std::unique_ptr<QThreadPool> makeWorker();
// Makes `pool` the worker for everything asked from now on (null: the QCoreApplication's).
// The worker it replaces is drained first, so every change still runs, one at a time and in
// the order asked. Any thread; never from a job of the writer.
void setWorker(QThreadPool *pool);

// The status says why the event could not be kept.
QFuture<platform::Status> appendEvent(const StabilityEvent &event);
// The status says why the preferences could not be written.
QFuture<platform::Status> savePrefs(const StabilityPrefs &prefs);
// Saves `paused`; the other two saved values stay as they are read then (false when nothing
// can be read), after every change asked before.
QFuture<platform::Status> savePaused(bool paused);
// Keeps the events at most 7 days older than `now` (StabilityHistoryStore::prune).
QFuture<void> prune(const QDateTime &now);
// Removes the folder with everything in it and makes it again, empty; the status says why it
// could not.
QFuture<platform::Status> reset();
[[nodiscard]] QFuture<StabilitySummary> loadSummary(const QString &loginItemMessage,
                                                    const QDateTime &now = QDateTime::currentDateTimeUtc());

// Blocks until everything asked so far has run: before reading the files directly.
void waitForIdle();

} // namespace vellomar::stability::StabilityHistoryWriter
