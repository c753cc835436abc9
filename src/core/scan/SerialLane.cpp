#include "core/scan/SerialLane.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace vellomar::core {

// Shared with the pool's task, which may start only after finish() (a busy pool): it then
// finds nothing left to run and leaves.
struct SerialLane::State {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::function<void()>> jobs;
    bool running = false;    // a thread is running the lane's jobs
    bool taskQueued = false; // a pool task is on its way

    // Runs jobs until none is left, on whichever thread holds the lane. Under the lock.
    void drain(std::unique_lock<std::mutex> &lock)
    {
        running = true;
        while (!jobs.empty()) {
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr; // what the job holds goes before the next one starts
            lock.lock();
        }
        running = false;
        idle.notify_all();
    }
};

SerialLane::SerialLane(QThreadPool *pool) : m_pool(pool), m_state(std::make_shared<State>()) {}

SerialLane::~SerialLane()
{
    finish();
}

void SerialLane::post(std::function<void()> job)
{
    if (!m_pool) {
        job();
        return;
    }
    std::lock_guard lock(m_state->mutex);
    m_state->jobs.push_back(std::move(job));
    if (m_state->running || m_state->taskQueued)
        return;
    m_state->taskQueued = true;
    m_pool->start([state = m_state] {
        std::unique_lock lock(state->mutex);
        state->taskQueued = false;
        if (!state->running)
            state->drain(lock);
    });
}

void SerialLane::finish()
{
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(lock, [this] { return !m_state->running; });
    if (!m_state->jobs.empty())
        m_state->drain(lock);
}

} // namespace vellomar::core
