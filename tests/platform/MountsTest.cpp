// Where a path's file system is mounted, and whether anything is mounted on a folder, read
// from the process's mount table: a drive's mount point with nothing on it is a plain folder.
#include "platform/FileOps.h"
#include "platform/Mounts.h"
#include "support/SecondFileSystem.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace platform = vellomar::platform;
using vellomar::testing::SecondFileSystem;
using vellomar::testing::SecondKind;

TEST(Mounts, AFolderIsAMountPointOnlyWhileSomethingIsMountedOnIt)
{
    EXPECT_TRUE(platform::isMountedOn(QStringLiteral("/")));
    QTemporaryDir dir;
    // A name the mount table writes escaped.
    const QString drive = platform::resolvedPath(dir.filePath(QStringLiteral("USB Drive")));
    ASSERT_TRUE(QDir().mkpath(drive));
    const QString below = platform::mountPointOf(drive);
    EXPECT_FALSE(platform::isMountedOn(drive));
    EXPECT_NE(below, drive);
    EXPECT_TRUE(platform::isMountedOn(below));
    {
        const SecondFileSystem mounted(SecondKind::tmpfs, drive, dir.filePath(QStringLiteral("scratch")));
        if (!mounted.mounted()) {
            std::cout << "SKIPPED OUT LOUD: no tmpfs here: " << mounted.whyNot().toStdString() << std::endl;
        } else {
            EXPECT_TRUE(platform::isMountedOn(drive));
            EXPECT_EQ(platform::mountPointOf(drive + QStringLiteral("/Filed/clip.mov")), drive)
                << "a path that does not exist yet lies on the drive it would be made on";
        }
    }
    EXPECT_FALSE(platform::isMountedOn(drive));
    EXPECT_EQ(platform::mountPointOf(drive + QStringLiteral("/Filed")), below);
}

// The seam lets a plain folder stand for a drive's mount point, mounted or not.
TEST(Mounts, TheSeamAnswersForTheFoldersItKnows)
{
    QTemporaryDir dir;
    const QString drive = platform::resolvedPath(dir.filePath(QStringLiteral("Drive")));
    ASSERT_TRUE(QDir().mkpath(drive));
    bool mounted = true;
    const platform::ScopedMountHandler seam([&](const QString &folder) -> std::optional<bool> {
        return folder == drive ? std::optional<bool>(mounted) : std::nullopt;
    });
    EXPECT_EQ(platform::mountPointOf(drive + QStringLiteral("/a/b")), drive);
    EXPECT_TRUE(platform::isMountedOn(drive));
    mounted = false;
    EXPECT_FALSE(platform::isMountedOn(drive));
    EXPECT_NE(platform::mountPointOf(drive + QStringLiteral("/a/b")), drive);
}
