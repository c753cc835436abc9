/*
 * Checks how a still photo is paired with its movie, using real files in a temporary directory and
 * hand-built quarantine records. The tests go from pure path rules to lookups on disk, then to a
 * search that also weighs identifiers. Within a test, files are added one at a time and the same
 * call is repeated, so the order of the steps shows which match takes priority.
 */
#include "core/scan/MotionCompanion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vellomar::core;

namespace {

// The ASSERT needs a void function and leaves only this helper on failure, so the calling test
// carries on. The file is flushed and closed when it goes out of scope, before the caller looks at
// it.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie");
}

QuarantineRecord record(const QString &fileName, const QString &originalPath, const QString &quarantinePath)
{
    QuarantineRecord made;
    made.fileName = fileName;
    made.originalPath = originalPath;
    made.quarantinePath = quarantinePath;
    return made;
}

} // namespace

TEST(MotionCompanion, CandidatesInProbeOrder)
{
    EXPECT_EQ(MotionCompanion::candidateURLs(QStringLiteral("/a/IMG_1.HEIC"), std::nullopt),
              (QStringList{QStringLiteral("/a/IMG_1.HEIC.qt"), QStringLiteral("/a/IMG_1.mov"),
                           QStringLiteral("/a/IMG_1.MOV"), QStringLiteral("/a/IMG_1.mp4")}));
    // mid(4) skips the first four entries, so only the tail built from the original path is
    // compared, repeated entry included.
    EXPECT_EQ(MotionCompanion::candidateURLs(QStringLiteral("/q/x.HEIC"), QStringLiteral("/o/IMG_1.HEIC")).mid(4),
              (QStringList{QStringLiteral("/o/IMG_1.HEIC.qt"), QStringLiteral("/o/IMG_1.HEIC.qt"),
                           QStringLiteral("/o/IMG_1.mov"), QStringLiteral("/o/IMG_1.MOV")}));
}

TEST(MotionCompanion, SidecarNames)
{
    // The suffix matches in any case, but a still extension must precede it: .mov.qt and a bare
    // .qt are both refused.
    EXPECT_TRUE(MotionCompanion::isSidecarName(QStringLiteral("/a/photo.JPG.QT")));
    EXPECT_FALSE(MotionCompanion::isSidecarName(QStringLiteral("/a/photo.mov.qt")));
    EXPECT_FALSE(MotionCompanion::isSidecarName(QStringLiteral("/a/photo.qt")));
}

TEST(MotionCompanion, LocateByNameOnDiskThenInTheQuarantine)
{
    QTemporaryDir dir;
    const QString still = dir.filePath(QStringLiteral("IMG_1.HEIC"));
    touch(still);
    EXPECT_FALSE(MotionCompanion::locate(still, std::nullopt, {}));

    // A same-named movie counts without any identifier check.
    touch(dir.filePath(QStringLiteral("IMG_1.MOV")));
    EXPECT_EQ(MotionCompanion::locate(still, std::nullopt, {}), dir.filePath(QStringLiteral("IMG_1.MOV")));
    // The sidecar comes first.
    touch(dir.filePath(QStringLiteral("IMG_1.HEIC.qt")));
    EXPECT_EQ(MotionCompanion::locate(still, std::nullopt, {}), dir.filePath(QStringLiteral("IMG_1.HEIC.qt")));

    // A quarantined still whose movie was quarantined too.
    const QString quarantined = dir.filePath(QStringLiteral("Q/ABCD-IMG_2.HEIC"));
    // The first record is a decoy. The second matches IMG_2.HEIC by base name despite its lower
    // case, and the result is its quarantine path, /q/2.
    const QList<QuarantineRecord> records{
        record(QStringLiteral("other.mov"), QStringLiteral("/u/other.mov"), QStringLiteral("/q/1")),
        record(QStringLiteral("img_2.mov"), QStringLiteral("/u/img_2.mov"), QStringLiteral("/q/2")),
    };
    EXPECT_EQ(MotionCompanion::locate(dir.filePath(QStringLiteral("Q/IMG_2.HEIC")), QStringLiteral("/u/IMG_2.HEIC"), records),
              QStringLiteral("/q/2"));
    // The file name gives no hint here, so the match must come from the original path:
    // /u/IMG_3.HEIC plus .qt equals /U/IMG_3.HEIC.QT when case is ignored.
    const QList<QuarantineRecord> byOriginal{
        record(QStringLiteral("renamed"), QStringLiteral("/U/IMG_3.HEIC.QT"), QStringLiteral("/q/3"))};
    EXPECT_EQ(MotionCompanion::locate(quarantined, QStringLiteral("/u/IMG_3.HEIC"), byOriginal), QStringLiteral("/q/3"));
    EXPECT_FALSE(MotionCompanion::locate(quarantined, QStringLiteral("/u/IMG_4.HEIC"), byOriginal));
}

TEST(MotionCompanion, FindTakesTheSidecarWithoutIdentifiersAndNeedsThemOtherwise)
{
    QTemporaryDir dir;
    const QString still = dir.filePath(QStringLiteral("IMG_1.HEIC"));
    touch(still);
    touch(dir.filePath(QStringLiteral("IMG_1.MOV")));
    // No maker-note identifier: a same-named movie is not proven to belong.
    EXPECT_FALSE(MotionCompanion::find(still));

    touch(dir.filePath(QStringLiteral("IMG_1.HEIC.qt")));
    const auto found = MotionCompanion::find(still);
    // Stops the test before an empty result is dereferenced below.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, dir.filePath(QStringLiteral("IMG_1.HEIC.qt")));
    EXPECT_FALSE(found->confirmedByIdentifier);
    // Not a readable movie: no audio, no duration.
    EXPECT_FALSE(found->hasAudio);
    EXPECT_FALSE(found->seconds);
}

TEST(MotionCompanion, FileByteSize)
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("a")));
    // The text written by touch is 11 bytes long, so changing it there breaks this number.
    EXPECT_EQ(fileByteSize(dir.filePath(QStringLiteral("a"))), 11);
    EXPECT_FALSE(fileByteSize(dir.filePath(QStringLiteral("b"))));
}
