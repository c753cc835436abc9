/*
 * Holds the process-wide handlers that stand in for file-system failures and odd numbering, and
 * answers the platform's questions from them. Each handler has an atomic flag that lets a question
 * return at once when none is set. Otherwise the handler is copied under the one shared mutex and
 * called after it is released. Setters change handler and flag together under that mutex.
 */
#include "platform/FaultInjection.h"

#include <QMutex>

#include <atomic>

namespace vellomar::platform {
namespace {
QMutex s_mutex;
FaultHandler s_handler;
// Whether a handler is set, asked before the lock: every file a scan reads asks the seam
// several times, from many threads at once, and outside tests there never is a handler.
std::atomic<bool> s_installed{false};
DeviceNumberHandler s_deviceHandler;
std::atomic<bool> s_deviceInstalled{false};
InodeNumberHandler s_inodeHandler;
std::atomic<bool> s_inodeInstalled{false};
NoReplaceHandler s_noReplaceHandler;
std::atomic<bool> s_noReplaceInstalled{false};
// A plain number needs no mutex, and relaxed order is enough because no other data is published
// through it.
std::atomic<int64_t> s_timeResolution{0};
} // namespace

int64_t injectedTimeResolution() { return s_timeResolution.load(std::memory_order_relaxed); }

void setInjectedTimeResolution(int64_t nanoseconds) { s_timeResolution.store(nanoseconds, std::memory_order_relaxed); }

int injectedFailure(FileOperation operation, const QString &path)
{
    if (!s_installed.load(std::memory_order_acquire))
        return 0;
    FaultHandler handler;
    {
        QMutexLocker lock(&s_mutex);
        // The flag is only a shortcut: the handler may have been cleared between that test and
        // taking the lock, and calling an empty std::function would throw.
        if (!s_handler)
            return 0;
        // The copy keeps the callable alive if another thread clears it meanwhile. A call may thus
        // still be running after clearFaultHandler() returns, so what the handler captures must
        // outlive it.
        handler = s_handler;
    }
    // Called outside the lock so a handler may itself touch files or count calls.
    return handler(operation, path);
}

void setFaultHandler(FaultHandler handler)
{
    QMutexLocker lock(&s_mutex);
    s_handler = std::move(handler);
    // An empty handler leaves the flag false, so setting one amounts to clearing.
    s_installed.store(static_cast<bool>(s_handler), std::memory_order_release);
}

void clearFaultHandler()
{
    QMutexLocker lock(&s_mutex);
    s_handler = nullptr;
    s_installed.store(false, std::memory_order_release);
}

uint64_t reportedDeviceNumber(uint64_t device)
{
    // Without a handler the real number passes through unchanged.
    if (!s_deviceInstalled.load(std::memory_order_acquire))
        return device;
    DeviceNumberHandler handler;
    {
        QMutexLocker lock(&s_mutex);
        if (!s_deviceHandler)
            return device;
        handler = s_deviceHandler;
    }
    return handler(device);
}

ScopedDeviceNumberHandler::ScopedDeviceNumberHandler(DeviceNumberHandler handler)
{
    QMutexLocker lock(&s_mutex);
    s_deviceHandler = std::move(handler);
    s_deviceInstalled.store(static_cast<bool>(s_deviceHandler), std::memory_order_release);
}

ScopedDeviceNumberHandler::~ScopedDeviceNumberHandler()
{
    // Clears the slot instead of restoring an earlier handler, so these scopes must not be nested:
    // the inner one's end would leave the outer without its handler.
    QMutexLocker lock(&s_mutex);
    s_deviceHandler = nullptr;
    s_deviceInstalled.store(false, std::memory_order_release);
}

std::optional<uint64_t> renumberedInode(uint64_t device, uint64_t inode)
{
    // No value means "keep the real inode number", which differs from a handler giving 0 as the
    // number to report.
    if (!s_inodeInstalled.load(std::memory_order_acquire))
        return std::nullopt;
    InodeNumberHandler handler;
    {
        QMutexLocker lock(&s_mutex);
        if (!s_inodeHandler)
            return std::nullopt;
        handler = s_inodeHandler;
    }
    return handler(device, inode);
}

ScopedInodeNumberHandler::ScopedInodeNumberHandler(InodeNumberHandler handler)
{
    QMutexLocker lock(&s_mutex);
    s_inodeHandler = std::move(handler);
    s_inodeInstalled.store(static_cast<bool>(s_inodeHandler), std::memory_order_release);
}

ScopedInodeNumberHandler::~ScopedInodeNumberHandler()
{
    QMutexLocker lock(&s_mutex);
    s_inodeHandler = nullptr;
    s_inodeInstalled.store(false, std::memory_order_release);
}

int refusedNoReplaceWay(NoReplaceWay way, const QString &path)
{
    // Here 0 means the way is not refused, so the caller goes on to try the real rename or link.
    if (!s_noReplaceInstalled.load(std::memory_order_acquire))
        return 0;
    NoReplaceHandler handler;
    {
        QMutexLocker lock(&s_mutex);
        if (!s_noReplaceHandler)
            return 0;
        handler = s_noReplaceHandler;
    }
    return handler(way, path);
}

ScopedNoReplaceHandler::ScopedNoReplaceHandler(NoReplaceHandler handler)
{
    QMutexLocker lock(&s_mutex);
    s_noReplaceHandler = std::move(handler);
    s_noReplaceInstalled.store(static_cast<bool>(s_noReplaceHandler), std::memory_order_release);
}

ScopedNoReplaceHandler::~ScopedNoReplaceHandler()
{
    // Same rule as the other scopes: the slot ends up empty, whatever it held before.
    QMutexLocker lock(&s_mutex);
    s_noReplaceHandler = nullptr;
    s_noReplaceInstalled.store(false, std::memory_order_release);
}

} // namespace vellomar::platform
