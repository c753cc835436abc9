/*
 * Asks Qt for the size and free space of the volume holding the real home folder, then fills a
 * snapshot through a separate step that depends only on its arguments.
 */
#include "utilities/StorageSnapshotReader.h"

#include "core/files/FolderChoosers.h"

#include <QStorageInfo>

namespace vellomar::utilities {

StorageSnapshot storageSnapshot(const FileSystemCapacity &fileSystem, const VolumeCapacity &volume)
{
    StorageSnapshot snapshot;
    snapshot.totalBytes = volume.totalBytes.value_or(fileSystem.sizeBytes.value_or(0));
    snapshot.freeBytes = fileSystem.freeBytes.value_or(0);
    // The fallback reads the field set just above, so that line must come first.
    snapshot.importantAvailableBytes = volume.importantAvailableBytes.value_or(snapshot.freeBytes);
    snapshot.opportunisticAvailableBytes = volume.opportunisticAvailableBytes.value_or(snapshot.freeBytes);
    return snapshot;
}

StorageSnapshot readStorageSnapshot()
{
    const QStorageInfo info(core::realHomeDirectoryPath());
    FileSystemCapacity fileSystem;
    // An invalid volume leaves both optionals empty, so all four figures end as 0.
    if (info.isValid()) {
        fileSystem.sizeBytes = info.bytesTotal();
        // The space this user can still write, without the blocks reserved for root.
        fileSystem.freeBytes = info.bytesAvailable();
    }
    return storageSnapshot(fileSystem, {});
}

} // namespace vellomar::utilities
