#pragma once

#include "utilities/UtilityModels.h"

#include <optional>

// Storage Pulse's figures: total, free and available space of the volume that holds the real
// home folder. Synchronous, never fails; safe on any thread.
namespace vellomar::utilities {

// What the file system reports for a path (statvfs).
struct FileSystemCapacity {
    std::optional<int64_t> sizeBytes;
    std::optional<int64_t> freeBytes;
};

// What the volume reports of its own accord. Linux keeps no "important" or "opportunistic"
// available capacity, so those two are always absent here and fall back to the free space.
struct VolumeCapacity {
    std::optional<int64_t> totalBytes;
    std::optional<int64_t> importantAvailableBytes;
    std::optional<int64_t> opportunisticAvailableBytes;
};

// Total from the volume, else the file system size, else 0; free from the file system, else 0;
// each available figure from the volume, else the free space.
[[nodiscard]] StorageSnapshot storageSnapshot(const FileSystemCapacity &fileSystem, const VolumeCapacity &volume);

// The snapshot of the real home folder's volume (the fixture home's in automated runs).
[[nodiscard]] StorageSnapshot readStorageSnapshot();

} // namespace vellomar::utilities
