#pragma once

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vellomar::quarantine {

// Runs work on `pool` and hands its result to the main thread, for the newest work only: work
// asked for again before an earlier run's turn came skips that run, and an answer that a newer
// request overtook is dropped. Destroying the owner drops every answer still to come (the work
// itself holds only what it was given). `pool` must outlive the runs. Main thread.
class NewestAnswer final : public QObject {
public:
    NewestAnswer(QThreadPool &pool, QObject *parent) : QObject(parent), m_pool(pool) {}
    Q_DISABLE_COPY_MOVE(NewestAnswer)

    // `work` runs on the worker and must touch nothing the main thread changes; `answer` gets
    // its result on the main thread unless newer work was asked for or cancel() came first.
    template <typename Work, typename Answer>
    void run(Work work, Answer answer)
    {
        using Result = std::invoke_result_t<Work>;
        const quint64 ticket = ++*m_newest;
        QtConcurrent::run(&m_pool,
                          [newest = m_newest, ticket, work = std::move(work)]() -> std::optional<Result> {
                              if (newest->load() != ticket)
                                  return std::nullopt;
                              return work();
                          })
            .then(this, [this, ticket, answer = std::move(answer)](std::optional<Result> result) {
                if (result && m_newest->load() == ticket)
                    answer(std::move(*result));
            });
    }

    // No answer comes for the work asked for so far.
    void cancel() { ++*m_newest; }

private:
    QThreadPool &m_pool;
    // Shared with the runs, which may outlive the owner.
    std::shared_ptr<std::atomic<quint64>> m_newest = std::make_shared<std::atomic<quint64>>(0);
};

} // namespace vellomar::quarantine
