#pragma once

#include <QMutex>
#include <QString>

namespace vellomar::core {

// The state of a running scan as the user interface shows it.
struct ScanProgress {
    enum class Phase { idle, enumerating, hashing, analyzing, autoCleaning, finished, cancelled, failed };

    Phase phase = Phase::idle;
    int filesDiscovered = 0;
    int filesHashed = 0;
    int filesToHash = 0;
    QString currentPath; // last path component of the file most recently handled

    // The one-line status of the scan banner ("Fingerprinting 5/40", …).
    [[nodiscard]] QString statusText() const;

    friend bool operator==(const ScanProgress &, const ScanProgress &) = default;
};

[[nodiscard]] QString rawValue(ScanProgress::Phase phase);

// A cancel request shared by the user interface and a worker. Each access takes the lock
// for that one read or write; nothing resets it but an explicit set(false).
class CancelFlag final {
public:
    CancelFlag() = default;
    Q_DISABLE_COPY_MOVE(CancelFlag)

    [[nodiscard]] bool value() const
    {
        QMutexLocker lock(&m_lock);
        return m_value;
    }
    void set(bool value)
    {
        QMutexLocker lock(&m_lock);
        m_value = value;
    }

private:
    mutable QMutex m_lock;
    bool m_value = false;
};

} // namespace vellomar::core
