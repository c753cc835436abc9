/*
 * Records each file operation reported to the fault handler and decides whether it fails. The
 * constructor installs a handler that passes operations to decide(), which returns 0 to let one
 * run or the errno to fail it with. Tests set the choices and read the log from their own thread,
 * so both sides take `m_mutex`. A separate shared owner, with its own mutex, covers the end of the
 * plan's life.
 */
#include "support/FaultPlan.h"

#include <cerrno>

namespace vellomar::platform {

FaultPlan::FaultPlan()
{
    m_owner->plan = this;
    // The lambda holds the shared owner and not `this`, so the mutex it locks outlives the plan.
    setFaultHandler([owner = m_owner](FileOperation operation, const QString &path) {
        // A worker may have taken the handler just before the plan went: then it lets the
        // operation run rather than ask a plan that is gone.
        QMutexLocker lock(&owner->mutex);
        return owner->plan ? owner->plan->decide(operation, path) : 0;
    });
}

FaultPlan::~FaultPlan()
{
    {
        // Waits for a decide() already under way, since the handler holds this mutex throughout
        // the call.
        QMutexLocker lock(&m_owner->mutex);
        m_owner->plan = nullptr;
    }
    clearFaultHandler();
}

void FaultPlan::failNth(int n, int errnoValue)
{
    QMutexLocker lock(&m_mutex);
    // Counted from the start of the log, not from this call: with five operations logged, a value
    // of 3 never matches until reset() empties the log.
    m_failNth = n;
    m_failNthErrno = errnoValue;
}

void FaultPlan::failOperation(FileOperation operation, const QString &pathPart, int errnoValue, int occurrence,
                              int times)
{
    QMutexLocker lock(&m_mutex);
    // A rule's `seen` starts at 0, so it counts matches only from here on.
    m_rules.append(Rule{operation, pathPart, errnoValue, occurrence, times});
}

void FaultPlan::simulateCrossDevice(bool enabled)
{
    QMutexLocker lock(&m_mutex);
    m_crossDevice = enabled;
}

void FaultPlan::reset()
{
    QMutexLocker lock(&m_mutex);
    m_crossDevice = false;
    m_log.clear();
    m_rules.clear();
    m_failNth = 0;
    m_failNthErrno = 0;
    m_failures = 0;
}

int FaultPlan::operationCount() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_log.size());
}

QList<std::pair<FileOperation, QString>> FaultPlan::log() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

int FaultPlan::failuresInjected() const
{
    QMutexLocker lock(&m_mutex);
    return m_failures;
}

int FaultPlan::decide(FileOperation operation, const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_log.append({operation, path});
    int result = 0;
    // The operation is already in the log, so its size is this operation's 1-based number.
    if (m_failNth > 0 && m_log.size() == m_failNth)
        result = m_failNthErrno;
    for (Rule &rule : m_rules) {
        if (rule.operation != operation || (!rule.pathPart.isEmpty() && !path.contains(rule.pathPart)))
            continue;
        // Matches are counted even when the operation already fails for another reason, which
        // keeps `occurrence` independent of other choices.
        ++rule.seen;
        // With occurrence 2 and times 1, the first match passes, the second fails and the third
        // passes. The first choice to fail an operation wins, and later rules do not use up one of
        // their `times`.
        if (rule.seen >= rule.occurrence && (rule.times < 0 || rule.failed < rule.times) && result == 0) {
            ++rule.failed;
            result = rule.errnoValue;
        }
    }
    if (result) {
        ++m_failures;
        return result;
    }
    if (m_crossDevice && operation == FileOperation::Rename && !path.contains(QStringLiteral(".vellomar-")))
        return EXDEV;
    return 0;
}

QString toString(FileOperation operation)
{
    switch (operation) {
    case FileOperation::Open: return QStringLiteral("open");
    case FileOperation::Read: return QStringLiteral("read");
    case FileOperation::Write: return QStringLiteral("write");
    case FileOperation::Sync: return QStringLiteral("sync");
    case FileOperation::Rename: return QStringLiteral("rename");
    case FileOperation::Remove: return QStringLiteral("remove");
    case FileOperation::Copy: return QStringLiteral("copy");
    case FileOperation::MakeDirectory: return QStringLiteral("mkdir");
    case FileOperation::SetAttributes: return QStringLiteral("setattr");
    case FileOperation::Lease: return QStringLiteral("lease");
    }
    return QStringLiteral("?");
}

} // namespace vellomar::platform
