#pragma once

#include "core/Fingerprints.h"

#include <QString>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vellomar::core {

// Content hashes made while a scan is still listing. With nothing cached, every file that
// shares its size with another is hashed anyway, and the listing leaves most of the scan's
// threads idle: such files can be read as soon as the second file of their size is met. Files
// are handed over one by one and read in runs on the scan's pool, below the listing's own work
// there; the answers wait, by position, for the scan to merge them as its hashing pass would.
//
// Destroying it stops the runs in flight at their next file; they hold only shared state, so
// nothing waits for them.
class EarlyHashing final {
public:
    struct Answer {
        size_t position = 0;
        std::optional<QString> hash; // none when the file could not be read as listed
    };

    explicit EarlyHashing(QThreadPool &pool);
    ~EarlyHashing();
    EarlyHashing(const EarlyHashing &) = delete;
    EarlyHashing &operator=(const EarlyHashing &) = delete;

    // Hashes the listed file at `path`, the item at `position`.
    void hash(size_t position, QString path, const ListedFile &file);
    // Starts what waits for a full run, waits until every run has ended and returns the answers
    // in no particular order. Hands over nothing more afterwards.
    [[nodiscard]] std::vector<Answer> finish();

private:
    struct Request {
        size_t position = 0;
        QString path;
        ListedFile file;
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
        std::vector<Answer> answers;
        std::atomic<bool> stop{false};
    };

    void startRun();

    QThreadPool &m_pool;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::vector<Request> m_waiting;
};

} // namespace vellomar::core
