// A rules move to another drive copies the file and then removes it: a download still being
// written lost everything written after the copy. Real writer processes, a real second file
// system (a tmpfs, where this process may mount one), and quitting in the middle of a pass.
#include "RulesControllerTestSupport.h"

#include "core/files/RemovalGate.h"
#include "filerules/FileRuleEngine.h"
#include "filerules/FileRulesApply.h"
#include "filerules/FileRulesRunner.h"
#include "filerules/HeldBackFiles.h"
#include "filerules/RulePass.h"
#include "filerules/RulePassSinks.h"
#include "platform/FileIdentity.h"
#include "platform/ReadLease.h"
#include "support/FullDisk.h"
#include "support/HeldFileOperation.h"
#include "support/SecondFileSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <future>
#include <iostream>

using namespace vellomar;
using namespace vellomar::filerules;
namespace rt = vellomar::filerules::testing;
using vellomar::testing::HeldFileOperation;
using vellomar::testing::SecondFileSystem;
using vellomar::testing::SecondKind;
using vellomar::testing::SmallTmpfs;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

QByteArray repeated(char letter, qint64 bytes)
{
    QByteArray line("x\n");
    line[0] = letter;
    return line.repeated(int(bytes / 2));
}

// A writer of `path` run by the shell; the script reads a line from its input wherever it
// pauses, so the test decides how long each pause lasts.
class Writer {
public:
    Writer(const QString &script, const QString &path)
    {
        m_process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("writer"), path});
        EXPECT_TRUE(m_process.waitForStarted());
    }
    ~Writer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }
    void goOn() { m_process.write("\n"); m_process.waitForBytesWritten(); }
    bool finish() { m_process.closeWriteChannel(); return m_process.waitForFinished(60000) && m_process.exitCode() == 0; }

private:
    QProcess m_process;
};

// Opens once, writes 1 MiB of "A", pauses, writes 1 MiB of "B", closes: wget, curl -O, scp.
const QString kOpenPauseWrite = QStringLiteral("exec 3>\"$1\"; yes A | head -c 1048576 >&3; read go; "
                                               "yes B | head -c 1048576 >&3; exec 3>&-");
// Writes, closes, pauses, opens again to append: a resumed download, rsync --inplace runs.
const QString kCloseAndReopen = QStringLiteral("yes A | head -c 1048576 >\"$1\"; read go; "
                                               "yes B | head -c 1048576 >>\"$1\"");

qint64 sizeOf(const QString &path) { return QFileInfo(path).size(); }

class MovesAcrossFileSystems : public rt::RulesStateTest {
protected:
    void SetUp() override
    {
        rt::RulesStateTest::SetUp();
        drive = root() + QStringLiteral("/Drive");
        disk = std::make_unique<SmallTmpfs>(drive, 512 * kMiB);
        if (!disk->mounted())
            GTEST_SKIP() << "SKIPPED OUT LOUD: no tmpfs can be mounted here, so there is no second file system";
    }
    void TearDown() override
    {
        disk.reset();
        rt::RulesStateTest::TearDown();
    }

    // The plan of one rule moving (or copying) every ".bin" file of Downloads into `folder`.
    QList<FileRulePlanItem> planInto(const QString &folder, bool copy = false) const
    {
        FileRule rule;
        rule.id = QUuid::createUuid();
        rule.name = QStringLiteral("To the drive");
        rule.conditions = {FileRuleCondition::extensionIn({QStringLiteral("bin")})};
        rule.action = copy ? FileRuleAction::copyToFolder(folder) : FileRuleAction::moveToFolder(folder);
        PlanSettings settings;
        settings.now = QDateTime::currentDateTime();
        settings.walk.isGranted = [](const QString &) { return false; };
        settings.walk.freelyWalked = QStringList{paths.downloads};
        settings.home = root();
        return plan({WatchedFolder{QUuid::createUuid(), paths.downloads, true, false, false}}, {rule}, settings);
    }

    // Watch passes as the application runs them: a file settles over two passes, then moves.
    FileRuleApplyOutcome watchPass(const QString &folder, std::chrono::milliseconds quiet = std::chrono::milliseconds(0),
                                   bool copy = false)
    {
        return applyPlan(held.itemsToApply(planInto(folder, copy), true), gate, {.stop = {}, .quietAcrossFileSystems = quiet});
    }

    QString drive;
    std::unique_ptr<SmallTmpfs> disk;
    HeldBackFiles held;
    const core::RemovalGate gate;
};

// A downloader that pauses with the file open, longer than a pass: the pass took the first
// half, removed the file, and the writer wrote the rest into the removed file. On the same
// file system the move is a rename, which the writer follows.
TEST_F(MovesAcrossFileSystems, AWriterPausingLongerThanAPassNeverLosesAByte)
{
    for (const bool acrossDrives : {true, false}) {
        const QString target = acrossDrives ? drive + QStringLiteral("/In") : root() + QStringLiteral("/Filed");
        const QString download = paths.downloads + QStringLiteral("/movie.bin");
        const std::string label = acrossDrives ? "to another file system" : "on one file system";
        Writer writer(kOpenPauseWrite, download);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sizeOf(download) == kMiB; }, 20000)) << label;
        for (int pass = 0; pass < 3; ++pass)
            (void)watchPass(target);
        if (acrossDrives) {
            EXPECT_TRUE(QFile::exists(download)) << "held while the writer has it open";
        }
        writer.goOn();
        ASSERT_TRUE(writer.finish()) << label;
        for (int pass = 0; pass < 3 && QFile::exists(download); ++pass)
            (void)watchPass(target);
        EXPECT_FALSE(QFile::exists(download)) << label;
        EXPECT_EQ(rt::readAll(target + QStringLiteral("/movie.bin")), repeated('A', kMiB) + repeated('B', kMiB)) << label;
        QDir(target).removeRecursively();
    }
}

// The same downloader, filed through a bind mount of this very file system (one device
// number, yet the rename fails with EXDEV and the move copies), or by a Copy rule (a copy on
// any file system): the first half was filed and the rest lost, or backed up under the real
// name while the whole download later arrived as "movie 2.bin".
TEST_F(MovesAcrossFileSystems, AWriterPausingIsHeldForABindMountAndACopy)
{
    const QString bound = root() + QStringLiteral("/Bound");
    const SecondFileSystem bind(SecondKind::bindMount, bound, root() + QStringLiteral("/scratch"));
    if (!bind.mounted())
        GTEST_SKIP() << "SKIPPED OUT LOUD: no bind mount can be made here: " << bind.whyNot().toStdString();
    for (const bool copy : {false, true}) {
        const std::string label = copy ? "a Copy rule" : "a move through a bind mount";
        const QString target = copy ? root() + QStringLiteral("/Backup") : bound + QStringLiteral("/In");
        const QString download = paths.downloads + QStringLiteral("/movie.bin");
        Writer writer(kOpenPauseWrite, download);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sizeOf(download) == kMiB; }, 20000)) << label;
        for (int pass = 0; pass < 3; ++pass) {
            const FileRuleApplyOutcome outcome = watchPass(target, std::chrono::milliseconds(0), copy);
            EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.join('\n').toStdString();
        }
        EXPECT_TRUE(QFile::exists(download)) << label << ": held while the writer has it open";
        EXPECT_FALSE(QFile::exists(target + QStringLiteral("/movie.bin"))) << label << ": nothing filed half";
        writer.goOn();
        ASSERT_TRUE(writer.finish()) << label;
        for (int pass = 0; pass < 3; ++pass)
            (void)watchPass(target, std::chrono::milliseconds(0), copy);
        EXPECT_EQ(rt::readAll(target + QStringLiteral("/movie.bin")), repeated('A', kMiB) + repeated('B', kMiB)) << label;
        EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("movie.bin")}) << label;
        QFile::remove(download);
        QDir(target).removeRecursively();
    }
}

// The rules' Quarantine action moves into the Quarantine folder: on another drive that is a
// copy, so it waits for the quiet time like the rules' own moves.
TEST_F(MovesAcrossFileSystems, AQuarantineActionToAnotherDriveWaitsForTheQuietTime)
{
    FileRule rule;
    rule.id = QUuid::createUuid();
    rule.name = QStringLiteral("Old downloads away");
    rule.conditions = {FileRuleCondition::extensionIn({QStringLiteral("bin")})};
    rule.action = FileRuleAction::quarantine();
    PlanSettings settings;
    settings.now = QDateTime::currentDateTime();
    settings.walk.isGranted = [](const QString &) { return false; };
    settings.walk.freelyWalked = QStringList{paths.downloads};
    settings.home = root();
    rt::writeAll(paths.downloads + QStringLiteral("/fresh.bin"), "fresh");
    const auto items = plan({WatchedFolder{QUuid::createUuid(), paths.downloads, true, false, false}}, {rule}, settings);
    ASSERT_EQ(items.size(), 1);
    const auto hour = std::chrono::hours(1);
    const auto toTheDrive = applyPlan(items, gate, {.stop = {}, .quietAcrossFileSystems = hour, .quarantineFolder = drive});
    EXPECT_TRUE(toTheDrive.toQuarantine.isEmpty());
    EXPECT_EQ(toTheDrive.skipped, 1);
    const QString sameDrive = root() + QStringLiteral("/Quarantine");
    QDir().mkpath(sameDrive);
    EXPECT_EQ(applyPlan(items, gate, {.stop = {}, .quietAcrossFileSystems = hour, .quarantineFolder = sameDrive}).toQuarantine.size(), 1);
}

// A downloader that closes the file and opens it again later holds no open file while it
// pauses; only the time since the last change tells it is not done.
TEST_F(MovesAcrossFileSystems, AWriterThatClosesAndReopensIsSeenByTheQuietTime)
{
    const auto quiet = std::chrono::milliseconds(4000);
    const QString download = paths.downloads + QStringLiteral("/movie.bin");
    const QString target = drive + QStringLiteral("/In");
    Writer writer(kCloseAndReopen, download);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sizeOf(download) == kMiB; }, 20000));
    QTest::qWait(100); // the shell's redirection closes right after the last byte
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_TRUE(watchPass(target, quiet).moved.isEmpty()) << "pass " << pass + 1;
    writer.goOn();
    ASSERT_TRUE(writer.finish());
    ASSERT_TRUE(QTest::qWaitFor([&] { return platform::hasBeenQuietFor(download, quiet); }, 20000));
    for (int pass = 0; pass < 3 && QFile::exists(download); ++pass)
        (void)watchPass(target, quiet);
    EXPECT_EQ(rt::readAll(target + QStringLiteral("/movie.bin")), repeated('A', kMiB) + repeated('B', kMiB));
    // The default waits a minute.
    rt::writeAll(paths.downloads + QStringLiteral("/fresh.bin"), "fresh");
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_TRUE(applyPlan(held.itemsToApply(planInto(target), true), gate).moved.isEmpty());
}

// A writer that opens the file while it is being copied breaks the lease: its open goes on at
// once (the lease is given up where the break is noticed), the copy is dropped at its next
// chunk, and the file stays whole where it is with what the writer added.
TEST_F(MovesAcrossFileSystems, AWriterOpeningDuringTheCopyStopsTheMove)
{
    const QString download = paths.downloads + QStringLiteral("/disk.bin");
    rt::writeAll(download, repeated('A', 64 * kMiB));
    const auto items = planInto(drive);
    ASSERT_EQ(items.size(), 1);
    HeldFileOperation hold([](platform::FileOperation operation, const QString &path) {
        return operation == platform::FileOperation::Write && path.contains(QStringLiteral(".vellomar-move-"));
    });
    auto applying = std::async(std::launch::async, [&] { return applyPlan(items, gate, {.stop = {}, .quietAcrossFileSystems = {}}); });
    ASSERT_TRUE(hold.waitUntilHeld());
    Writer writer(QStringLiteral("printf B >>\"$1\""), download);
    // The copy is held meanwhile: the writer is not.
    ASSERT_TRUE(writer.finish()) << "the writer's open goes on";
    hold.release();
    const FileRuleApplyOutcome outcome = applying.get();
    EXPECT_TRUE(outcome.moved.isEmpty());
    EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.join('\n').toStdString();
    EXPECT_EQ(outcome.skipped, 1) << "to be filed once it is quiet";
    EXPECT_EQ(rt::readAll(download), repeated('A', 64 * kMiB) + "B");
    EXPECT_TRUE(QDir(drive).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no copy, whole or partial";
}

// A writer opening the file after the copy, right before the removal (here as the removal is
// asked of the fault seam), wrote to the file already removed. The lease is asked once more
// right before the removal: the copy goes, the file stays whole where it is with what the
// writer added, and is left to be filed once written.
TEST_F(MovesAcrossFileSystems, AWriterOpeningAtTheRemovalKeepsTheFileWhole)
{
    const QString download = paths.downloads + QStringLiteral("/late.bin");
    rt::writeAll(download, repeated('A', kMiB));
    const auto items = planInto(drive);
    ASSERT_EQ(items.size(), 1);
    std::unique_ptr<Writer> writer;
    platform::ScopedFaultHandler fault([&](platform::FileOperation operation, const QString &path) {
        if (operation == platform::FileOperation::Remove && path == download && !writer) {
            writer = std::make_unique<Writer>(QStringLiteral("printf B >>\"$1\""), download);
            EXPECT_TRUE(writer->finish()) << "the writer's open goes on";
        }
        return 0;
    });
    const FileRuleApplyOutcome outcome = applyPlan(items, gate, {.stop = {}, .quietAcrossFileSystems = {}});
    ASSERT_TRUE(writer);
    EXPECT_TRUE(outcome.moved.isEmpty());
    EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.join('\n').toStdString();
    EXPECT_EQ(outcome.skipped, 1) << "to be filed once it is quiet";
    EXPECT_EQ(rt::readAll(download), repeated('A', kMiB) + "B");
    EXPECT_TRUE(QDir(drive).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no copy, whole or partial";
}

// Where the kernel gives no lease (not the file's owner, a network file system, leases
// switched off: as root it always gives one, so the seam stands in), the quiet time alone
// decides; a lease refused because a writer has the file open holds the move.
TEST_F(MovesAcrossFileSystems, WithoutALeaseTheQuietTimeAloneDecides)
{
    struct Case {
        int refusal;
        bool moves;
    };
    for (const Case &c : QList<Case>{{0, true}, {EAGAIN, false}, {EACCES, true}, {EINVAL, true}, {ENOLCK, true}}) {
        const QString download = paths.downloads + QStringLiteral("/quiet.bin");
        rt::writeAll(download, "quiet");
        QDir(drive).removeRecursively();
        QStringList asked;
        platform::ScopedFaultHandler fault([&](platform::FileOperation operation, const QString &path) {
            if (operation != platform::FileOperation::Lease)
                return 0;
            asked.append(path);
            return c.refusal;
        });
        const auto outcome = applyPlan(planInto(drive), gate, {.stop = {}, .quietAcrossFileSystems = {}});
        EXPECT_EQ(outcome.moved.size(), c.moves ? 1 : 0) << "refusal " << c.refusal;
        EXPECT_EQ(asked, QStringList{download}) << "asked when applied";
        EXPECT_TRUE(outcome.errors.isEmpty());
        QFile::remove(download);
    }
    // Not yet quiet: no lease is asked for at all.
    const QString fresh = paths.downloads + QStringLiteral("/fresh.bin");
    rt::writeAll(fresh, "fresh");
    int asked = 0;
    platform::ScopedFaultHandler fault([&](platform::FileOperation operation, const QString &) {
        asked += operation == platform::FileOperation::Lease;
        return 0;
    });
    EXPECT_EQ(applyPlan(planInto(drive), gate, {.stop = {}, .quietAcrossFileSystems = std::chrono::hours(1)}).skipped, 1);
    EXPECT_EQ(asked, 0);
}

// Quitting waited for the whole pass: eight large files to a slow drive held the quit for
// minutes. Stopping now ends the copy under way at its next chunk and starts no other.
TEST_F(MovesAcrossFileSystems, QuittingInTheMiddleOfAPassWaitsForOneChunkAtMost)
{
    constexpr int kFiles = 8;
    QStringList sources;
    for (int index = 0; index < kFiles; ++index) {
        sources.append(paths.downloads + QStringLiteral("/part-%1.bin").arg(index));
        rt::writeAll(sources.last(), repeated(char('a' + index), 48 * kMiB));
    }
    const auto items = planInto(drive);
    ASSERT_EQ(items.size(), kFiles);
    FileRulesRunner runner;
    runner.run(
        &runner, [&items, this, stop = runner.stopTest()] { return applyPlan(items, gate, {.stop = stop, .quietAcrossFileSystems = {}}); },
        [](const FileRuleApplyOutcome &) {});
    // 20 ms into the pass: a copy is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QDir(drive).entryList(QDir::Files | QDir::Hidden).isEmpty(); }, 20000));
    QTest::qWait(20);
    QElapsedTimer quitting;
    quitting.start();
    runner.stop();
    const qint64 waited = quitting.elapsed();
    std::cout << "[ figures ] quitting waited " << waited << " ms\n";
    // A generous bound: one chunk of 1 MiB to a tmpfs takes about a millisecond.
    EXPECT_LT(waited, 1000);
    int moved = 0;
    for (int index = 0; index < kFiles; ++index) {
        const QByteArray whole = repeated(char('a' + index), 48 * kMiB);
        const QString target = drive + QStringLiteral("/part-%1.bin").arg(index);
        if (QFile::exists(sources[index])) {
            EXPECT_EQ(rt::readAll(sources[index]), whole) << "source " << index << " whole";
            EXPECT_FALSE(QFile::exists(target));
        } else {
            EXPECT_EQ(rt::readAll(target), whole) << "file " << index << " moved whole";
            ++moved;
        }
    }
    EXPECT_LT(moved, kFiles) << "the pass was not waited for";
    EXPECT_EQ(QDir(drive).entryList({QStringLiteral(".vellomar-move-*")}, QDir::Files | QDir::Hidden), QStringList{});
}

// "Run now" listed a download it then did not move, because a move to another drive waits for
// the file's quiet time, and answered "Nothing to file.". It says how many files wait.
TEST_F(MovesAcrossFileSystems, RunNowSaysHowManyFilesAreStillBeingWritten)
{
    // Into a Quarantine folder on the drive, whose copy meets a writer in every file it is handed.
    struct NoSinks final : QuarantineSink, ReviewSink {
        QString folder;
        Taken quarantine(const QList<FileRulePlanItem> &items, const platform::StopTest &) override
        {
            return {.moved = {}, .stillBeingWritten = int(items.size())};
        }
        QString destinationFolder() const override { return folder; }
        bool sendToReview(const FileRulePlanItem &) override { return false; }
    } sinks;
    sinks.folder = drive + QStringLiteral("/Quarantine");
    const auto ruleFor = [](const QString &extension, const QString &folder) {
        FileRule rule;
        rule.id = QUuid::createUuid();
        rule.name = extension;
        rule.conditions = {FileRuleCondition::extensionIn({extension})};
        rule.action = FileRuleAction::moveToFolder(folder);
        return rule;
    };
    RulePass::Request runNow;
    runNow.folders = {WatchedFolder{QUuid::createUuid(), paths.downloads, true, false, false}};
    runNow.rules = {ruleFor(QStringLiteral("bin"), drive), ruleFor(QStringLiteral("txt"), root() + QStringLiteral("/Filed"))};
    runNow.settings.now = QDateTime::currentDateTime();
    runNow.settings.walk.isGranted = [](const QString &) { return false; };
    runNow.settings.walk.freelyWalked = QStringList{paths.downloads};
    runNow.settings.home = root();
    runNow.at = QDateTime::currentDateTime();
    runNow.home = root();
    const auto notice = [&] { return RulePass(runNow, held, gate, sinks, sinks).run().notice.value_or(QString()).toStdString(); };

    rt::writeAll(paths.downloads + QStringLiteral("/one.bin"), "just downloaded");
    EXPECT_EQ(notice(), "Nothing to file yet: 1 file is still being written.");
    rt::writeAll(paths.downloads + QStringLiteral("/two.bin"), "just downloaded");
    EXPECT_EQ(notice(), "Nothing to file yet: 2 files are still being written.");
    rt::writeAll(paths.downloads + QStringLiteral("/notes.txt"), "filed on this drive at once");
    EXPECT_EQ(notice(), "moved 1 · 2 still being written.");
    EXPECT_TRUE(QFile::exists(root() + QStringLiteral("/Filed/notes.txt")));
    QFile::remove(paths.downloads + QStringLiteral("/two.bin"));
    rt::writeAll(paths.downloads + QStringLiteral("/more.txt"), "filed on this drive at once");
    EXPECT_EQ(notice(), "moved 1 · 1 still being written.");
    QFile::remove(paths.downloads + QStringLiteral("/one.bin"));
    EXPECT_EQ(notice(), "Nothing to file.");

    // A Quarantine action waits for the quiet time as a move does, on its way to the drive's
    // Quarantine folder; and one that the store's copy finds still being written stays too.
    FileRule quarantineOld;
    quarantineOld.id = QUuid::createUuid();
    quarantineOld.name = QStringLiteral("Old logs");
    quarantineOld.conditions = {FileRuleCondition::extensionIn({QStringLiteral("log")})};
    quarantineOld.action = FileRuleAction::quarantine();
    runNow.rules.append(quarantineOld);
    rt::writeAll(paths.downloads + QStringLiteral("/app.log"), "still being written");
    EXPECT_EQ(notice(), "Nothing to file yet: 1 file is still being written.");
    sinks.folder.clear();
    EXPECT_EQ(notice(), "Nothing to file yet: 1 file is still being written.");
}

} // namespace
