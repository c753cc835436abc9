#pragma once

#include "platform/FileIdentity.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// Guards for moving a file to another file system while something may still be writing it.
// Such a move copies the file and then removes it: bytes a writer adds after the copy go into
// the removed file and are lost. A downloader that writes under the final name and pauses
// looks settled to any look at its size and times, so two guards stand before such a move:
// - a quiet time: the file has not changed (its change time, which nobody can set back) for a
//   while; this alone sees a writer that closes and reopens the file;
// - a kernel read lease (fcntl F_SETLEASE, F_RDLCK): refused while any process has the file
//   open for writing, and broken the moment one opens it; the signal's handler then gives the
//   lease up at once, so the writer never waits, and marks it broken, which the copy asks
//   between chunks and before the source goes.
// Thread-safe; a lease belongs to the thread that took it, which also releases it.
namespace vellomar::platform {

// Whether the file at `path` has not changed for `quiet` by now: false while it is younger,
// and false when it cannot be read.
[[nodiscard]] bool hasBeenQuietFor(const QString &path, std::chrono::milliseconds quiet);

// Whether `path` and the folder `folder` (or its nearest existing ancestor, when it is not
// made yet) lie on different mounts (statx's mount id), so a move between them copies: a
// rename between two mounts fails with EXDEV even when both are one file system (a bind
// mount), which a device number cannot tell. For a caller that must know before it moves;
// the move itself learns it from the rename. False when either cannot be looked at.
[[nodiscard]] bool liesOnAnotherMount(const QString &path, const QString &folder);

class ReadLease final {
public:
    enum class State {
        held,       // the lease is ours until release()
        writerOpen, // refused: a process has the file open for writing (EAGAIN)
        unavailable // no lease to be had (not the owner, a network file system, leases off…)
    };

    // Opens the file read-only and asks the kernel for a read lease on it. Asks the fault
    // seam Lease(path) first: an injected EAGAIN reads as a writer, any other as no lease.
    [[nodiscard]] static ReadLease take(const QString &path);
    // The same on a file already open for reading (`path` for the fault seam): the lease is on
    // that very open file, so what it guards is what is read through `fd`. `fd` stays the
    // caller's; the lease keeps a duplicate of its own.
    [[nodiscard]] static ReadLease takeOn(int fd, const QString &path);
    // No lease (unavailable), never broken.
    ReadLease() = default;
    ReadLease(ReadLease &&other) noexcept;
    ReadLease &operator=(ReadLease &&other) noexcept;
    ReadLease(const ReadLease &) = delete;
    ReadLease &operator=(const ReadLease &) = delete;
    ~ReadLease();

    [[nodiscard]] State state() const { return m_state; }
    // Whether a process opened the file for writing (or truncated it) since the lease was
    // taken; its open goes on as soon as the break is noticed, which gives the lease up. Asks
    // the kernel, so it is true from the moment the writer's open begins.
    [[nodiscard]] bool broken() const;
    // Gives the lease up and closes the file, so a writer held up by a break goes on.
    void release();

private:
    // Sets the lease on `ownedFd`, which the lease then owns: the one step both ways of taking
    // one end in. A fault injected for `path` stands in for the kernel's answer.
    [[nodiscard]] static ReadLease leaseOwnedDescriptor(int ownedFd, const QString &path);

    int m_fd = -1;
    int m_slot = -1;
    State m_state = State::unavailable;
};

} // namespace vellomar::platform
