#pragma once

#include "platform/StopTest.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace vellomar::filerules {

// The one worker the file rules do their file work on: planning (tag reads, whole-file hashes
// of a duplicate rule), applying (moves, copies) and emptying the Trash. Jobs run one at a
// time in the order given, so a pass never overlaps a preview or another pass, and the window
// keeps answering however large the watched folders are.
//
// Threading: run() and the signals belong to the main thread. Each job's result is handed to
// its `done` on the main thread, unless `context` is gone by then (the result is dropped).
// `started` when the worker gets work while idle, `progress` after each job that leaves more
// queued, `finished` when the last queued job's result has been handed over.
class FileRulesRunner final : public QObject {
    Q_OBJECT

public:
    explicit FileRulesRunner(QObject *parent = nullptr);
    // Drops the queued jobs and waits for the running one (see stop()).
    ~FileRulesRunner() override;
    Q_DISABLE_COPY_MOVE(FileRulesRunner)

    // `work` runs on the worker and returns a value; `done(value)` runs on the main thread.
    //
    // The handover is attached before the job is queued, so the result always arrives through
    // the main thread's event queue, after whatever the job posted there while it ran (a rules
    // pass's preview) and never from inside run() itself, however fast the job ends.
    template <typename Work, typename Done>
    void run(QObject *context, Work &&work, Done &&done)
    {
        using Result = std::invoke_result_t<Work>;
        static_assert(!std::is_void_v<Result>, "a job hands back a value");
        begin();
        QPointer<QObject> guard(context);
        // Shared because the pool takes only a copyable job; a job dropped by stop() cancels
        // it, and a cancelled result is never handed over.
        auto promise = std::make_shared<QPromise<Result>>();
        promise->future().then(this, [this, guard, done = std::forward<Done>(done)](Result result) mutable {
            if (guard)
                done(std::move(result));
            end();
        });
        m_pool.start([promise, work = std::forward<Work>(work)]() mutable {
            QThread::currentThread()->setObjectName(kThreadName);
            promise->start();
            promise->addResult(work());
            promise->finish();
        });
    }

    // `work` runs on the worker, in turn like any job, and hands nothing back. It is never
    // dropped: stop() still runs it when it had not started (a choice the user made, stored).
    void runLasting(std::function<void()> work);
    // `work` runs at once on a writer of its own beside the jobs (one thread, in the order
    // given), never waiting for the job in progress (a long pass) and never dropped: for a
    // choice the user made that must reach the disk now. isRunning() counts it until it ends,
    // and stop() waits for it.
    void runBeside(std::function<void()> work);

    // Whether a job is queued, running or waiting for its result to be handed over.
    [[nodiscard]] bool isRunning() const { return m_pending > 0; }
    // Drops what is queued but lasting work, tells the running job to stop (stopTest()) and
    // waits for it and that work; the results are never handed over. For the owner's
    // shutdown, before what the jobs use (the removal gate) goes away.
    void stop();
    // True from the moment stop() is called until it returns: a long job (a pass's moves)
    // asks it between steps, so quitting waits for one step at most. Any thread.
    [[nodiscard]] platform::StopTest stopTest() const
    {
        return [stopping = m_stopping] { return stopping->load(); };
    }

    static inline const QString kThreadName = QStringLiteral("vellomar-file-rules");

Q_SIGNALS:
    void started();
    void progress(int jobsDone, int jobsLeft);
    void finished();

private:
    // Lasting work, run once by whichever comes first: its queued job or stop().
    struct LastingWork {
        std::function<void()> work;
        std::atomic<bool> claimed = false;
        void runOnce()
        {
            if (!claimed.exchange(true))
                work();
        }
    };

    void begin();
    void end();

    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
    int m_pending = 0;
    int m_done = 0;
    std::vector<std::shared_ptr<LastingWork>> m_lasting;
    QThreadPool m_pool;
    QThreadPool m_beside;
};

} // namespace vellomar::filerules
