#pragma once

#include <QThreadPool>

#include <functional>
#include <memory>

namespace vellomar::core {

// Jobs run one after another, in the order they were posted, on a thread of a pool, beside
// the thread that posts them: that thread hands work over and goes on with its own. finish()
// runs on the caller whatever no thread has started yet and waits for the job running, so a
// pool busy elsewhere never holds the caller up for longer than one job.
//
// Jobs may refer to the poster's state: it must outlive finish(), which the destructor calls.
// Not thread-safe: one thread posts and finishes.
class SerialLane final {
public:
    // Without a pool every job runs at once on the posting thread.
    explicit SerialLane(QThreadPool *pool);
    ~SerialLane();
    Q_DISABLE_COPY_MOVE(SerialLane)

    void post(std::function<void()> job);
    // Returns when every job posted so far has run.
    void finish();

private:
    struct State;
    QThreadPool *m_pool = nullptr;
    std::shared_ptr<State> m_state;
};

} // namespace vellomar::core
