// The smaller version is written to a scratch file system that is just too small for it (a
// small tmpfs over the scratch folder, or a file-size limit): the row fails with the disk's
// own reason and the original stays, never replaced by a file cut short.
#include "CompressTestSupport.h"

#include "compress/NewFileWriter.h"
#include "compress/PhotoEncoder.h"
#include "platform/AppPaths.h"
#include "support/FaultPlan.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace vellomar::compress;
using namespace vellomar::compress::testing;
using vellomar::platform::FaultPlan;
using vellomar::platform::FileOperation;
namespace fixtures = vellomar::media::testing;

namespace {

enum class FullDisk { tmpfs, fileSizeLimit };

class Tmpfs {
public:
    Tmpfs(const QString &folder, qint64 bytes) : m_folder(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~Tmpfs()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    Q_DISABLE_COPY_MOVE(Tmpfs)
    [[nodiscard]] bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// With SIGXFSZ ignored, so a write past the limit fails with EFBIG instead of ending us.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    Q_DISABLE_COPY_MOVE(FileSizeLimit)

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

class ScratchFullDiskTest : public ::testing::TestWithParam<FullDisk> {};

} // namespace

TEST_P(ScratchFullDiskTest, TheRowFailsWithTheDisksReasonAndTheOriginalStays)
{
    auto folder = makeFolder();
    const QString original = folder->filePath(QStringLiteral("panorama.png"));
    ASSERT_TRUE(fixtures::writeImage(original, fixtures::detailedImage(1600, 1000), "png"));
    const QByteArray originalBytes = readAll(original);
    CompressionSettings settings = settingsWith(CompressionOriginalPolicy::deletePermanently);

    // How large the smaller version is, written where there is room.
    const QString trial = folder->filePath(QStringLiteral("trial.jpeg"));
    ASSERT_EQ(encodePhoto(original, trial, PhotoTreatment::compress, settings), std::nullopt);
    const qint64 needed = QFileInfo(trial).size();
    ASSERT_TRUE(QFile::remove(trial));
    ASSERT_GT(needed, 64 * 1024);
    // Just too small: room for all but its last 16 KiB.
    const qint64 room = (needed - 16 * 1024) / 4096 * 4096;

    CompressionController controller(settings);
    controller.add({original});
    int expectedCode = 0;
    if (GetParam() == FullDisk::tmpfs) {
        const Tmpfs scratch(vellomar::platform::privateTempDirectory(), room);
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
    EXPECT_EQ(entriesOf(folder->path()), QStringList{QStringLiteral("panorama.png")});
}

INSTANTIATE_TEST_SUITE_P(RealFailures, ScratchFullDiskTest,
                         ::testing::Values(FullDisk::tmpfs, FullDisk::fileSizeLimit),
                         [](const auto &info) { return info.param == FullDisk::tmpfs ? "FullTmpfs" : "FileSizeLimit"; });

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
