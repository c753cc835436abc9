#pragma once

#include "platform/FaultInjection.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <cerrno>
#include <memory>
#include <utility>

namespace vellomar::platform {

// A test aid over the fault seam: records every file operation that asks it and fails the
// ones chosen. Installs itself as the process's fault handler for its lifetime, so only one
// may exist at a time. Thread-safe: workers may ask while the test thread reads the log.
class FaultPlan final {
public:
    FaultPlan();
    ~FaultPlan();
    Q_DISABLE_COPY_MOVE(FaultPlan)

    // Fails the n-th operation asked (1-based, counting every operation) with `errnoValue`.
    void failNth(int n, int errnoValue = EIO);
    // Fails every operation of that kind whose path contains `pathPart` (empty = any path),
    // starting at its `occurrence`-th match (1-based); `times` matches fail (-1 = all).
    void failOperation(FileOperation operation, const QString &pathPart, int errnoValue,
                       int occurrence = 1, int times = -1);
    // Makes every move behave as one across file systems: a rename of anything but one of our
    // own temporary files (".vellomar-…") fails with EXDEV (not counted as an injected failure).
    void simulateCrossDevice(bool enabled);
    // Forgets the choices and the log.
    void reset();

    [[nodiscard]] int operationCount() const;
    [[nodiscard]] QList<std::pair<FileOperation, QString>> log() const;
    // How many operations were failed so far.
    [[nodiscard]] int failuresInjected() const;

private:
    struct Rule {
        FileOperation operation;
        QString pathPart;
        int errnoValue;
        int occurrence;
        int times;
        int seen = 0;
        int failed = 0;
    };
    int decide(FileOperation operation, const QString &path);

    // Shared with the handler, which a worker may still call after the plan is gone.
    struct Owner {
        QMutex mutex;
        FaultPlan *plan = nullptr;
    };
    std::shared_ptr<Owner> m_owner = std::make_shared<Owner>();

    mutable QMutex m_mutex;
    QList<std::pair<FileOperation, QString>> m_log;
    int m_failNth = 0;
    int m_failNthErrno = 0;
    QList<Rule> m_rules;
    int m_failures = 0;
    bool m_crossDevice = false;
};

[[nodiscard]] QString toString(FileOperation operation);

} // namespace vellomar::platform
