#include "core/scan/EarlyHashing.h"

#include <cerrno>

namespace vellomar::core {
namespace {

// Files per run: enough that waking a thread costs little beside the reads, few enough that
// the listing's own work, ahead of the runs in the pool's queue, never waits long.
constexpr size_t kFilesPerRun = 32;
// Below the listing's helpers and look-ups, which share the pool.
constexpr int kRunPriority = -1;

} // namespace

EarlyHashing::EarlyHashing(QThreadPool &pool) : m_pool(pool)
{
    m_waiting.reserve(kFilesPerRun);
}

EarlyHashing::~EarlyHashing()
{
    m_shared->stop = true;
}

void EarlyHashing::hash(size_t position, QString path, const ListedFile &file)
{
    m_waiting.push_back({position, std::move(path), file});
    if (m_waiting.size() == kFilesPerRun)
        startRun();
}

void EarlyHashing::startRun()
{
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->running;
    }
    m_pool.start(
        [shared = m_shared, requests = std::move(m_waiting)] {
            std::vector<Answer> answers;
            answers.reserve(requests.size());
            for (const Request &request : requests) {
                if (shared->stop.load(std::memory_order_relaxed))
                    break;
                ListedFile file = request.file;
                file.stop = &shared->stop;
                auto hash = sha256File(request.path, kHashChunkSize, file);
                // A read the stop cut short says nothing of the file.
                if (!hash && hash.error().code == ECANCELED)
                    break;
                answers.push_back({request.position, hash ? std::optional<QString>(std::move(hash).value()) : std::nullopt});
            }
            std::lock_guard lock(shared->mutex);
            shared->answers.insert(shared->answers.end(), std::make_move_iterator(answers.begin()),
                                   std::make_move_iterator(answers.end()));
            if (--shared->running == 0)
                shared->idle.notify_all();
        },
        kRunPriority);
    m_waiting = {};
    m_waiting.reserve(kFilesPerRun);
}

std::vector<EarlyHashing::Answer> EarlyHashing::finish()
{
    if (!m_waiting.empty())
        startRun();
    std::unique_lock lock(m_shared->mutex);
    m_shared->idle.wait(lock, [this] { return m_shared->running == 0; });
    return std::exchange(m_shared->answers, {});
}

} // namespace vellomar::core
