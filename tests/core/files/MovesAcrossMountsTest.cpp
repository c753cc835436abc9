// A move that crosses mounts copies the file and removes it; one within a mount renames it.
// What arrived was judged by its modification time to the nanosecond, so a destination that
// keeps coarser times (ext4 with 128-byte inodes, FAT) refused every file as changed, and a
// new version saved at the moment of the move keeping size and times was taken for the one
// checked. A file still being written was copied half. Real second file systems (each made in
// this test's own mount namespace, skipped out loud where it cannot be), and the fault seam
// standing in for coarse times and for the save at the rename step.
#include "RemovalGateTestSupport.h"

#include "core/files/GateJournal.h"
#include "core/files/QuarantineManifest.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "support/SecondFileSystem.h"

#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <optional>

using namespace vellomar;
using namespace vellomar::core;
using gate_test::GateWorld;
using quarantine_test::readFile;
using quarantine_test::writeFile;
using vellomar::testing::SecondFileSystem;
using vellomar::testing::SecondKind;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
const QByteArray kChecked = "the version that was checked, 40 bytes!!";
const QByteArray kNewer = "a newer version of the same size saved!!";

// An odd second with a fraction: cut to whole seconds or to 2 s, it is another time.
constexpr timespec kFineTime{1'700'000'001, 123'456'789};

void setModified(const QString &path, const timespec &time)
{
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

timespec modifiedOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mtim;
}

QStringList entriesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Where the destination lies: the source's own file system, or a second one.
struct Place {
    std::optional<SecondKind> second;
    const char *label;
};

std::string placeName(const ::testing::TestParamInfo<Place> &info)
{
    if (!info.param.second)
        return "OneFileSystem";
    switch (*info.param.second) {
    case SecondKind::tmpfs: return "Tmpfs";
    case SecondKind::bindMount: return "BindMount";
    case SecondKind::ext4WholeSeconds: return "Ext4WholeSeconds";
    case SecondKind::vfat: return "Vfat";
    case SecondKind::exfatFuse: return "ExfatFuse";
    }
    return "Other";
}

class MovesAcrossMounts : public ::testing::TestWithParam<Place> {
protected:
    void SetUp() override
    {
        drive = world.path(QStringLiteral("Drive"));
        if (const auto kind = GetParam().second) {
            second = std::make_unique<SecondFileSystem>(*kind, drive, world.path(QStringLiteral("scratch")));
            if (!second->mounted())
                GTEST_SKIP() << "SKIPPED OUT LOUD: " << vellomar::testing::nameOf(*kind)
                             << " cannot be made here: " << second->whyNot().toStdString();
        } else {
            QDir().mkpath(drive);
        }
        (void)GateJournal().clear();
    }
    void TearDown() override
    {
        store.reset();
        second.reset();
    }

    // A file as it was checked: a fine modification time, an odd second with a fraction.
    QString checkedFile(const QString &name, const QByteArray &contents = kChecked)
    {
        const QString path = world.file(QStringLiteral("user/") + name, contents);
        setModified(path, kFineTime);
        return path;
    }
    // The store, with its chosen Quarantine folder on the drive.
    QuarantineStore &storeOnTheDrive()
    {
        if (!store) {
            const QString chosen = drive + QStringLiteral("/Quarantine");
            EXPECT_TRUE(QDir().mkpath(chosen));
            store = std::make_unique<QuarantineStore>(world.path(QStringLiteral("store")));
            store->setFilesRootPath(chosen);
        }
        return *store;
    }
    static MediaItem scanned(const QString &path)
    {
        MediaItem item;
        item.path = path;
        item.byteSize = QFileInfo(path).size();
        item.identity = platform::fileIdentity(path).value_or(platform::FileIdentity{});
        return item;
    }
    platform::Result<QList<QuarantineRecord>> quarantine(const QString &path, const platform::StopTest &stop = {})
    {
        return storeOnTheDrive().quarantineItems({scanned(path)}, QStringLiteral("Exact duplicate"), std::nullopt,
                                                 QuarantineSource::duplicates, {}, stop);
    }

    // Every way a file leaves for the drive, each checked to arrive whole.
    void expectEveryWayArrives()
    {
        {
            SCOPED_TRACE("the gate's move (rules)");
            const QString source = checkedFile(QStringLiteral("moved.bin"));
            QDir().mkpath(drive + QStringLiteral("/Filed"));
            const RemovalOutcome moved
                = world.gate.move({source, platform::fileIdentity(source)}, drive + QStringLiteral("/Filed/moved.bin"));
            EXPECT_TRUE(moved.ok()) << moved.message().toStdString();
            EXPECT_EQ(readFile(drive + QStringLiteral("/Filed/moved.bin")), kChecked);
            EXPECT_FALSE(platform::entryExists(source));
        }
        {
            SCOPED_TRACE("a move to the drive's Trash");
            const QString source = checkedFile(QStringLiteral("trashed.bin"));
            const platform::Trash trash(drive + QStringLiteral("/Trash"));
            const RemovalOutcome trashed = world.gate.moveToTrash({source, platform::fileIdentity(source)}, trash);
            EXPECT_TRUE(trashed.ok()) << trashed.message().toStdString();
            EXPECT_EQ(readFile(trashed.newPath), kChecked);
            EXPECT_FALSE(platform::entryExists(source));
        }
        {
            SCOPED_TRACE("the Quarantine");
            const QString source = checkedFile(QStringLiteral("quarantined.bin"));
            const auto made = quarantine(source);
            ASSERT_TRUE(made.ok()) << made.error().message.toStdString();
            ASSERT_EQ(made.value().size(), 1);
            EXPECT_EQ(readFile(made.value().first().quarantinePath), kChecked);
            EXPECT_TRUE(made.value().first().quarantinePath.startsWith(drive));
            EXPECT_FALSE(platform::entryExists(source));
        }
        {
            SCOPED_TRACE("a copy (rules)");
            const QString source = checkedFile(QStringLiteral("copied.bin"));
            const RemovalOutcome copied
                = world.gate.copy({source, platform::fileIdentity(source)}, drive + QStringLiteral("/copied.bin"));
            EXPECT_TRUE(copied.ok()) << copied.message().toStdString();
            EXPECT_EQ(readFile(drive + QStringLiteral("/copied.bin")), kChecked);
        }
    }

    GateWorld world;
    QString drive;
    std::unique_ptr<SecondFileSystem> second;
    std::unique_ptr<QuarantineStore> store;
};

const Place kPlaces[] = {
    {std::nullopt, "one file system"},
    {SecondKind::tmpfs, "a tmpfs"},
    {SecondKind::bindMount, "a bind mount"},
    {SecondKind::ext4WholeSeconds, "ext4 with whole-second times"},
    {SecondKind::vfat, "FAT"},
};

// How a new version is saved at the moment of the move, keeping the size and the times.
enum class Save {
    newFile,  // written beside and renamed into place (exiftool -P, rsync -t)
    sameFile, // the same file rewritten, its times set back (cp -p onto it)
};

void saveKeepingSizeAndTimes(const QString &path, Save how)
{
    ASSERT_EQ(kNewer.size(), QFileInfo(path).size()) << "the new version keeps the size";
    const timespec before = modifiedOf(path);
    if (how == Save::newFile) {
        gate_test::saveOver(path, kNewer);
    } else {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, kNewer.constData(), size_t(kNewer.size()), 0), kNewer.size());
        ::close(fd);
    }
    setModified(path, before);
}

// Saves over `source` the first time the seam is asked to rename it: the move's own rename,
// right after every check the caller made.
class SaveAtTheRename {
public:
    SaveAtTheRename(const QString &source, Save how)
        : m_handler([this, source, how](platform::FileOperation operation, const QString &path) {
              if (operation == platform::FileOperation::Rename && path == source && !m_done.exchange(true))
                  saveKeepingSizeAndTimes(source, how);
              return 0;
          })
    {
    }
    [[nodiscard]] bool happened() const { return m_done; }

private:
    std::atomic<bool> m_done{false};
    platform::ScopedFaultHandler m_handler;
};

// A writer that opens the file, writes 1 MiB, says so, waits for a line on its input, writes
// another MiB and closes: a download pausing longer than a pass.
class PausingWriter {
public:
    explicit PausingWriter(const QString &path)
    {
        m_process.start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"),
                         QStringLiteral("exec 3>\"$1\"; head -c 1048576 /dev/zero | tr '\\0' A >&3; echo paused; read go; "
                                        "head -c 1048576 /dev/zero | tr '\\0' B >&3; exec 3>&-"),
                         QStringLiteral("writer"), path});
        EXPECT_TRUE(m_process.waitForStarted());
        // Waits for the condition, never for a time: the first half is written.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(-1)) {
        }
    }
    ~PausingWriter() { (void)finish(); }
    bool finish()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitCode() == 0;
        m_process.write("\n");
        m_process.closeWriteChannel();
        return m_process.waitForFinished(60000) && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

// Saves a new version over `source` by renaming a new file into place (editors, exiftool and
// sync tools save so) at the last call of the move's stop test, once the copy stands in
// `arrivals` under a visible name: after every look the move takes at the source.
class SaveAtTheLastStop {
public:
    SaveAtTheLastStop(QString source, QString arrivals) : m_source(std::move(source)), m_arrivals(std::move(arrivals)) {}
    [[nodiscard]] platform::StopTest stop()
    {
        return [this] {
            if (!m_done && !QDir(m_arrivals).entryList(QDir::Files).isEmpty()) {
                m_done = true;
                gate_test::saveOver(m_source, kNewer);
            }
            return false;
        };
    }
    [[nodiscard]] bool happened() const { return m_done; }

private:
    QString m_source;
    QString m_arrivals;
    bool m_done = false;
};

// What a kill leaves in the instant after a move across file systems renamed its source aside:
// at that step the set-aside source is kept by a second link and the notes (`noteFiles`) as
// they are then; restore() puts both back once the move has run on, as the kill left them.
class KilledWithTheSourceAside {
public:
    explicit KilledWithTheSourceAside(QStringList noteFiles)
        : m_noteFiles(std::move(noteFiles)), m_handler([this](platform::FileOperation operation, const QString &path) {
              if (operation == platform::FileOperation::Remove && path.contains(QStringLiteral(".vellomar-leaving-"))
                  && m_aside.isEmpty()) {
                  m_aside = path;
                  EXPECT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(path + ".kept").constData()), 0);
                  for (const QString &note : std::as_const(m_noteFiles))
                      m_notes.append(QFileInfo::exists(note) ? std::optional<QByteArray>(readFile(note)) : std::nullopt);
              }
              return 0;
          })
    {
    }
    [[nodiscard]] const QString &aside() const { return m_aside; }
    void restore()
    {
        ASSERT_FALSE(m_aside.isEmpty()) << "the move never set its source aside";
        ASSERT_EQ(::rename(QFile::encodeName(m_aside + ".kept").constData(), QFile::encodeName(m_aside).constData()), 0);
        for (qsizetype i = 0; i < m_noteFiles.size(); ++i) {
            QFile::remove(m_noteFiles.at(i));
            if (m_notes.at(i))
                writeFile(m_noteFiles.at(i), *m_notes.at(i));
        }
    }

private:
    QStringList m_noteFiles;
    QList<std::optional<QByteArray>> m_notes;
    QString m_aside;
    platform::ScopedFaultHandler m_handler;
};

} // namespace

// A destination that keeps coarse times (whole seconds, 2 s) keeps what it can of the times:
// nothing that leaves for it is refused as changed, and nothing comes back.
TEST_P(MovesAcrossMounts, ADestinationWithCoarseTimesTakesEveryFile)
{
    expectEveryWayArrives();
}

// The same whatever this machine can mount: the platform's copy stores times cut to whole
// seconds and to 2 s, and every rename of a user's file is refused as crossing (EXDEV).
TEST(MovesAcrossMountsSeam, ACopyThatStoresCoarseTimesIsTakenWhole)
{
    for (const int64_t resolution : {int64_t(1'000'000'000), int64_t(2'000'000'000)}) {
        SCOPED_TRACE(resolution);
        GateWorld world;
        const QString drive = world.path(QStringLiteral("Drive"));
        QDir().mkpath(drive);
        const QString user = world.path(QStringLiteral("user/"));
        const platform::ScopedTimeResolution coarse(resolution);
        const platform::ScopedFaultHandler crossing([&](platform::FileOperation operation, const QString &path) {
            return operation == platform::FileOperation::Rename && path.startsWith(user) ? EXDEV : 0;
        });
        const QString moved = world.file(QStringLiteral("user/moved.bin"), kChecked);
        setModified(moved, kFineTime);
        const RemovalOutcome move = world.gate.move({moved, platform::fileIdentity(moved)}, drive + QStringLiteral("/moved.bin"));
        EXPECT_TRUE(move.ok()) << move.message().toStdString();
        EXPECT_EQ(modifiedOf(drive + QStringLiteral("/moved.bin")).tv_nsec, 0);

        const QString trashed = world.file(QStringLiteral("user/trashed.bin"), kChecked);
        setModified(trashed, kFineTime);
        const RemovalOutcome trash
            = world.gate.moveToTrash({trashed, platform::fileIdentity(trashed)}, platform::Trash(drive + QStringLiteral("/Trash")));
        EXPECT_TRUE(trash.ok()) << trash.message().toStdString();

        const QString quarantined = world.file(QStringLiteral("user/quarantined.bin"), kChecked);
        setModified(quarantined, kFineTime);
        QuarantineStore store(world.path(QStringLiteral("store")));
        MediaItem item;
        item.path = quarantined;
        item.byteSize = kChecked.size();
        item.identity = platform::fileIdentity(quarantined).value_or(platform::FileIdentity{});
        const auto made = store.quarantineItems({item}, QStringLiteral("Exact duplicate"), std::nullopt, QuarantineSource::duplicates);
        ASSERT_TRUE(made.ok()) << made.error().message.toStdString();
        EXPECT_EQ(readFile(made.value().first().quarantinePath), kChecked);
        EXPECT_FALSE(platform::entryExists(quarantined));
    }
}

// A new version saved at the moment of the move, keeping the size and the times, is never
// taken for the one checked: it stays at its path, and nothing of it is at the destination.
TEST_P(MovesAcrossMounts, ANewVersionSavedAtTheRenameStaysWhereItIs)
{
    for (const Save how : {Save::newFile, Save::sameFile}) {
        SCOPED_TRACE(how == Save::newFile ? "a new file renamed into place" : "the same file rewritten");
        {
            SCOPED_TRACE("the gate's move");
            const QString source = checkedFile(QStringLiteral("moved.bin"));
            const SaveAtTheRename save(source, how);
            const RemovalOutcome moved
                = world.gate.move({source, platform::fileIdentity(source)}, drive + QStringLiteral("/moved.bin"));
            EXPECT_TRUE(save.happened());
            EXPECT_EQ(moved.kind, RemovalOutcome::Kind::refusedChanged) << moved.message().toStdString();
            EXPECT_EQ(readFile(source), kNewer);
            EXPECT_FALSE(platform::entryExists(drive + QStringLiteral("/moved.bin")));
        }
        {
            SCOPED_TRACE("a move to the Trash");
            const QString source = checkedFile(QStringLiteral("trashed.bin"));
            const platform::Trash trash(drive + QStringLiteral("/Trash"));
            const SaveAtTheRename save(source, how);
            const RemovalOutcome trashed = world.gate.moveToTrash({source, platform::fileIdentity(source)}, trash);
            EXPECT_TRUE(save.happened());
            EXPECT_EQ(trashed.kind, RemovalOutcome::Kind::refusedChanged) << trashed.message().toStdString();
            EXPECT_EQ(readFile(source), kNewer);
            EXPECT_EQ(entriesIn(trash.filesFolder()), QStringList{});
        }
        {
            SCOPED_TRACE("the Quarantine");
            const QString source = checkedFile(QStringLiteral("quarantined.bin"));
            const MediaItem item = scanned(source);
            const SaveAtTheRename save(source, how);
            const auto made = storeOnTheDrive().quarantineItems({item}, QStringLiteral("Exact duplicate"), std::nullopt,
                                                                QuarantineSource::duplicates);
            EXPECT_TRUE(save.happened());
            ASSERT_FALSE(made.ok());
            EXPECT_EQ(made.error().message, changedSinceText(source, QStringLiteral("the scan")));
            EXPECT_EQ(readFile(source), kNewer);
            EXPECT_EQ(entriesIn(drive + QStringLiteral("/Quarantine")), QStringList{});
        }
        QDir(world.path(QStringLiteral("user"))).removeRecursively();
    }
}

// A new version saved by renaming a new file over the source in the last moment before the
// source goes (after the move's last look at it) is never the one removed: it stays at its
// name, and no copy of the older version is left where the move was going.
TEST_P(MovesAcrossMounts, ANewVersionSavedAsTheSourceGoesStaysWhereItIs)
{
    if (!GetParam().second)
        GTEST_SKIP() << "within one file system a move renames: the source never goes after a copy";
    {
        SCOPED_TRACE("the gate's move (rules)");
        const QString source = checkedFile(QStringLiteral("moved.bin"));
        QDir().mkpath(drive + QStringLiteral("/Filed"));
        SaveAtTheLastStop save(source, drive + QStringLiteral("/Filed"));
        const RemovalOutcome moved = world.gate.move({source, platform::fileIdentity(source)},
                                                     drive + QStringLiteral("/Filed/moved.bin"), save.stop());
        ASSERT_TRUE(save.happened());
        EXPECT_EQ(moved.kind, RemovalOutcome::Kind::refusedChanged) << moved.message().toStdString();
        EXPECT_EQ(readFile(source), kNewer);
        EXPECT_EQ(entriesIn(drive + QStringLiteral("/Filed")), QStringList{});
    }
    {
        SCOPED_TRACE("a move to the drive's Trash");
        const QString source = checkedFile(QStringLiteral("trashed.bin"));
        const platform::Trash trash(drive + QStringLiteral("/Trash"));
        SaveAtTheLastStop save(source, trash.filesFolder());
        const RemovalOutcome trashed = world.gate.moveToTrash({source, platform::fileIdentity(source)}, trash, save.stop());
        ASSERT_TRUE(save.happened());
        EXPECT_EQ(trashed.kind, RemovalOutcome::Kind::refusedChanged) << trashed.message().toStdString();
        EXPECT_EQ(readFile(source), kNewer);
        EXPECT_EQ(entriesIn(trash.filesFolder()), QStringList{});
    }
    {
        SCOPED_TRACE("the Quarantine");
        const QString source = checkedFile(QStringLiteral("quarantined.bin"));
        SaveAtTheLastStop save(source, drive + QStringLiteral("/Quarantine"));
        const auto made = quarantine(source, save.stop());
        ASSERT_TRUE(save.happened());
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().message, changedSinceText(source, QStringLiteral("the scan")));
        EXPECT_EQ(readFile(source), kNewer);
        EXPECT_EQ(entriesIn(drive + QStringLiteral("/Quarantine")), QStringList{});
    }
    EXPECT_EQ(entriesIn(world.path(QStringLiteral("user"))),
              (QStringList{"moved.bin", "quarantined.bin", "trashed.bin"}));
}

// Killed right after the source of a move across file systems was renamed aside: the next start
// removes the hidden source only when the copy that arrived is that very version; any other
// goes back to its name, or beside it when the name is taken again, and is never removed.
TEST_P(MovesAcrossMounts, ASourceSetAsideByAKilledMoveIsSettledAtTheNextStart)
{
    if (!GetParam().second)
        GTEST_SKIP() << "within one file system a move renames: the source never goes after a copy";
    enum class After { asCopied, changed, changedAndNameTaken };
    const struct {
        const char *name;
        After after;
    } cases[] = {{"as copied", After::asCopied},
                 {"changed since", After::changed},
                 {"changed, its name taken", After::changedAndNameTaken}};
    const QByteArray taken = "a file saved at the name since, 40 bytes";
    const QStringList storeNotes{world.path(QStringLiteral("store/manifest-intent.json")),
                                 world.path(QStringLiteral("store/manifest.json"))};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the disk as the kill did, with the set-aside source as the case has it.
        const auto killed = [&](KilledWithTheSourceAside &kill, const QString &source) {
            kill.restore();
            if (c.after != After::asCopied) {
                QFile file(kill.aside());
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(kNewer);
            }
            if (c.after == After::changedAndNameTaken)
                writeFile(source, taken);
        };
        const auto expectSettled = [&](const QString &source, const QString &arrived) {
            EXPECT_EQ(readFile(arrived), kChecked);
            const QString restored = QFileInfo(source).path() + QLatin1Char('/') + QFileInfo(source).completeBaseName()
                + QStringLiteral("-restored-1.bin");
            switch (c.after) {
            case After::asCopied:
                EXPECT_FALSE(platform::entryExists(source));
                break;
            case After::changed:
                EXPECT_EQ(readFile(source), kNewer);
                break;
            case After::changedAndNameTaken:
                EXPECT_EQ(readFile(source), taken);
                EXPECT_EQ(readFile(restored), kNewer);
                break;
            }
            for (const QString &name : entriesIn(QFileInfo(source).path()))
                EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << "left hidden: " << name.toStdString();
        };
        {
            SCOPED_TRACE("the gate's move (rules)");
            const QString source = checkedFile(QStringLiteral("moved.bin"));
            const QString destination = drive + QStringLiteral("/moved.bin");
            KilledWithTheSourceAside kill({GateJournal().path()});
            EXPECT_TRUE(world.gate.move({source, platform::fileIdentity(source)}, destination).ok());
            killed(kill, source);
            world.gate.recoverInterruptedSteps();
            expectSettled(source, destination);
        }
        {
            SCOPED_TRACE("a move to the drive's Trash");
            const QString source = checkedFile(QStringLiteral("trashed.bin"));
            const platform::Trash trash(drive + QStringLiteral("/Trash"));
            KilledWithTheSourceAside kill({GateJournal().path()});
            const RemovalOutcome trashed = world.gate.moveToTrash({source, platform::fileIdentity(source)}, trash);
            EXPECT_TRUE(trashed.ok());
            killed(kill, source);
            world.gate.recoverInterruptedSteps();
            expectSettled(source, trashed.newPath);
        }
        {
            SCOPED_TRACE("the Quarantine");
            const QString source = checkedFile(QStringLiteral("quarantined.bin"));
            KilledWithTheSourceAside kill(storeNotes);
            const auto made = quarantine(source);
            ASSERT_TRUE(made.ok());
            ASSERT_EQ(made.value().size(), 1);
            killed(kill, source);
            store.reset();
            ASSERT_TRUE(storeOnTheDrive().recoverInterruptedChanges().ok());
            expectSettled(source, made.value().first().quarantinePath);
            const auto listed = QuarantineManifest::read(world.path(QStringLiteral("store/manifest.json")));
            ASSERT_TRUE(listed.ok());
            EXPECT_EQ(listed.value().size(), 1);
        }
        store.reset();
        QDir(world.path(QStringLiteral("store"))).removeRecursively();
        QDir(drive + QStringLiteral("/Quarantine")).removeRecursively();
        QDir(world.path(QStringLiteral("user"))).removeRecursively();
        QFile::remove(drive + QStringLiteral("/moved.bin"));
        QDir(drive + QStringLiteral("/Trash")).removeRecursively();
    }
}

// A download still being written, its writer pausing longer than a pass, is not taken: the
// Quarantine and a copy refuse it with their reason, and once written it goes whole.
TEST_P(MovesAcrossMounts, AFileStillBeingWrittenIsLeftWhereItIs)
{
    const QString download = world.path(QStringLiteral("user/debian.iso"));
    QDir().mkpath(world.path(QStringLiteral("user")));
    const QString refusal = QStringLiteral("“debian.iso” is still being written, so it was left where it is.");
    if (GetParam().second) {
        SCOPED_TRACE("the Quarantine");
        PausingWriter writer(download);
        const auto made = quarantine(download);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().message, refusal);
        EXPECT_EQ(entriesIn(drive + QStringLiteral("/Quarantine")), QStringList{});
        ASSERT_TRUE(writer.finish());
        EXPECT_EQ(QFileInfo(download).size(), 2 * kMiB);
        const auto later = quarantine(download);
        ASSERT_TRUE(later.ok()) << later.error().message.toStdString();
        EXPECT_EQ(QFileInfo(later.value().first().quarantinePath).size(), 2 * kMiB);
    }
    {
        // A copy is a copy on any file system.
        SCOPED_TRACE("a copy (rules)");
        PausingWriter writer(download);
        const RemovalOutcome copied = world.gate.copy({download, std::nullopt}, drive + QStringLiteral("/debian.iso"));
        EXPECT_FALSE(copied.ok());
        EXPECT_EQ(copied.message(), refusal);
        EXPECT_FALSE(platform::entryExists(drive + QStringLiteral("/debian.iso")));
        ASSERT_TRUE(writer.finish());
        const RemovalOutcome later = world.gate.copy({download, std::nullopt}, drive + QStringLiteral("/debian.iso"));
        EXPECT_TRUE(later.ok()) << later.message().toStdString();
        EXPECT_EQ(QFileInfo(drive + QStringLiteral("/debian.iso")).size(), 2 * kMiB);
    }
}

// Quitting in the middle of the Quarantine step: the copy under way stops, its file whole where
// it was, and no other file starts; what arrived before stays recorded.
TEST_P(MovesAcrossMounts, AStopReachesTheQuarantinesCopies)
{
    if (!GetParam().second)
        GTEST_SKIP() << "within one file system the Quarantine renames: there is no copy to stop";
    const QString first = checkedFile(QStringLiteral("first.bin"));
    ASSERT_TRUE(quarantine(first).ok());
    QStringList sources;
    for (const char *name : {"a.bin", "b.bin", "c.bin"})
        sources.append(world.file(QStringLiteral("user/") + QLatin1String(name), QByteArray(int(2 * kMiB), 'x')));

    std::atomic<bool> quitting{false};
    // Quitting begins once the first copy writes into its hidden name.
    const platform::ScopedFaultHandler quitsWhileCopying([&](platform::FileOperation operation, const QString &path) {
        if (operation == platform::FileOperation::Write && path.contains(QStringLiteral(".vellomar-move-")))
            quitting = true;
        return 0;
    });
    QList<MediaItem> items;
    for (const QString &source : sources)
        items.append(scanned(source));
    const auto made = storeOnTheDrive().quarantineItems(items, QStringLiteral("Exact duplicate"), std::nullopt,
                                                        QuarantineSource::duplicates, {}, [&] { return quitting.load(); });
    ASSERT_TRUE(made.ok()) << made.error().message.toStdString();
    EXPECT_EQ(made.value().size(), 0);
    for (const QString &source : sources)
        EXPECT_EQ(QFileInfo(source).size(), 2 * kMiB) << source.toStdString();
    // Only the file quarantined before quitting lies in the folder, and no hidden copy.
    const QStringList stored = entriesIn(drive + QStringLiteral("/Quarantine"));
    EXPECT_EQ(stored.size(), 1) << stored.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Places, MovesAcrossMounts, ::testing::ValuesIn(kPlaces), placeName);
