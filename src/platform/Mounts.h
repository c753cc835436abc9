#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vellomar::platform {

// The folder the file system holding `path` is mounted on: the deepest folder of the path
// (links resolved; a part that does not exist yet is taken as the folder above it) that is a
// mount point now. "/" when no other is. Reads the process's mount table. Thread-safe.
[[nodiscard]] QString mountPointOf(const QString &path);

// Whether a file system is mounted on `folder` now. A drive unplugged leaves its mount point
// unmounted (or gone), whatever folder stands there; device numbers say nothing here, as a
// drive plugged in again may get another. Thread-safe.
[[nodiscard]] bool isMountedOn(const QString &folder);

// For tests: whether a file system is mounted on `folder` (standardized), as the handler
// answers it, or none to read the mount table. Lets a plain folder stand for a drive's mount
// point, mounted or not, where the test cannot mount one. Every question above asks here.
using MountHandler = std::function<std::optional<bool>(const QString &folder)>;

class ScopedMountHandler {
public:
    explicit ScopedMountHandler(MountHandler handler);
    ~ScopedMountHandler();
    ScopedMountHandler(const ScopedMountHandler &) = delete;
    ScopedMountHandler &operator=(const ScopedMountHandler &) = delete;
};

} // namespace vellomar::platform
