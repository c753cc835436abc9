// A rules move to another drive copies the file under a hidden name, renames the copy in and
// then removes the file. A process killed in between left the hidden copy for ever, or a
// second copy that the next pass filed again ("talk 2.mp4"). The move is noted in the gate's
// journal before it starts, and the next start finishes or undoes it. The killed process is a
// child running this test binary; the second file system is a tmpfs.
#include "RulesControllerTestSupport.h"

#include "core/files/GateJournal.h"
#include "core/files/RemovalGate.h"
#include "filerules/FileRuleEngine.h"
#include "filerules/FileRulesApply.h"
#include "platform/FaultInjection.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "support/FullDisk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>

#include <csignal>

using namespace vellomar;
using namespace vellomar::filerules;
namespace rt = vellomar::filerules::testing;
using core::GateJournal;
using core::GateStep;
using vellomar::testing::SmallTmpfs;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
const char *const kReportVariable = "VELLOMAR_RULES_CHILD_REPORT";

QByteArray contentsOf(qint64 bytes)
{
    QByteArray data(int(bytes), '\0');
    for (qint64 at = 0; at < bytes; ++at)
        data[int(at)] = char('a' + (at * 7 + at / 4096) % 26);
    return data;
}

// The plan of one rule moving every ".mp4" file of `from` into `folder`.
QList<FileRulePlanItem> moveEveryVideo(const QString &from, const QString &folder)
{
    FileRule rule;
    rule.id = QUuid::createUuid();
    rule.name = QStringLiteral("Videos to the drive");
    rule.conditions = {FileRuleCondition::extensionIn({QStringLiteral("mp4")})};
    rule.action = FileRuleAction::moveToFolder(folder);
    PlanSettings settings;
    settings.now = QDateTime::currentDateTime();
    settings.walk.isGranted = [](const QString &) { return false; };
    settings.walk.freelyWalked = QStringList{from};
    settings.home = QFileInfo(from).path();
    return plan({WatchedFolder{QUuid::createUuid(), from, true, false, false}}, {rule}, settings);
}

QStringList hiddenIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".vellomar-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

QStringList visibleIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The steps of a move across file systems, each a moment to die at.
enum class KillAt { copying, removingSource, forgettingTheNote };

KillAt killAtFrom(const QByteArray &text)
{
    if (text == "removingSource")
        return KillAt::removingSource;
    if (text == "forgettingTheNote")
        return KillAt::forgettingTheNote;
    return KillAt::copying;
}

class InterruptedMoves : public rt::RulesStateTest {
protected:
    void SetUp() override
    {
        rt::RulesStateTest::SetUp();
        drive = root() + QStringLiteral("/Drive");
        disk = std::make_unique<SmallTmpfs>(drive, 64 * kMiB);
        if (!disk->mounted())
            GTEST_SKIP() << "SKIPPED OUT LOUD: no tmpfs can be mounted here, so there is no second file system";
        (void)GateJournal().clear();
    }
    void TearDown() override
    {
        disk.reset();
        rt::RulesStateTest::TearDown();
    }

    [[nodiscard]] static QList<GateStep> notes()
    {
        const auto steps = GateJournal().steps();
        return steps ? steps.value() : QList<GateStep>{};
    }

    QString drive;
    std::unique_ptr<SmallTmpfs> disk;
};

} // namespace

// Runs only as the child of the test below: moves one video to the drive and dies at the step
// chosen. Its journal is in its own support folder, whose path it reports first.
TEST(InterruptedMoveChild, MovesUntilKilled)
{
    const QString report = QString::fromLocal8Bit(qgetenv(kReportVariable));
    if (report.isEmpty())
        GTEST_SKIP() << "runs as the child of InterruptedMoves";
    const QString downloads = QString::fromLocal8Bit(qgetenv("VELLOMAR_RULES_CHILD_DOWNLOADS"));
    const QString drive = QString::fromLocal8Bit(qgetenv("VELLOMAR_RULES_CHILD_DRIVE"));
    const KillAt killAt = killAtFrom(qgetenv("VELLOMAR_RULES_CHILD_KILL_AT"));
    const QString source = downloads + QStringLiteral("/talk.mp4");
    rt::writeAll(report, QFile::encodeName(GateJournal().path()));

    const platform::ScopedFaultHandler dies([&](platform::FileOperation operation, const QString &path) {
        const bool now = (killAt == KillAt::removingSource && operation == platform::FileOperation::Remove && path == source)
            || (killAt == KillAt::forgettingTheNote && path.contains(QLatin1String(GateJournal::kFileName))
                && !QFile::exists(source));
        if (now)
            std::raise(SIGKILL);
        return 0;
    });
    // Asked before each chunk: once a first chunk is in the hidden copy, the copy is partial.
    const auto diesWhileCopying = [&] {
        if (killAt == KillAt::copying)
            for (const QString &name : hiddenIn(drive))
                if (QFileInfo(drive + QLatin1Char('/') + name).size() >= kMiB)
                    std::raise(SIGKILL);
        return false;
    };
    const core::RemovalGate gate;
    const auto items = moveEveryVideo(downloads, drive);
    ASSERT_EQ(items.size(), 1);
    const FileRuleApplyOutcome outcome = applyPlan(items, gate, {.stop = diesWhileCopying, .quietAcrossFileSystems = {}});
    ADD_FAILURE() << "the move ran to its end (moved " << outcome.moved.size() << ")";
}

TEST_F(InterruptedMoves, AKilledMoveIsFinishedOrUndoneAtTheNextStart)
{
    const QByteArray video = contentsOf(4 * kMiB);
    const struct {
        const char *killAt;
        QStringList sourceFolderAfterTheKill;
        QStringList driveAfterTheKill;
        int hiddenOnTheDriveAfterTheKill;
        QStringList sourceFolderAtTheNextStart;
    } cases[] = {
        {"copying", {QStringLiteral("talk.mp4")}, {}, 1, {QStringLiteral("talk.mp4")}},
        {"removingSource", {QStringLiteral("talk.mp4")}, {QStringLiteral("talk.mp4")}, 0, {}},
        {"forgettingTheNote", {}, {QStringLiteral("talk.mp4")}, 0, {}},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.killAt);
        QDir(drive).removeRecursively();
        QDir().mkpath(drive);
        const QString source = paths.downloads + QStringLiteral("/talk.mp4");
        rt::writeAll(source, video);
        const QString report = root() + QStringLiteral("/journal-path");

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kReportVariable), report);
        environment.insert(QStringLiteral("VELLOMAR_RULES_CHILD_DOWNLOADS"), paths.downloads);
        environment.insert(QStringLiteral("VELLOMAR_RULES_CHILD_DRIVE"), drive);
        environment.insert(QStringLiteral("VELLOMAR_RULES_CHILD_KILL_AT"), QString::fromLatin1(test.killAt));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=InterruptedMoveChild.*")});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

        EXPECT_EQ(visibleIn(paths.downloads), test.sourceFolderAfterTheKill);
        EXPECT_EQ(visibleIn(drive), test.driveAfterTheKill);
        EXPECT_EQ(hiddenIn(drive).size(), test.hiddenOnTheDriveAfterTheKill);

        // The next start reads the journal the killed process left.
        const QString childJournal = QString::fromLocal8Bit(rt::readAll(report));
        ASSERT_FALSE(childJournal.isEmpty());
        QFile::remove(GateJournal().path());
        QDir().mkpath(QFileInfo(GateJournal().path()).path());
        ASSERT_TRUE(QFile::copy(childJournal, GateJournal().path()));
        ASSERT_EQ(notes().size(), 1);
        EXPECT_EQ(notes().first().kind, GateStep::Kind::moveAcross);
        core::RemovalGate().recoverInterruptedSteps();

        EXPECT_EQ(visibleIn(paths.downloads), test.sourceFolderAtTheNextStart);
        EXPECT_EQ(hiddenIn(drive), QStringList{}) << "no hidden copy is left";
        EXPECT_TRUE(hiddenIn(paths.downloads).isEmpty());
        // Exactly one whole copy: where it was, or on the drive.
        const QString moved = drive + QStringLiteral("/talk.mp4");
        EXPECT_NE(QFile::exists(source), QFile::exists(moved));
        EXPECT_EQ(rt::readAll(QFile::exists(source) ? source : moved), video);
        EXPECT_TRUE(notes().isEmpty());
        // And the next pass files it once, or has nothing left to file.
        const core::RemovalGate gate;
        const auto again = applyPlan(moveEveryVideo(paths.downloads, drive), gate, {.stop = {}, .quietAcrossFileSystems = {}});
        EXPECT_TRUE(again.errors.isEmpty()) << again.errors.join('\n').toStdString();
        EXPECT_EQ(visibleIn(drive), QStringList{QStringLiteral("talk.mp4")});
        EXPECT_EQ(rt::readAll(moved), video);
        EXPECT_FALSE(QFile::exists(source));
        QFile::remove(childJournal);
    }
}

// The journal is read from disk, so a note is outside input: a note that names a user's own
// file (as its temporary copy, as its source or as its destination) leaves every file as it
// is, and is forgotten.
TEST_F(InterruptedMoves, APlantedNoteNamingAUsersFileLeavesItAlone)
{
    const QString photos = root() + QStringLiteral("/Photos");
    const QString mine = photos + QStringLiteral("/mine.jpg");
    const QString backup = drive + QStringLiteral("/mine.jpg");
    const QString hiddenName = QStringLiteral("/.vellomar-move-") + QUuid::createUuid().toString(QUuid::Id128);
    const auto identity = [](const QString &path) { return platform::fileIdentity(path).value_or(platform::FileIdentity{}); };
    struct Case {
        const char *what;
        // Sets the files up; returns the note.
        std::function<GateStep()> plant;
        QStringList kept;
    };
    const auto note = [&](const QString &original, const QString &aside, const QString &destination) {
        GateStep step;
        step.kind = GateStep::Kind::moveAcross;
        step.original = original;
        step.aside = aside;
        step.destination = destination;
        step.checked = identity(original);
        return step;
    };
    const QList<Case> cases{
        {"the user's visible file as the temporary copy",
         [&] {
             rt::writeAll(mine, "mine");
             return note(paths.downloads + QStringLiteral("/x.mp4"), mine, photos + QStringLiteral("/x.mp4"));
         },
         {mine}},
        {"a hidden file of that form in another folder than the destination's",
         [&] {
             rt::writeAll(photos + hiddenName, "hidden");
             rt::writeAll(mine, "mine");
             return note(mine, photos + hiddenName, drive + QStringLiteral("/mine.jpg"));
         },
         {photos + hiddenName, mine}},
        {"a link of that form leading to the user's file",
         [&] {
             rt::writeAll(mine, "mine");
             QFile::link(mine, drive + hiddenName);
             return note(paths.downloads + QStringLiteral("/x.mp4"), drive + hiddenName, drive + QStringLiteral("/x.mp4"));
         },
         {mine}},
        {"the user's file and another with other bytes as its copy",
         [&] {
             rt::writeAll(mine, "mine");
             rt::writeAll(backup, "MINE");
             return note(mine, drive + hiddenName, backup);
         },
         {mine, backup}},
        {"the user's file and an older backup of it as its copy",
         [&] {
             rt::writeAll(backup, "mine");
             rt::writeAll(mine, "mine");
             return note(mine, drive + hiddenName, backup);
         },
         {mine, backup}},
        {"the user's file and a link to it as its copy",
         [&] {
             rt::writeAll(mine, "mine");
             QFile::link(mine, backup);
             return note(mine, drive + hiddenName, backup);
         },
         {mine, backup}},
        {"the user's file changed since the note",
         [&] {
             rt::writeAll(mine, "mine");
             const GateStep step = note(mine, drive + hiddenName, backup);
             QFile::copy(mine, backup);
             rt::writeAll(mine, "mine, changed");
             return step;
         },
         {mine, backup}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(photos).removeRecursively();
        QDir(drive).removeRecursively();
        QDir().mkpath(photos);
        QDir().mkpath(drive);
        QHash<QString, QByteArray> before;
        const GateStep step = c.plant();
        for (const QString &path : c.kept)
            before.insert(path, rt::readAll(path));
        ASSERT_TRUE(GateJournal().note(step).ok());

        core::RemovalGate().recoverInterruptedSteps();

        for (const QString &path : c.kept) {
            EXPECT_TRUE(platform::entryExists(path)) << path.toStdString();
            EXPECT_EQ(rt::readAll(path), before.value(path)) << path.toStdString();
        }
        EXPECT_TRUE(notes().isEmpty());
    }
}

namespace {

const char *const kCopyReportVariable = "VELLOMAR_COPY_CHILD_REPORT";

// Where a copy that crosses file systems writes its hidden name: the drive itself for a Copy
// rule, the files/ folder of the drive's Trash for a move to it.
QString copyFolder(const QString &drive, const QByteArray &way)
{
    return way == "trash" ? drive + QStringLiteral("/Trash/files") : drive;
}

} // namespace

// Runs only as the child of the test below: copies one video to the drive (a Copy rule) or
// moves it to the drive's Trash, and dies once the hidden copy holds a first chunk.
TEST(InterruptedCopyChild, CopiesUntilKilled)
{
    const QString report = QString::fromLocal8Bit(qgetenv(kCopyReportVariable));
    if (report.isEmpty())
        GTEST_SKIP() << "runs as the child of InterruptedMoves";
    const QString source = QString::fromLocal8Bit(qgetenv("VELLOMAR_COPY_CHILD_SOURCE"));
    const QString drive = QString::fromLocal8Bit(qgetenv("VELLOMAR_COPY_CHILD_DRIVE"));
    const QByteArray way = qgetenv("VELLOMAR_COPY_CHILD_WAY");
    rt::writeAll(report, QFile::encodeName(GateJournal().path()));
    const QString folder = copyFolder(drive, way);
    const auto diesWhileCopying = [&] {
        for (const QString &name : hiddenIn(folder))
            if (QFileInfo(folder + QLatin1Char('/') + name).size() >= kMiB)
                std::raise(SIGKILL);
        return false;
    };
    const core::RemovalGate gate;
    const core::RemovalOutcome outcome = way == "trash"
        ? gate.moveToTrash({source, std::nullopt}, platform::Trash(drive + QStringLiteral("/Trash")), diesWhileCopying)
        : gate.copy({source, std::nullopt}, drive + QStringLiteral("/talk.mp4"), diesWhileCopying);
    ADD_FAILURE() << "the copy ran to its end: " << outcome.message().toStdString();
}

// A Copy rule, or a move to the Trash of another drive, killed while it copied left its hidden
// full-size copy for ever: only the gate's move was noted. Every copy is noted, and the next
// start removes what it left.
TEST_F(InterruptedMoves, AKilledCopyLeavesNoHiddenCopyAfterTheNextStart)
{
    const QByteArray video = contentsOf(4 * kMiB);
    for (const char *way : {"copy", "trash"}) {
        SCOPED_TRACE(way);
        QDir(drive).removeRecursively();
        QDir().mkpath(drive);
        const QString source = paths.downloads + QStringLiteral("/talk.mp4");
        rt::writeAll(source, video);
        const QString report = root() + QStringLiteral("/journal-path");

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kCopyReportVariable), report);
        environment.insert(QStringLiteral("VELLOMAR_COPY_CHILD_SOURCE"), source);
        environment.insert(QStringLiteral("VELLOMAR_COPY_CHILD_DRIVE"), drive);
        environment.insert(QStringLiteral("VELLOMAR_COPY_CHILD_WAY"), QString::fromLatin1(way));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=InterruptedCopyChild.*")});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        const QString folder = copyFolder(drive, way);
        ASSERT_EQ(hiddenIn(folder).size(), 1) << "the kill left a hidden copy";

        // The next start reads the journal the killed process left.
        const QString childJournal = QString::fromLocal8Bit(rt::readAll(report));
        ASSERT_FALSE(childJournal.isEmpty());
        QFile::remove(GateJournal().path());
        QDir().mkpath(QFileInfo(GateJournal().path()).path());
        if (QFile::exists(childJournal)) {
            ASSERT_TRUE(QFile::copy(childJournal, GateJournal().path()));
        }
        core::RemovalGate().recoverInterruptedSteps();

        EXPECT_EQ(hiddenIn(folder), QStringList{}) << "no hidden copy is left";
        EXPECT_EQ(rt::readAll(source), video);
        EXPECT_TRUE(notes().isEmpty());
        QFile::remove(childJournal);
    }
}
