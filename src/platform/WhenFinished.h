#pragma once

#include <QFutureWatcher>
#include <QObject>

#include <type_traits>
#include <utility>

namespace vellomar::platform {

// Runs `done` on `receiver`'s thread once `future` has finished with its result (a void one:
// once it finished), as Qt's continuation would; never for a cancelled future, and never once
// `receiver` is gone.
//
// For a future a worker thread finishes. Qt's `future.then(receiver, …)` checks the receiver
// on the worker and then posts to it, so a receiver destroyed on its own thread in between is
// posted to after it died. A watcher the receiver owns is told under the future's own lock
// and is disconnected by its destruction, which leaves no such moment.
template <typename T, typename Done>
void whenFinished(QObject *receiver, const QFuture<T> &future, Done &&done)
{
    auto *watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, done = std::forward<Done>(done)]() mutable {
                         watcher->deleteLater();
                         const QFuture<T> finished = watcher->future();
                         if (finished.isCanceled())
                             return;
                         if constexpr (std::is_void_v<T>)
                             done();
                         else if (finished.resultCount() > 0)
                             done(finished.result());
                     });
    watcher->setFuture(future);
}

} // namespace vellomar::platform
