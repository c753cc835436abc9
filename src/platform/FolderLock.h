#pragma once

#include <QString>

namespace vellomar::platform {

// An exclusive advisory lock (flock) on a folder for the life of the object, shared with every
// other process and thread that locks the same folder this way: the Quarantine takes it around
// each read-modify-write of its manifest, so two processes on one support folder cannot write
// over each other's changes. Blocks until the lock is free. A folder that cannot be opened
// (not created yet) is not locked: there is no manifest in it to protect.
class FolderLock final {
public:
    explicit FolderLock(const QString &folderPath);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_fd = -1;
};

} // namespace vellomar::platform
