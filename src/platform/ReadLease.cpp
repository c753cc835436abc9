#include "platform/ReadLease.h"

#include "platform/FaultInjection.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::platform {
namespace {

// The signal a lease break is announced with: a real-time one, so it carries the descriptor
// (the default SIGIO would end the process, and says nothing of which file).
int breakSignal() { return SIGRTMIN + 5; }

// Leases held at once, each a slot the handler can find by descriptor without a lock.
constexpr size_t kSlots = 64;
// Each slot holds its descriptor plus one, so the zero it starts with means free.
std::array<std::atomic<int>, kSlots> s_fds{};
std::array<std::atomic<bool>, kSlots> s_broken{};

// Marks the lease broken and gives it up at once: a writer's open waits until the lease is
// gone, and the copy holding it may be in its attributes, its sync or its renames, asking
// nothing, for long. The lease's holder learns of the break from the mark (and the kernel) and
// refuses the move. Only async-signal-safe steps: it may run on any thread, at any moment.
// Should the descriptor's number have been reused by another lease in the instant since the
// slot was checked, that lease is given up too, and its holder reads it as broken.
void onBreak(int, siginfo_t *info, void *)
{
    const int saved = errno;
    for (size_t slot = 0; slot < kSlots; ++slot)
        if (s_fds[slot].load() == info->si_fd + 1) {
            s_broken[slot].store(true);
            ::fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
        }
    errno = saved;
}

void installHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = &onBreak;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(breakSignal(), &action, nullptr);
    });
}

int claimSlot(int fd)
{
    for (size_t slot = 0; slot < kSlots; ++slot) {
        int free = 0;
        if (s_fds[slot].compare_exchange_strong(free, fd + 1)) {
            s_broken[slot].store(false);
            return int(slot);
        }
    }
    return -1;
}

} // namespace

bool hasBeenQuietFor(const QString &path, std::chrono::milliseconds quiet)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // The change time moves with every write and cannot be set back, unlike the modification
    // time a downloader may set to the server's date.
    const qint64 changedMs = qint64(info.st_ctim.tv_sec) * 1000 + info.st_ctim.tv_nsec / 1000000;
    return QDateTime::currentMSecsSinceEpoch() - changedMs >= quiet.count();
}

namespace {

std::optional<uint64_t> mountOf(const QString &path)
{
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_STATX_SYNC_AS_STAT, STATX_MNT_ID, &info) != 0
        || !(info.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    return info.stx_mnt_id;
}

} // namespace

bool liesOnAnotherMount(const QString &path, const QString &folder)
{
    const std::optional<uint64_t> source = mountOf(path);
    if (!source)
        return false;
    QString existing = folder;
    std::optional<uint64_t> target = mountOf(existing);
    while (!target) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return false;
        existing = parent;
        target = mountOf(existing);
    }
    return *source != *target;
}

ReadLease ReadLease::take(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    return leaseOwnedDescriptor(fd, path);
}

ReadLease ReadLease::takeOn(int fd, const QString &path)
{
    // A duplicate shares the open file the lease is set on; closing it at release() leaves the
    // caller's descriptor open.
    return leaseOwnedDescriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0), path);
}

ReadLease ReadLease::leaseOwnedDescriptor(int ownedFd, const QString &path)
{
    ReadLease lease;
    lease.m_fd = ownedFd;
    if (const int fault = injectedFailure(FileOperation::Lease, path)) {
        lease.release();
        lease.m_state = fault == EAGAIN ? State::writerOpen : State::unavailable;
        return lease;
    }
    if (lease.m_fd < 0)
        return lease;
    installHandler();
    lease.m_slot = claimSlot(lease.m_fd);
    if (lease.m_slot < 0 || ::fcntl(lease.m_fd, F_SETSIG, breakSignal()) != 0) {
        lease.release();
        return lease;
    }
    if (::fcntl(lease.m_fd, F_SETLEASE, F_RDLCK) != 0) {
        const int error = errno;
        lease.release();
        lease.m_state = error == EAGAIN ? State::writerOpen : State::unavailable;
        return lease;
    }
    lease.m_state = State::held;
    return lease;
}

ReadLease::ReadLease(ReadLease &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_slot(std::exchange(other.m_slot, -1)), m_state(other.m_state)
{
}

ReadLease &ReadLease::operator=(ReadLease &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_slot = std::exchange(other.m_slot, -1);
        m_state = other.m_state;
    }
    return *this;
}

ReadLease::~ReadLease() { release(); }

bool ReadLease::broken() const
{
    if (m_slot >= 0 && s_broken[size_t(m_slot)].load())
        return true;
    // The signal may reach this process a moment after the writer's open began waiting; the
    // kernel itself answers at once: a lease being broken, or given up by the handler, reads
    // as none. The writer is let go here as well, should the signal be slow.
    if (m_state != State::held || m_fd < 0 || ::fcntl(m_fd, F_GETLEASE) != F_UNLCK)
        return false;
    ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
    return true;
}

void ReadLease::release()
{
    if (m_fd >= 0 && m_state == State::held)
        ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
    // The slot is freed before the descriptor is closed, so a number reused at once by
    // another open is never taken for this lease.
    if (m_slot >= 0)
        s_fds[size_t(m_slot)].store(0);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_slot = -1;
}

} // namespace vellomar::platform
