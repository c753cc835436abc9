/*
 * Checks how storageSnapshot merges file system and volume figures when some are absent, then that
 * a real reading is consistent.
 */
#include "utilities/StorageSnapshotReader.h"

#include <gtest/gtest.h>

using namespace vellomar::utilities;

TEST(StorageSnapshot, AbsentFiguresFallBack)
{
    // In the second case the volume's total, 2000, wins over 1000, while free space stays the file
    // system's 300. Missing available figures take the free space, or 0 without one.
    const struct {
        FileSystemCapacity fileSystem;
        VolumeCapacity volume;
        StorageSnapshot expected;
    } cases[] = {
        {{1000, 300}, {}, {1000, 300, 300, 300}},
        {{1000, 300}, {2000, 250, 260}, {2000, 300, 250, 260}},
        {{std::nullopt, 300}, {}, {0, 300, 300, 300}},
        {{1000, std::nullopt}, {}, {1000, 0, 0, 0}},
        {{}, {std::nullopt, 40, std::nullopt}, {0, 0, 40, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.totalBytes);
        EXPECT_EQ(storageSnapshot(c.fileSystem, c.volume), c.expected);
    }
}

TEST(StorageSnapshot, HomeVolumeHasSpace)
{
    const StorageSnapshot snapshot = readStorageSnapshot();
    EXPECT_GT(snapshot.totalBytes, 0);
    EXPECT_LE(snapshot.freeBytes, snapshot.totalBytes);
    EXPECT_EQ(snapshot.importantAvailableBytes, snapshot.freeBytes);
    EXPECT_EQ(snapshot.opportunisticAvailableBytes, snapshot.freeBytes);
}
