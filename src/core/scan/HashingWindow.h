#pragma once

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace vellomar::core {

// Runs `work(i, stop)` for i in [0, count) on `pool`, at most `width` at a time, and hands each
// result to `merge(i, result)` on the calling thread, one at a time, in completion order. A
// merge that returns false (it saw a cancel itself) ends the run as a cancel does.
// It polls `isCancelled` before each wait and while waiting; on a cancel it stops starting
// work, sets `stop` so that tasks in flight end their reads early, waits until they have
// ended, drops their results and returns false. Returns true when every task was merged.
//
// A task that never ends its own read (a file that never ends) is thus still ended by a
// cancel, and a caller going away (its cancel test turning true) never waits on it for ever.
template <typename Result>
class HashingWindow final {
public:
    using Work = std::function<Result(int index, const std::atomic<bool> &stop)>;
    using Merge = std::function<bool(int index, Result result)>;

    static bool run(QThreadPool &pool, int count, int width, const std::function<bool()> &isCancelled,
                    const Work &work, const Merge &merge)
    {
        if (count <= 0)
            return true;
        if (width < 1)
            width = 1;
        // Shared with the tasks so that a task ending after run() returned still finds it.
        auto shared = std::make_shared<Shared>();
        int next = 0;
        int inFlight = 0;
        const auto start = [&] {
            const int index = next++;
            ++inFlight;
            pool.start([shared, work, index] {
                Result result = work(index, shared->stop);
                std::lock_guard lock(shared->mutex);
                shared->finished.emplace_back(index, std::move(result));
                shared->ready.notify_one();
            });
        };
        const auto cancelled = [&] { return isCancelled && isCancelled(); };
        const auto stopAll = [&](std::unique_lock<std::mutex> &lock) {
            shared->stop = true;
            shared->ready.wait(lock, [&] { return static_cast<int>(shared->finished.size()) == inFlight; });
            return false;
        };
        while (inFlight < width && next < count)
            start();
        while (inFlight > 0) {
            std::pair<int, Result> done;
            {
                std::unique_lock lock(shared->mutex);
                for (;;) {
                    lock.unlock();
                    const bool stop = cancelled();
                    lock.lock();
                    if (stop)
                        return stopAll(lock);
                    if (shared->ready.wait_for(lock, kPollInterval, [&] { return !shared->finished.empty(); }))
                        break;
                }
                done = std::move(shared->finished.front());
                shared->finished.pop_front();
            }
            --inFlight;
            if (!merge(done.first, std::move(done.second))) {
                std::unique_lock lock(shared->mutex);
                return stopAll(lock);
            }
            while (inFlight < width && next < count)
                start();
        }
        return true;
    }

private:
    static constexpr std::chrono::milliseconds kPollInterval{50};

    struct Shared {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::pair<int, Result>> finished;
        std::atomic<bool> stop{false};
    };
};

} // namespace vellomar::core
