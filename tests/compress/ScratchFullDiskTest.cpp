// The smaller version is written to a scratch file system that is just too small for it (a
// small tmpfs over the scratch folder, or a file-size limit): the row fails with the disk's
// own reason and the original stays, never replaced by a file cut short.
#include "CompressTestSupport.h"

#include "compress/NewFileWriter.h"
#include "compress/PhotoEncoder.h"
#include "compress/VideoExporter.h"
#include "platform/AppPaths.h"
#include "support/FaultPlan.h"
#include "support/FullDisk.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace vellomar::compress;
using namespace vellomar::compress::testing;
using vellomar::core::MediaKind;
using vellomar::platform::FaultPlan;
using vellomar::platform::FileOperation;
namespace fixtures = vellomar::media::testing;

namespace {

using vellomar::testing::FileSizeLimit;
using vellomar::testing::FullDisk;
using vellomar::testing::SmallTmpfs;

struct Case {
    FullDisk disk;
    MediaKind kind;
};

void PrintTo(const Case &test, std::ostream *os)
{
    *os << (test.disk == FullDisk::tmpfs ? "full tmpfs, " : "file-size limit, ")
        << (test.kind == MediaKind::photo ? "photo" : "video");
}

class ScratchFullDiskTest : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(ScratchFullDiskTest, TheRowFailsWithTheDisksReasonAndTheOriginalStays)
{
    const Case test = GetParam();
    auto folder = makeFolder();
    CompressionSettings settings = settingsWith(CompressionOriginalPolicy::deletePermanently);
    settings.videoPreset = VideoCompressionPreset::p480;
    QString original;
    qint64 needed = 0;
    // How large the smaller version is, written where there is room.
    if (test.kind == MediaKind::photo) {
        original = folder->filePath(QStringLiteral("panorama.png"));
        ASSERT_TRUE(fixtures::writeImage(original, fixtures::detailedImage(1600, 1000), "png"));
        const QString trial = folder->filePath(QStringLiteral("trial.jpeg"));
        ASSERT_EQ(encodePhoto(original, trial, PhotoTreatment::compress, settings), std::nullopt);
        needed = QFileInfo(trial).size();
        ASSERT_TRUE(QFile::remove(trial));
    } else {
        original = folder->filePath(QStringLiteral("waves.mov"));
        fixtures::MovieSpec spec;
        spec.width = 1920;
        spec.height = 1080;
        spec.frames = 40;
        spec.withAudio = true;
        ASSERT_EQ(fixtures::writeMovie(original, spec), QString());
        const QString trial = folder->filePath(QStringLiteral("trial.mov"));
        const std::atomic<bool> cancel = false;
        ASSERT_EQ(exportVideo(original, trial, settings.videoPreset, cancel, {}), std::nullopt);
        needed = QFileInfo(trial).size();
        ASSERT_TRUE(QFile::remove(trial));
    }
    const QByteArray originalBytes = readAll(original);
    // Just too small: room for all but its last 16 KiB (all but half of a small file), in
    // whole pages.
    const qint64 room = std::max<qint64>(4096, (needed - std::min<qint64>(16 * 1024, needed / 2)) / 4096 * 4096);
    ASSERT_LT(room, needed);

    CompressionController controller(settings);
    controller.add({original});
    int expectedCode = 0;
    if (test.disk == FullDisk::tmpfs) {
        const SmallTmpfs scratch(vellomar::platform::privateTempDirectory(), room);
        if (!scratch.mounted())
            GTEST_SKIP() << "this process may not mount a tmpfs; the file-size limit case covers the fault";
        ASSERT_TRUE(runToEnd(controller));
        expectedCode = ENOSPC;
    } else {
        const FileSizeLimit limit(static_cast<rlim_t>(room));
        ASSERT_TRUE(runToEnd(controller));
        expectedCode = EFBIG;
    }

    const CompressionOutcome row = controller.outcomes().first();
    EXPECT_EQ(row.status.kind, CompressionStatus::Kind::failed) << row.statusText().toStdString();
    EXPECT_TRUE(row.statusText().contains(QString::fromLocal8Bit(std::strerror(expectedCode))))
        << row.statusText().toStdString();
    EXPECT_EQ(readAll(original), originalBytes);
    EXPECT_EQ(entriesOf(folder->path()), QStringList{QFileInfo(original).fileName()});
}

INSTANTIATE_TEST_SUITE_P(RealFailures, ScratchFullDiskTest,
                         ::testing::Values(Case{FullDisk::tmpfs, MediaKind::photo},
                                           Case{FullDisk::fileSizeLimit, MediaKind::photo},
                                           Case{FullDisk::tmpfs, MediaKind::video},
                                           Case{FullDisk::fileSizeLimit, MediaKind::video}),
                         [](const auto &info) {
                             return std::string(info.param.disk == FullDisk::tmpfs ? "FullTmpfs" : "FileSizeLimit")
                                 + (info.param.kind == MediaKind::photo ? "Photo" : "Video");
                         });

// Each step of writing a new file can fail: the step's own errno comes back and nothing is
// left at the path.
TEST(NewFileWriter, AFailureAtEachStepKeepsItsErrnoAndLeavesNothing)
{
    auto folder = makeFolder();
    const QByteArray bytes(200 * 1024, 'x');
    const struct {
        FileOperation step;
        int code;
    } cases[] = {{FileOperation::Open, EACCES}, {FileOperation::Write, EIO}, {FileOperation::Sync, EDQUOT}};
    for (const auto &test : cases) {
        SCOPED_TRACE(vellomar::platform::toString(test.step).toStdString());
        const QString path = folder->filePath(QStringLiteral("new.jpeg"));
        FaultPlan faults;
        faults.failOperation(test.step, path, test.code);
        const vellomar::platform::Status written = writeNewFile(path, bytes);
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().code, test.code);
        EXPECT_FALSE(QFile::exists(path));
    }
    // A name that is taken is never written over.
    const QString taken = fixtures::writeBytes(folder->filePath(QStringLiteral("taken.jpeg")), "mine");
    const vellomar::platform::Status refused = writeNewFile(taken, bytes);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, EEXIST);
    EXPECT_EQ(readAll(taken), QByteArray("mine"));
    EXPECT_TRUE(writeNewFile(folder->filePath(QStringLiteral("fine.jpeg")), bytes).ok());
    EXPECT_EQ(readAll(folder->filePath(QStringLiteral("fine.jpeg"))), bytes);
}
