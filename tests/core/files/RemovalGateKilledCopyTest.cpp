// A move to another drive, or to a Trash on one, is noted before it copies, and the next start
// finishes or undoes what a kill left. Three things went wrong there: a whole copy that had
// taken its name on a drive with whole-second times was judged by its times to the nanosecond,
// so the move was never finished (both copies stayed); a note whose drive was away at that
// start was forgotten, so its hidden partial copy stayed on the drive for good; and a move to
// the Trash killed while it copied left the record it had claimed, without its entry. Each is
// killed for real (a child running this binary), on a real second file system where one can
// be mounted here (skipped out loud where not), and through the fault seam everywhere.
#include "RemovalGateTestSupport.h"

#include "core/files/GateJournal.h"
#include "platform/FaultInjection.h"
#include "platform/FileEffects.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/Mounts.h"
#include "support/SecondFileSystem.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <optional>

using namespace vellomar;
using namespace vellomar::core;
using gate_test::GateWorld;
using quarantine_test::readFile;
using vellomar::testing::SecondFileSystem;
using vellomar::testing::SecondKind;

namespace {

constexpr qint64 kKilledCopyMiB = 1024 * 1024;
// An odd second with a fraction: cut to whole seconds or to 2 s, it is another time.
constexpr timespec kKilledCopyFineTime{1'700'000'001, 123'456'789};

// What the child does, and where it dies.
struct KilledRun {
    QString way;    // "move", or "trash" (a move to the Trash whose root is `target`)
    QString source;
    QString target; // where a move goes; a Trash's root
    QString killAt; // "copying": once the hidden copy holds a first MiB; "placed": once the copy
                    // took its name, before the source goes; "aside": once the source was renamed
                    // aside, before it goes
    bool crossing = false; // the seam makes every rename of the source cross file systems
    qint64 resolution = 0; // the seam cuts the copy's times to this (nanoseconds)
    QStringList mounts;    // plain folders the seam lets stand for mounted drives
};

const char *const kKilledCopyVariables[] = {
    "VELLOMAR_KILLED_COPY_REPORT",  "VELLOMAR_KILLED_COPY_WAY",      "VELLOMAR_KILLED_COPY_SOURCE",
    "VELLOMAR_KILLED_COPY_TARGET",  "VELLOMAR_KILLED_COPY_KILL_AT",  "VELLOMAR_KILLED_COPY_CROSSING",
    "VELLOMAR_KILLED_COPY_RESOLUTION", "VELLOMAR_KILLED_COPY_MOUNTS"};

QString killedCopyVariable(int index) { return QString::fromLocal8Bit(qgetenv(kKilledCopyVariables[index])); }

QByteArray killedCopyContents()
{
    QByteArray data(int(4 * kKilledCopyMiB), '\0');
    for (int at = 0; at < data.size(); ++at)
        data[at] = char('a' + (at * 7 + at / 4096) % 26);
    return data;
}

QStringList killedCopyHiddenIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".vellomar-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

QStringList killedCopyEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QList<GateStep> killedCopyNotes()
{
    const auto steps = GateJournal().steps();
    EXPECT_TRUE(steps.ok());
    return steps.ok() ? steps.value() : QList<GateStep>{};
}

// Plain folders standing for drives' mount points, each mounted or not as a case plugs its
// drive in and takes it away, for the cases that cannot mount one.
class SeamMounts {
public:
    void plug(const QString &folder, bool in) { m_mounted.insert(platform::resolvedPath(folder), in); }

private:
    QHash<QString, bool> m_mounted;
    platform::ScopedMountHandler m_handler{[this](const QString &folder) -> std::optional<bool> {
        const auto it = m_mounted.constFind(folder);
        return it == m_mounted.cend() ? std::nullopt : std::optional<bool>(*it);
    }};
};

// The file a move takes: four MiB with a fine modification time.
QString killedCopyVideo(GateWorld &world, const QString &relative)
{
    const QString path = world.file(relative, killedCopyContents());
    const timespec times[2] = {kKilledCopyFineTime, kKilledCopyFineTime};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    return path;
}

// Where the run's copy is written under its hidden name, and the name it then takes.
QString killedCopyPlaced(const KilledRun &run)
{
    return run.way == QLatin1String("trash") ? run.target + QStringLiteral("/files/") + QFileInfo(run.source).fileName()
                                             : run.target;
}

// Runs the child until it is killed, then makes this process's journal the one the child left,
// as the next start reads it. False (with a failure) when the child was not killed.
bool killAChild(const KilledRun &run, const QString &scratch)
{
    const QString report = scratch + QStringLiteral("/killed-child-report");
    QFile::remove(report);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString values[] = {report,     run.way,    run.source, run.target, run.killAt,
                              run.crossing ? QStringLiteral("1") : QString(), QString::number(run.resolution),
                              run.mounts.join(QLatin1Char(':'))};
    for (int i = 0; i < int(std::size(kKilledCopyVariables)); ++i)
        environment.insert(QString::fromLatin1(kKilledCopyVariables[i]), values[i]);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RemovalGateKilledCopyChild.*")});
    EXPECT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child was not killed";
    if (child.exitStatus() != QProcess::CrashExit)
        return false;
    const QList<QByteArray> lines = readFile(report).split('\n');
    EXPECT_GE(lines.size(), 2);
    if (lines.size() < 2)
        return false;
    const QString childJournal = QFile::decodeName(lines.at(0));
    const QString childRoot = QFileInfo(QFile::decodeName(lines.at(1))).path();
    QFile::remove(GateJournal().path());
    QDir().mkpath(QFileInfo(GateJournal().path()).path());
    const bool copied = QFile::copy(childJournal, GateJournal().path());
    EXPECT_TRUE(copied) << childJournal.toStdString();
    if (childRoot.startsWith(QDir::tempPath() + QStringLiteral("/vellomar-test-")))
        QDir(childRoot).removeRecursively();
    return copied;
}

// A second file system mounted at the drive's folder, or none (the seam's cases): the reason
// it cannot be, for the case to skip out loud, or empty.
QString mountKilledCopyDrive(std::optional<SecondKind> kind, const QString &drive, const QString &scratch,
                std::unique_ptr<SecondFileSystem> &mounted)
{
    if (!kind) {
        QDir().mkpath(drive);
        return {};
    }
    mounted = std::make_unique<SecondFileSystem>(*kind, drive, scratch);
    if (mounted->mounted())
        return {};
    return QStringLiteral("%1 cannot be made here: %2").arg(QLatin1String(vellomar::testing::nameOf(*kind)), mounted->whyNot());
}

struct KilledCopyPlace {
    const char *name;
    std::optional<SecondKind> second; // none: the seam makes the renames cross
    qint64 resolution = 0;            // the seam's coarse times
};

// One case's world: the drive at "Drive" (the place's second file system, or a plain folder
// for the seam's cases), the file a move takes at "user/talk.mp4", an empty journal.
struct KilledCopyWorld {
    GateWorld world;
    QString drive = world.path(QStringLiteral("Drive"));
    QString scratch = world.path(QStringLiteral("scratch"));
    std::unique_ptr<SecondFileSystem> mounted;
    QString source;

    // False, saying why out loud, when the place's file system cannot be made here.
    bool make(const KilledCopyPlace &place)
    {
        if (const QString whyNot = mountKilledCopyDrive(place.second, drive, scratch, mounted); !whyNot.isEmpty()) {
            std::cout << "SKIPPED OUT LOUD: " << whyNot.toStdString() << std::endl;
            return false;
        }
        (void)GateJournal().clear();
        source = killedCopyVideo(world, QStringLiteral("user/talk.mp4"));
        return true;
    }
};

} // namespace

// Runs only as the child of the tests below: moves the file (to the Trash) and dies at the
// step chosen. Its journal lies in its own support folder, which it reports first.
TEST(RemovalGateKilledCopyChild, MovesUntilKilled)
{
    const QString report = killedCopyVariable(0);
    if (report.isEmpty())
        GTEST_SKIP() << "runs as the child of RemovalGateKilledCopies";
    const KilledRun run{killedCopyVariable(1),           killedCopyVariable(2),
                        killedCopyVariable(3),           killedCopyVariable(4),
                        !killedCopyVariable(5).isEmpty(), killedCopyVariable(6).toLongLong(),
                        killedCopyVariable(7).split(QLatin1Char(':'), Qt::SkipEmptyParts)};
    SeamMounts mounts;
    for (const QString &folder : run.mounts)
        mounts.plug(folder, true);
    quarantine_test::writeFile(report, QFile::encodeName(GateJournal().path()) + '\n'
                                           + QFile::encodeName(vellomar::testing::testHomeDirectory()));
    const QString placed = killedCopyPlaced(run);
    const bool diesOncePlaced = run.killAt == QLatin1String("placed");
    const platform::ScopedTimeResolution coarse(run.resolution);
    const platform::ScopedFaultHandler seam([&](platform::FileOperation operation, const QString &path) {
        const bool onTheSource = path == run.source
            && (operation == platform::FileOperation::Rename || operation == platform::FileOperation::Remove);
        if (run.killAt == QLatin1String("aside") && operation == platform::FileOperation::Remove
            && path == platform::leavingSourceName(run.source))
            std::raise(SIGKILL);
        if (onTheSource && platform::entryExists(placed)) {
            if (diesOncePlaced)
                std::raise(SIGKILL);
        } else if (onTheSource && run.crossing && operation == platform::FileOperation::Rename) {
            return EXDEV;
        }
        return 0;
    });
    // Asked before each chunk, and once more before the source goes.
    const auto dies = [&] {
        if (diesOncePlaced && platform::entryExists(placed))
            std::raise(SIGKILL);
        const QString folder = QFileInfo(placed).path();
        if (run.killAt == QLatin1String("copying"))
            for (const QString &name : killedCopyHiddenIn(folder))
                if (QFileInfo(folder + QLatin1Char('/') + name).size() >= kKilledCopyMiB)
                    std::raise(SIGKILL);
        return false;
    };
    const RemovalGate gate;
    const RemovalRequest request{run.source, platform::fileIdentity(run.source)};
    const RemovalOutcome outcome = run.way == QLatin1String("trash")
        ? gate.moveToTrash(request, platform::Trash(run.target), dies)
        : gate.move(request, run.target, dies);
    ADD_FAILURE() << "the move ran to its end: " << outcome.message().toStdString();
}

// Killed after the copy took its name and before the source went, on a drive that keeps whole
// seconds (or 2 s): the next start finishes the move, one copy left on the drive.
TEST(RemovalGateKilledCopies, AMoveKilledOnceItsCopyTookItsNameIsFinishedOnADriveWithCoarseTimes)
{
    const KilledCopyPlace places[] = {
        {"ext4 with whole-second times", SecondKind::ext4WholeSeconds},
        {"the seam: whole seconds", std::nullopt, 1'000'000'000},
        {"the seam: 2 s", std::nullopt, 2'000'000'000},
    };
    for (const KilledCopyPlace &place : places) {
        SCOPED_TRACE(place.name);
        KilledCopyWorld w;
        if (!w.make(place))
            continue;
        const QString &source = w.source;
        const QString &drive = w.drive;
        const QString moved = drive + QStringLiteral("/talk.mp4");
        ASSERT_TRUE(killAChild({QStringLiteral("move"), source, moved, QStringLiteral("placed"), !place.second, place.resolution},
                               w.world.dir.path()));
        ASSERT_TRUE(platform::entryExists(source));
        ASSERT_EQ(readFile(moved), killedCopyContents());
        ASSERT_EQ(killedCopyNotes().size(), 1);
        EXPECT_NE(platform::fileIdentity(moved)->modifiedNanoseconds, platform::fileIdentity(source)->modifiedNanoseconds)
            << "the drive keeps coarser times than the source";

        RemovalGate().recoverInterruptedSteps();

        EXPECT_FALSE(platform::entryExists(source)) << "the move is finished";
        EXPECT_EQ(readFile(moved), killedCopyContents());
        EXPECT_EQ(killedCopyHiddenIn(drive), QStringList{});
        EXPECT_TRUE(killedCopyNotes().isEmpty());
    }
}

// The copy's change time is judged as finely as its drive keeps it: a time that shows whole
// seconds (or 2 s, or 10 ms) is compared with the reference cut to that step, a finer one as
// it is, so a file written just before the reference never passes for one written since.
TEST(RemovalGateKilledCopies, ACopysChangeTimeIsJudgedAsFinelyAsItsDriveKeepsIt)
{
    constexpr int64_t second = 1'000'000'000;
    constexpr int64_t reference = 1'700'000'001 * second + 123'456'789;
    const struct {
        const char *name;
        int64_t time;
        bool notBefore;
    } cases[] = {
        {"kept finely, a little later", reference + 1, true},
        {"kept finely, the same", reference, true},
        {"kept finely, a microsecond before", reference - 1000, false},
        {"kept in whole seconds, the same second", 1'700'000'001 * second, true},
        {"kept in whole seconds, the second before", 1'700'000'000 * second - second, false},
        {"kept in 2 s, the same step", 1'700'000'000 * second, true},
        {"kept in 10 ms, the same step", reference - 3'456'789, true},
        {"kept in 10 ms, the step before", reference - 13'456'789, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::notBeforeAsKept(c.time, reference), c.notBefore);
    }
}

// Killed while it copied, the drive then unplugged (a bind mount unmounted, or its folder taken
// away through the seam) before the next start: the note stays while the destination's folder
// is missing or empty, and the start after the drive is back removes the partial copy.
TEST(RemovalGateKilledCopies, AKilledCopyOnADriveAwayAtTheNextStartIsSettledOnceItIsBack)
{
    const KilledCopyPlace places[] = {
        {"a bind mount", SecondKind::bindMount},
        {"the seam: renames cross file systems", std::nullopt},
    };
    const struct {
        const char *name;
        QString folder; // on the drive; away, it is missing or empty
    } destinations[] = {
        {"the drive's own folder (empty while away)", QString()},
        {"a folder on the drive (missing while away)", QStringLiteral("/Filed")},
    };
    for (const KilledCopyPlace &place : places) {
        for (const auto &destination : destinations) {
            SCOPED_TRACE(std::string(place.name) + ", " + destination.name);
            KilledCopyWorld w;
            if (!w.make(place))
                continue;
            const QString &source = w.source;
            const QString &drive = w.drive;
            const QString folder = drive + destination.folder;
            ASSERT_TRUE(QDir().mkpath(folder));
            // The seam's drive is a plain folder, taken for a mounted drive while it is here.
            const QStringList standsForADrive = place.second ? QStringList{} : QStringList{drive};
            SeamMounts mounts;
            for (const QString &mountPoint : standsForADrive)
                mounts.plug(mountPoint, true);
            ASSERT_TRUE(killAChild({QStringLiteral("move"), source, folder + QStringLiteral("/talk.mp4"),
                                    QStringLiteral("copying"), !place.second, 0, standsForADrive},
                                   w.world.dir.path()));
            ASSERT_EQ(killedCopyHiddenIn(folder).size(), 1) << "the kill left a partial copy";
            ASSERT_EQ(killedCopyNotes().size(), 1);

            // The drive goes away before the next start.
            const QString elsewhere = w.world.path(QStringLiteral("Drive.away"));
            if (w.mounted) {
                w.mounted.reset();
            } else {
                ASSERT_TRUE(QDir().rename(drive, elsewhere));
                ASSERT_TRUE(QDir().mkpath(drive));
                mounts.plug(drive, false);
            }
            ASSERT_EQ(killedCopyEntries(drive), QStringList{});
            RemovalGate().recoverInterruptedSteps();
            EXPECT_EQ(killedCopyNotes().size(), 1) << "the note waits for the drive";
            EXPECT_EQ(readFile(source), killedCopyContents());

            // Back, at a later start.
            if (place.second) {
                ASSERT_EQ(mountKilledCopyDrive(place.second, drive, w.scratch, w.mounted), QString());
            } else {
                ASSERT_TRUE(QDir().rmdir(drive));
                ASSERT_TRUE(QDir().rename(elsewhere, drive));
                mounts.plug(drive, true);
            }
            ASSERT_EQ(killedCopyHiddenIn(folder).size(), 1);
            RemovalGate().recoverInterruptedSteps();
            EXPECT_EQ(killedCopyHiddenIn(folder), QStringList{});
            EXPECT_TRUE(killedCopyNotes().isEmpty());
            EXPECT_EQ(readFile(source), killedCopyContents());
        }
    }
}

// A move to the Trash claims the entry's record in info/ before it copies. Killed while it
// copied, the next start removes the record with the partial copy: no record of a file that
// never arrived, and the name free for the next move. A record that says another file came
// under that name is not the move's, and stays.
TEST(RemovalGateKilledCopies, AMoveToTheTrashKilledWhileItCopiesLeavesNoRecordOfIt)
{
    const KilledCopyPlace places[] = {
        {"a tmpfs", SecondKind::tmpfs},
        {"the seam: renames cross file systems", std::nullopt},
    };
    for (const KilledCopyPlace &place : places) {
        SCOPED_TRACE(place.name);
        KilledCopyWorld w;
        if (!w.make(place))
            continue;
        const QString &source = w.source;
        GateWorld &world = w.world;
        const platform::Trash trash(w.drive + QStringLiteral("/Trash"));
        ASSERT_TRUE(killAChild({QStringLiteral("trash"), source, trash.root(), QStringLiteral("copying"), !place.second, 0},
                               world.dir.path()));
        ASSERT_EQ(killedCopyHiddenIn(trash.filesFolder()).size(), 1) << "the kill left a partial copy";
        ASSERT_EQ(killedCopyEntries(trash.infoFolder()), QStringList{QStringLiteral("talk.mp4.trashinfo")});

        RemovalGate().recoverInterruptedSteps();

        EXPECT_EQ(killedCopyEntries(trash.filesFolder()), QStringList{});
        EXPECT_EQ(killedCopyEntries(trash.infoFolder()), QStringList{}) << "no record of a file that never arrived";
        EXPECT_TRUE(killedCopyNotes().isEmpty());
        EXPECT_EQ(readFile(source), killedCopyContents());
        // Another file's record under the name the note gives is left as it is.
        const QString otherRecord = trash.infoFolder() + QStringLiteral("/talk.mp4.trashinfo");
        quarantine_test::writeFile(otherRecord, "[Trash Info]\nPath=/elsewhere/talk.mp4\nDeletionDate=2024-01-02T03:04:05\n");
        GateStep step;
        step.kind = GateStep::Kind::moveAcross;
        step.original = source;
        step.aside = trash.filesFolder() + QStringLiteral("/.vellomar-move-0123456789abcdef0123456789abcdef");
        step.destination = trash.filesFolder() + QStringLiteral("/talk.mp4");
        step.checked = *platform::fileIdentity(source);
        ASSERT_TRUE(QDir().mkpath(trash.filesFolder() + QStringLiteral("/another entry")));
        ASSERT_TRUE(GateJournal().note(step).ok());
        RemovalGate().recoverInterruptedSteps();
        EXPECT_TRUE(platform::entryExists(otherRecord));
        EXPECT_TRUE(killedCopyNotes().isEmpty());
        ASSERT_TRUE(QFile::remove(otherRecord));
        ASSERT_TRUE(QDir().rmdir(trash.filesFolder() + QStringLiteral("/another entry")));

        // The next move to the Trash takes the file's own name.
        const RemovalOutcome trashed = world.gate.moveToTrash({source, platform::fileIdentity(source)}, trash);
        EXPECT_TRUE(trashed.ok()) << trashed.message().toStdString();
        EXPECT_EQ(trashed.newPath, trash.filesFolder() + QStringLiteral("/talk.mp4"));
        EXPECT_EQ(readFile(trashed.newPath), killedCopyContents());
    }
}

namespace {

// A folder of the case's world that is a drive: a bind mount, or (the seam) a plain folder
// standing for a mounted one. False, saying why out loud, when it cannot be mounted here.
bool plugDrive(bool real, GateWorld &world, const QString &name, SeamMounts &seam,
               std::unique_ptr<SecondFileSystem> &mounted)
{
    const QString folder = world.path(name);
    if (!real) {
        seam.plug(folder, true);
        return QDir().mkpath(folder);
    }
    mounted = std::make_unique<SecondFileSystem>(SecondKind::bindMount, folder, world.path(QStringLiteral("scratch/") + name));
    if (!mounted->mounted())
        std::cout << "SKIPPED OUT LOUD: no bind mount here: " << mounted->whyNot().toStdString() << std::endl;
    return mounted->mounted();
}

// The file a move takes on a card ("Card/talk.mp4"), the move's destination on a drive, and
// the card taken away and plugged in again between starts.
struct CardAndDrive {
    bool real;
    GateWorld world;
    SeamMounts seam;
    std::unique_ptr<SecondFileSystem> driveMount;
    std::unique_ptr<SecondFileSystem> cardMount;
    QString card = world.path(QStringLiteral("Card"));
    QString drive = world.path(QStringLiteral("Drive"));
    QString elsewhere = world.path(QStringLiteral("Card.away"));
    QString source;

    bool make()
    {
        if (!plugDrive(real, world, QStringLiteral("Drive"), seam, driveMount)
            || !plugDrive(real, world, QStringLiteral("Card"), seam, cardMount))
            return false;
        (void)GateJournal().clear();
        source = killedCopyVideo(world, QStringLiteral("Card/talk.mp4"));
        return true;
    }
    // The folders the child takes for mounted drives.
    [[nodiscard]] QStringList seamMounts() const { return real ? QStringList{} : QStringList{drive, card}; }
    void takeTheCardAway()
    {
        if (real) {
            cardMount.reset();
            return;
        }
        ASSERT_TRUE(QDir().rename(card, elsewhere));
        ASSERT_TRUE(QDir().mkpath(card));
        seam.plug(card, false);
    }
    void plugTheCardIn()
    {
        if (real) {
            ASSERT_TRUE(plugDrive(real, world, QStringLiteral("Card"), seam, cardMount));
            return;
        }
        ASSERT_TRUE(QDir().rmdir(card));
        ASSERT_TRUE(QDir().rename(elsewhere, card));
        seam.plug(card, true);
    }
};

} // namespace

// Killed with its source set aside: the copy had taken its name, the source was renamed aside
// and not yet removed. A folder found empty at the next start stands for a drive away only
// while nothing is mounted where it lay: the copy deleted by the user on a drive that is here,
// the source comes back under its name (and not at every start later, hidden). The source's
// own drive away at the next start keeps the note, and the start with it back removes the
// set-aside source, whose copy arrived whole; a partial copy needs nothing of the source and
// goes at once. On bind mounts, and through the seam, where plain folders stand for the drives.
TEST(RemovalGateKilledCopies, AMoveKilledWithItsSourceAsideIsSettledOnceBothDrivesAreHere)
{
    for (const bool real : {true, false}) {
        SCOPED_TRACE(real ? "bind mounts" : "the seam: plain folders stand for the drives");
        {
            SCOPED_TRACE("the copy deleted on a drive that is here");
            GateWorld world;
            SeamMounts seam;
            std::unique_ptr<SecondFileSystem> driveMount;
            if (!plugDrive(real, world, QStringLiteral("Drive"), seam, driveMount))
                continue;
            (void)GateJournal().clear();
            const QString drive = world.path(QStringLiteral("Drive"));
            const QString source = killedCopyVideo(world, QStringLiteral("user/talk.mp4"));
            const QString moved = drive + QStringLiteral("/talk.mp4");
            ASSERT_TRUE(killAChild({QStringLiteral("move"), source, moved, QStringLiteral("aside"), !real, 0,
                                    real ? QStringList{} : QStringList{drive}},
                                   world.dir.path()));
            ASSERT_TRUE(platform::entryExists(platform::leavingSourceName(source)));
            ASSERT_FALSE(platform::entryExists(source));
            ASSERT_EQ(killedCopyNotes().size(), 1);
            ASSERT_TRUE(QFile::remove(moved));
            ASSERT_EQ(killedCopyEntries(drive), QStringList{});

            RemovalGate().recoverInterruptedSteps();

            EXPECT_EQ(readFile(source), killedCopyContents()) << "the only copy is back under its name";
            EXPECT_EQ(killedCopyHiddenIn(QFileInfo(source).path()), QStringList{});
            EXPECT_TRUE(killedCopyNotes().isEmpty());
        }
        {
            SCOPED_TRACE("the source's drive away at the next start");
            CardAndDrive w{real};
            if (!w.make())
                continue;
            const QString moved = w.drive + QStringLiteral("/talk.mp4");
            ASSERT_TRUE(killAChild({QStringLiteral("move"), w.source, moved, QStringLiteral("aside"), !real, 0, w.seamMounts()},
                                   w.world.dir.path()));
            ASSERT_EQ(killedCopyHiddenIn(w.card).size(), 1) << "the source is set aside";
            ASSERT_EQ(readFile(moved), killedCopyContents());

            w.takeTheCardAway();
            ASSERT_EQ(killedCopyEntries(w.card), QStringList{});
            RemovalGate().recoverInterruptedSteps();
            EXPECT_EQ(killedCopyNotes().size(), 1) << "the note waits for the card";
            EXPECT_EQ(readFile(moved), killedCopyContents());

            // Back, at a later start.
            w.plugTheCardIn();
            ASSERT_EQ(killedCopyHiddenIn(w.card).size(), 1);
            RemovalGate().recoverInterruptedSteps();
            EXPECT_EQ(killedCopyEntries(w.card), QStringList{}) << "the set-aside source went: its copy arrived whole";
            EXPECT_EQ(readFile(moved), killedCopyContents());
            EXPECT_TRUE(killedCopyNotes().isEmpty());
        }
        {
            SCOPED_TRACE("killed while it copied, the source's drive away at the next start");
            CardAndDrive w{real};
            if (!w.make())
                continue;
            ASSERT_TRUE(killAChild({QStringLiteral("move"), w.source, w.drive + QStringLiteral("/talk.mp4"),
                                    QStringLiteral("copying"), !real, 0, w.seamMounts()},
                                   w.world.dir.path()));
            ASSERT_EQ(killedCopyHiddenIn(w.drive).size(), 1) << "the kill left a partial copy";
            w.takeTheCardAway();

            RemovalGate().recoverInterruptedSteps();

            // The source was never touched while its copy was written: nothing waits for it.
            EXPECT_EQ(killedCopyEntries(w.drive), QStringList{});
            EXPECT_TRUE(killedCopyNotes().isEmpty());
            w.plugTheCardIn();
            EXPECT_EQ(readFile(w.source), killedCopyContents());
        }
    }
}
