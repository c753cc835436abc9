#pragma once

#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace vellomar::core {

// Runs `work(i)` for i in [0, count) on `pool`, at most `width` at a time, and hands each
// result to `merge(i, result)` on the calling thread, one at a time, in completion order.
// Before each wait it polls `isCancelled`; on a cancel it stops starting work, waits until
// the tasks in flight have ended, drops their results and returns false. Returns true when
// every task was merged.
//
// A task in flight is never interrupted: it runs to its end and its result is dropped.
template <typename Result>
class HashingWindow final {
public:
    using Work = std::function<Result(int index)>;
    using Merge = std::function<void(int index, Result result)>;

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
                Result result = work(index);
                std::lock_guard lock(shared->mutex);
                shared->finished.emplace_back(index, std::move(result));
                shared->ready.notify_one();
            });
        };
        while (inFlight < width && next < count)
            start();
        while (inFlight > 0) {
            if (isCancelled && isCancelled()) {
                std::unique_lock lock(shared->mutex);
                shared->ready.wait(lock, [&] { return static_cast<int>(shared->finished.size()) == inFlight; });
                return false;
            }
            std::pair<int, Result> done;
            {
                std::unique_lock lock(shared->mutex);
                shared->ready.wait(lock, [&] { return !shared->finished.empty(); });
                done = std::move(shared->finished.front());
                shared->finished.pop_front();
            }
            --inFlight;
            merge(done.first, std::move(done.second));
            while (inFlight < width && next < count)
                start();
        }
        return true;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::pair<int, Result>> finished;
    };
};

} // namespace vellomar::core
