#pragma once

#include <QFuture>
#include <QPromise>

#include <memory>
#include <utility>

namespace vellomar::app {

// A future that the code finishes by hand, once, from whichever continuation ends the work.
// Copies share one promise. When the last copy goes without finishing (its continuation was
// dropped because the context object died), the future ends as cancelled, never hangs.
template <typename T>
class Deferred {
public:
    Deferred() : m_promise(std::make_shared<QPromise<T>>()) { m_promise->start(); }

    [[nodiscard]] QFuture<T> future() const { return m_promise->future(); }

    template <typename U = T>
    void finish(U &&value) const
    {
        m_promise->addResult(std::forward<U>(value));
        m_promise->finish();
    }

private:
    std::shared_ptr<QPromise<T>> m_promise;
};

template <>
class Deferred<void> {
public:
    Deferred() : m_promise(std::make_shared<QPromise<void>>()) { m_promise->start(); }

    [[nodiscard]] QFuture<void> future() const { return m_promise->future(); }
    void finish() const { m_promise->finish(); }

private:
    std::shared_ptr<QPromise<void>> m_promise;
};

// A future that is already finished.
[[nodiscard]] inline QFuture<void> finishedFuture()
{
    Deferred<void> done;
    done.finish();
    return done.future();
}

} // namespace vellomar::app
