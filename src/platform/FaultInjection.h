#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace vellomar::platform {

// File-system operations that tests can make fail. CI runs as root, so file modes cannot
// produce permission or I/O errors; every file effect in the platform layer asks here first.
enum class FileOperation {
    Open,
    Read,
    Write,
    Sync,
    Rename,
    Remove,
    Copy,
    MakeDirectory,
    SetAttributes,
    Lease,
};

// Returns the errno an operation on `path` must fail with, or 0 to let it run.
using FaultHandler = std::function<int(FileOperation operation, const QString &path)>;

[[nodiscard]] int injectedFailure(FileOperation operation, const QString &path);

// Installs a handler for the rest of the process (or until cleared). Thread-safe.
void setFaultHandler(FaultHandler handler);
void clearFaultHandler();

// Installs a handler for a scope, for tests.
class ScopedFaultHandler {
public:
    explicit ScopedFaultHandler(FaultHandler handler) { setFaultHandler(std::move(handler)); }
    ~ScopedFaultHandler() { clearFaultHandler(); }
    ScopedFaultHandler(const ScopedFaultHandler &) = delete;
    ScopedFaultHandler &operator=(const ScopedFaultHandler &) = delete;
};

// The device number the platform reports for a file system, which tests change to make a
// drive seem to come back on another device (or another drive get a number that was in use)
// while its files stay as they are. Every identity read asks here. Thread-safe.
using DeviceNumberHandler = std::function<uint64_t(uint64_t device)>;

[[nodiscard]] uint64_t reportedDeviceNumber(uint64_t device);

class ScopedDeviceNumberHandler {
public:
    explicit ScopedDeviceNumberHandler(DeviceNumberHandler handler);
    ~ScopedDeviceNumberHandler();
    ScopedDeviceNumberHandler(const ScopedDeviceNumberHandler &) = delete;
    ScopedDeviceNumberHandler &operator=(const ScopedDeviceNumberHandler &) = delete;
};

// The inode numbers the platform reports, which tests change to make a file system number its
// inodes as FAT and exFAT do (as it reads them in, so anew at every mount): the handler gets a
// file's device (as reported) and inode numbers and gives the number to report, or none to
// leave that file system as it is. A file system it renumbers also reports that it keeps no
// inode numbers (keepsInodeNumbers). Every identity read asks here. Thread-safe.
using InodeNumberHandler = std::function<std::optional<uint64_t>(uint64_t device, uint64_t inode)>;

[[nodiscard]] std::optional<uint64_t> renumberedInode(uint64_t device, uint64_t inode);

class ScopedInodeNumberHandler {
public:
    explicit ScopedInodeNumberHandler(InodeNumberHandler handler);
    ~ScopedInodeNumberHandler();
    ScopedInodeNumberHandler(const ScopedInodeNumberHandler &) = delete;
    ScopedInodeNumberHandler &operator=(const ScopedInodeNumberHandler &) = delete;
};

// The ways to rename without replacing a file that a file system may refuse: exfat-fuse
// refuses the RENAME_NOREPLACE flag (EINVAL) and hard links (EPERM). The handler gets the way
// and the path of the file being renamed and gives the errno that file system would answer,
// or 0 to try it; tests answer for one drive's paths as such a file system does. Thread-safe.
enum class NoReplaceWay {
    renameFlag,
    hardLink,
};
using NoReplaceHandler = std::function<int(NoReplaceWay way, const QString &path)>;

[[nodiscard]] int refusedNoReplaceWay(NoReplaceWay way, const QString &path);

class ScopedNoReplaceHandler {
public:
    explicit ScopedNoReplaceHandler(NoReplaceHandler handler);
    ~ScopedNoReplaceHandler();
    ScopedNoReplaceHandler(const ScopedNoReplaceHandler &) = delete;
    ScopedNoReplaceHandler &operator=(const ScopedNoReplaceHandler &) = delete;
};

// The finest file times a copy's destination keeps, in nanoseconds: a copy made while this is
// above 1 stores its times cut to it, as a file system with coarse times does (ext4 with
// 128-byte inodes keeps whole seconds, FAT 2 s). 0 (the default) keeps them whole. Lets every
// test run the case whether or not it can mount such a file system. Thread-safe.
[[nodiscard]] int64_t injectedTimeResolution();
void setInjectedTimeResolution(int64_t nanoseconds);

class ScopedTimeResolution {
public:
    explicit ScopedTimeResolution(int64_t nanoseconds) { setInjectedTimeResolution(nanoseconds); }
    ~ScopedTimeResolution() { setInjectedTimeResolution(0); }
    ScopedTimeResolution(const ScopedTimeResolution &) = delete;
    ScopedTimeResolution &operator=(const ScopedTimeResolution &) = delete;
};

} // namespace vellomar::platform
