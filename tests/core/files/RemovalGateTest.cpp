// The gate every removal passes: protected places, the identity seen, and what happens when
// the file is saved over between the check and the act.
#include "core/files/RemovalGate.h"

#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/AppPaths.h"
#include "platform/FaultInjection.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/HomeLayout.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"
#include "support/FaultPlan.h"
#include "support/TestEnvironment.h"

#include "QuarantineTestSupport.h"
#include "RemovalGateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/mount.h>
#include <sys/stat.h>
#include <functional>
#include <thread>

using namespace vellomar;
using namespace vellomar::core;
using quarantine_test::readFile;
using quarantine_test::writeFile;
using Kind = RemovalOutcome::Kind;

using gate_test::GateWorld;
using gate_test::saveOver;
using gate_test::SaveOverAt;

TEST(RemovalGate, ProtectedPlacesAreNeverTakenAway)
{
    GateWorld world;
    const QString home = platform::HomeLayout::userHome();
    const QString downloads = *platform::HomeLayout::folder(platform::HomeLayout::Folder::downloads);
    ASSERT_TRUE(QDir().mkpath(downloads));
    const QString insideDownloads = downloads + QStringLiteral("/report.pdf");
    writeFile(insideDownloads, "report");
    const QString chosenStore = world.path(QStringLiteral("chosen-store"));
    ASSERT_TRUE(QDir().mkpath(chosenStore));
    EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(chosenStore).ok());
    const auto giveBack = qScopeGuard([] { EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok()); });
    const QString support = platform::supportDirectory();
    ASSERT_TRUE(QDir().mkpath(support));
    writeFile(support + QStringLiteral("/state.json"), "{}");

    // A recorded file lying in a folder the user may tidy.
    const QString storedFolder = world.path(QStringLiteral("Downloads-like"));
    const QString stored = world.file(QStringLiteral("Downloads-like/photo.jpg"), "stored");
    QuarantineRecord record;
    record.id = QUuid::createUuid();
    record.fileName = QStringLiteral("photo.jpg");
    record.originalPath = world.path(QStringLiteral("user/photo.jpg"));
    record.quarantinePath = stored;
    record.byteSize = 6;
    record.quarantinedAt = QDateTime::currentDateTimeUtc();
    const QString manifest = QuarantineStore::defaultRoot() + QStringLiteral("/manifest.json");
    ASSERT_TRUE(QDir().mkpath(QuarantineStore::defaultRoot()));
    ASSERT_TRUE(QuarantineManifest::write({record}, manifest).ok());
    const auto dropManifest = qScopeGuard([manifest] { QFile::remove(manifest); });

    const QString output = world.file(QStringLiteral("out/photo-compressed.jpg"), "out");
    const QUuid run = QUuid::createUuid();
    world.gate.protectOutputs(run, {output});

    const struct {
        const char *name;
        QString path;
    } cases[] = {
        {"the home", home},
        {"above the home", QFileInfo(home).path()},
        {"the root", QStringLiteral("/")},
        {"a standard folder itself", downloads},
        {"the support folder", support},
        {"a state file", support + QStringLiteral("/state.json")},
        {"a chosen quarantine folder", chosenStore},
        {"a recorded file", stored},
        {"a folder holding a recorded file", storedFolder},
        {"a running compress output", output},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RemovalOutcome trashed = world.gate.moveToTrash({c.path, std::nullopt, QStringLiteral("the scan")}, world.trash);
        EXPECT_EQ(trashed.kind, Kind::refusedProtected) << trashed.message().toStdString();
        EXPECT_FALSE(trashed.ok());
        EXPECT_EQ(world.gate.deletePermanently({c.path}).kind, Kind::refusedProtected);
        EXPECT_EQ(world.gate.checkBeforeQuarantine({c.path}).kind, Kind::refusedProtected);
        EXPECT_TRUE(platform::entryExists(c.path));
    }
    EXPECT_EQ(world.trashCount(), 0);

    // A running run's outputs are protected from every gate, not only the one it told.
    EXPECT_EQ(RemovalGate().moveToTrash({output}, world.trash).kind, Kind::refusedProtected);
    // What the standard folder holds is the user's to tidy; a released output is the user's.
    EXPECT_EQ(world.gate.moveToTrash({insideDownloads}, world.trash).kind, Kind::trashed);
    world.gate.releaseOutputs(run);
    EXPECT_EQ(world.gate.moveToTrash({output}, world.trash).kind, Kind::trashed);
}

// The gate keeps what it read of the preferences between checks: a folder chosen as the
// Quarantine folder after the gate's last check (between two jobs of one engine) is protected
// from the next check on. A folder only put on record as one that received parked files holds
// no Quarantine of its own: the records protect the files in it, and it holds none here.
TEST(RemovalGate, AQuarantineFolderChosenAfterACheckIsProtectedAtTheNext)
{
    const struct {
        const char *name;
        std::function<void(const QString &)> choose;
        bool kept;
    } cases[] = {
        {"chosen as the Quarantine folder", [](const QString &folder) { EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(folder).ok()); }, true},
        {"filled as a store folder", [](const QString &folder) { EXPECT_TRUE(QuarantineStore::registerStoreFolder(folder).ok()); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GateWorld world;
        const QString folder = world.path(QStringLiteral("Later Quarantine"));
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_EQ(world.gate.protection(folder), std::nullopt);
        c.choose(folder);
        if (c.kept) {
            EXPECT_EQ(world.gate.protection(folder), QStringLiteral("it holds the Quarantine"));
            EXPECT_EQ(world.gate.moveToTrash({folder}, world.trash).kind, Kind::refusedProtected);
            EXPECT_TRUE(QFileInfo(folder).isDir());
        } else {
            EXPECT_EQ(world.gate.protection(folder), std::nullopt);
            EXPECT_EQ(world.gate.moveToTrash({folder}, world.trash).kind, Kind::trashed);
        }
    }
}

// Dotfile managers keep the preferences file elsewhere and leave a link in its place. A
// Quarantine folder named anew is protected at the next check whether the file the link leads
// to was saved anew through the link or the link now leads to another file: neither changes
// the link itself.
TEST(RemovalGate, AQuarantineFolderNamedInALinkedPreferencesFileIsProtectedAtTheNext)
{
    const struct {
        const char *name;
        std::function<void(const QString &dotfiles, const QString &folder)> change;
    } cases[] = {
        {"saved through the link", [](const QString &, const QString &folder) { EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(folder).ok()); }},
        {"the link led to another file",
         [](const QString &dotfiles, const QString &folder) {
             const QString other = dotfiles + QStringLiteral("/profile b");
             ASSERT_TRUE(QDir().mkpath(other));
             {
                 QSettings settings(other + QStringLiteral("/Vellomar.conf"), QSettings::IniFormat);
                 settings.setValue(QStringLiteral("quarantineFolderPath"), folder);
                 settings.sync();
             }
             // Led elsewhere in one step, as the managers switch profiles.
             ASSERT_TRUE(QFile::link(other, dotfiles + QStringLiteral("/current.new")));
             ASSERT_EQ(::rename(QFile::encodeName(dotfiles + QStringLiteral("/current.new")).constData(),
                                QFile::encodeName(dotfiles + QStringLiteral("/current")).constData()),
                       0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GateWorld world;
        const auto defaults = platform::openAppUserDefaults();
        const QString preferences = defaults->fileName();
        // A fresh home has no preferences file until something is saved.
        defaults->setValue(QStringLiteral("gateTest"), true);
        defaults->sync();
        const QString dotfiles = world.path(QStringLiteral("dotfiles"));
        ASSERT_TRUE(QDir().mkpath(dotfiles + QStringLiteral("/profile a")));
        ASSERT_TRUE(QFile::rename(preferences, dotfiles + QStringLiteral("/profile a/Vellomar.conf")));
        ASSERT_TRUE(QFile::link(dotfiles + QStringLiteral("/profile a"), dotfiles + QStringLiteral("/current")));
        ASSERT_TRUE(QFile::link(dotfiles + QStringLiteral("/current/Vellomar.conf"), preferences));
        const auto unlink = qScopeGuard([preferences] {
            const QString led = QFileInfo(preferences).canonicalFilePath();
            QFile::remove(preferences);
            QFile::copy(led, preferences);
        });
        const QString folder = world.path(QStringLiteral("Later Quarantine"));
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_EQ(world.gate.protection(folder), std::nullopt);
        c.change(dotfiles, folder);
        EXPECT_TRUE(QFileInfo(preferences).isSymLink());
        EXPECT_EQ(world.gate.protection(folder), QStringLiteral("it holds the Quarantine"));
        EXPECT_EQ(world.gate.moveToTrash({folder}, world.trash).kind, Kind::refusedProtected);
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok());
}

TEST(RemovalGate, AFileChangedSinceItWasSeenIsRefusedAndTheBatchGoesOn)
{
    GateWorld world;
    const QString changed = world.file(QStringLiteral("a.txt"), "first");
    const QString kept = world.file(QStringLiteral("b.txt"), "second file");
    const auto seenChanged = platform::fileIdentity(changed);
    const auto seenKept = platform::fileIdentity(kept);
    saveOver(changed, "a new version");

    const QList<RemovalRequest> batch = {{changed, seenChanged, QStringLiteral("the scan")},
                                         {kept, seenKept, QStringLiteral("the scan")}};
    QList<RemovalOutcome> outcomes;
    for (const RemovalRequest &request : batch)
        outcomes.append(world.gate.moveToTrash(request, world.trash));
    EXPECT_EQ(outcomes[0].kind, Kind::refusedChanged);
    EXPECT_EQ(outcomes[0].message(), QStringLiteral("“a.txt” changed since the scan — scan again"));
    EXPECT_EQ(readFile(changed), QByteArray("a new version"));
    EXPECT_EQ(outcomes[1].kind, Kind::trashed);
    // Measured as it left, whatever a report said.
    EXPECT_EQ(outcomes[1].bytes, 11);
    EXPECT_TRUE(platform::entryExists(outcomes[1].newPath));

    const QString gone = world.path(QStringLiteral("gone.txt"));
    EXPECT_EQ(world.gate.deletePermanently({gone, seenKept, QStringLiteral("it was listed")}).message(),
              QStringLiteral("“gone.txt” changed since it was listed — scan again"));
}

// A new version saved over the path between the check and the act (at the seam's first step
// of the act) is never the one that goes: it is back at its path and the request is refused.
TEST(RemovalGate, AVersionSavedOverDuringTheActStaysAtItsPath)
{
    const struct {
        const char *name;
        std::function<RemovalOutcome(GateWorld &, const RemovalRequest &)> act;
    } cases[] = {
        {"trash", [](GateWorld &w, const RemovalRequest &r) { return w.gate.moveToTrash(r, w.trash); }},
        {"delete", [](GateWorld &w, const RemovalRequest &r) { return w.gate.deletePermanently(r); }},
        {"move", [](GateWorld &w, const RemovalRequest &r) { return w.gate.move(r, w.path(QStringLiteral("moved.txt"))); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GateWorld world;
        const QString path = world.file(QStringLiteral("doc.txt"), "old version");
        const auto seen = platform::fileIdentity(path);
        const SaveOverAt saver(platform::FileOperation::Rename, path, "new version saved meanwhile");
        const RemovalOutcome result = c.act(world, {path, seen, QStringLiteral("the scan")});
        EXPECT_TRUE(saver.happened());
        EXPECT_EQ(result.kind, Kind::refusedChanged) << result.message().toStdString();
        EXPECT_EQ(readFile(path), QByteArray("new version saved meanwhile"));
        EXPECT_EQ(world.trashCount(), 0);
        EXPECT_FALSE(platform::entryExists(world.path(QStringLiteral("moved.txt"))));
        const QStringList hidden = QDir(world.dir.path()).entryList({QStringLiteral(".vellomar-*")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(hidden.isEmpty()) << hidden.join(QLatin1Char(' ')).toStdString();
    }
}

// A FIFO is never opened in a way that blocks: as a source it is refused, as a taken target
// it is a taken name.
TEST(RemovalGate, AFifoNeverBlocks)
{
    GateWorld world;
    const QString fifo = world.path(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString source = world.file(QStringLiteral("invoice.pdf"), "invoice");

    EXPECT_EQ(world.gate.copy({fifo}, world.path(QStringLiteral("copy"))).kind, Kind::failed);
    EXPECT_EQ(world.gate.checkBeforeQuarantine({fifo}).kind, Kind::failed);
    const RemovalOutcome onto = world.gate.copy({source}, fifo);
    EXPECT_EQ(onto.kind, Kind::failed);
    EXPECT_EQ(onto.error->code, EEXIST);
    EXPECT_EQ(world.gate.move({source}, fifo).error->code, EEXIST);
    EXPECT_EQ(readFile(source), QByteArray("invoice"));
}

TEST(RemovalGate, AMoveOrCopyOntoItselfOrATakenNameChangesNothing)
{
    GateWorld world;
    const QString source = world.file(QStringLiteral("a.pdf"), "a");
    const QString taken = world.file(QStringLiteral("b.pdf"), "b");
    for (const QString &target : {source, taken, world.path(QStringLiteral("./a.pdf"))}) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(world.gate.move({source}, target).error->code, EEXIST);
        EXPECT_EQ(world.gate.copy({source}, target).error->code, EEXIST);
    }
    EXPECT_EQ(readFile(source), QByteArray("a"));
    EXPECT_EQ(readFile(taken), QByteArray("b"));
    const RemovalOutcome copied = world.gate.copy({source}, world.path(QStringLiteral("c.pdf")));
    EXPECT_EQ(copied.kind, Kind::copied);
    EXPECT_EQ(copied.bytes, 1);
}

// Auto-empty: a linked files/ or info/ is never followed, and an entry without its own
// .trashinfo is no Trash entry.
TEST(RemovalGate, TrashEntriesAreRemovedOnlyWithTheirOwnRecordInRealFolders)
{
    GateWorld world;
    const QString documents = world.path(QStringLiteral("Documents"));
    writeFile(documents + QStringLiteral("/thesis.odt"), "thesis");
    const QString infoFolder = world.trash.infoFolder();
    ASSERT_TRUE(QDir().mkpath(infoFolder));
    ASSERT_TRUE(QFile::link(documents, world.trash.filesFolder()));
    writeFile(infoFolder + QStringLiteral("/thesis.odt.trashinfo"), "[Trash Info]\nPath=/x\nDeletionDate=2020-01-01T00:00:00\n");
    platform::Trash::Entry linked{QStringLiteral("thesis.odt"), world.trash.filesFolder() + QStringLiteral("/thesis.odt"),
                                  infoFolder + QStringLiteral("/thesis.odt.trashinfo"), QStringLiteral("/x"), std::nullopt};
    EXPECT_TRUE(world.trash.entries().isEmpty());
    EXPECT_EQ(world.gate.removeTrashEntry(linked, world.trash).kind, Kind::refusedProtected);
    EXPECT_EQ(readFile(documents + QStringLiteral("/thesis.odt")), QByteArray("thesis"));

    ASSERT_TRUE(QFile::remove(world.trash.filesFolder()));
    const QString files = world.trash.filesFolder();
    writeFile(files + QStringLiteral("/old.bin"), "0123456789");
    writeFile(infoFolder + QStringLiteral("/old.bin.trashinfo"), "[Trash Info]\nPath=/old.bin\nDeletionDate=2020-01-01T00:00:00\n");
    writeFile(files + QStringLiteral("/undated.bin"), "undated");
    writeFile(files + QStringLiteral("/piped.bin"), "piped");
    ASSERT_EQ(::mkfifo(QFile::encodeName(infoFolder + QStringLiteral("/piped.bin.trashinfo")).constData(), 0600), 0);

    int removed = 0;
    for (const platform::Trash::Entry &entry : world.trash.entries()) {
        SCOPED_TRACE(entry.name.toStdString());
        const RemovalOutcome result = world.gate.removeTrashEntry(entry, world.trash);
        if (entry.name == QLatin1String("old.bin")) {
            EXPECT_TRUE(entry.hasOwnInfo);
            EXPECT_EQ(result.kind, Kind::deleted);
            EXPECT_EQ(result.bytes, 10);
            ++removed;
        } else {
            EXPECT_FALSE(entry.hasOwnInfo);
            EXPECT_EQ(result.kind, Kind::refusedProtected);
            EXPECT_TRUE(platform::entryExists(entry.path));
        }
    }
    EXPECT_EQ(removed, 1);
}

// Every quarantine passes the gate just before its move: a file saved anew after the scan
// never enters the store.
TEST(RemovalGate, TheStoreAsksTheGateBeforeEachMove)
{
    GateWorld world;
    QuarantineStore store(world.path(QStringLiteral("store")));
    const QString path = world.file(QStringLiteral("user/song.mp3"), "song");
    MediaItem item;
    item.path = path;
    item.byteSize = 4;
    item.identity = *platform::fileIdentity(path);
    saveOver(path, "song, edited");
    const auto made = store.quarantineItems({item}, QStringLiteral("Exact duplicate"), std::nullopt,
                                            QuarantineSource::duplicates);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().message, QStringLiteral("“song.mp3” changed since the scan — scan again"));
    EXPECT_EQ(readFile(path), QByteArray("song, edited"));

    const auto home = store.quarantineItems({MediaItem{.path = platform::HomeLayout::userHome()}}, QStringLiteral("r"),
                                            std::nullopt, QuarantineSource::duplicates);
    EXPECT_FALSE(home.ok());
}

// Empty removes what the user confirmed: a record added after the confirmation stays.
TEST(RemovalGate, EmptyRemovesOnlyTheConfirmedRecords)
{
    GateWorld world;
    QuarantineStore store(world.path(QStringLiteral("store")));
    QList<QuarantineRecord> records;
    for (const char *name : {"a.jpg", "b.jpg", "late.jpg"}) {
        const QString path = world.file(QStringLiteral("user/") + QLatin1String(name), name);
        const auto made = store.quarantineItems({MediaItem{.path = path, .byteSize = qint64(qstrlen(name))}},
                                                QStringLiteral("r"), std::nullopt, QuarantineSource::duplicates);
        ASSERT_TRUE(made.ok());
        records.append(made.value().front());
    }
    ASSERT_TRUE(store.deleteRecords({records[0].id, records[1].id}).ok());
    const auto left = QuarantineManifest::read(store.manifestPath());
    ASSERT_TRUE(left.ok());
    ASSERT_EQ(left.value().size(), 1);
    EXPECT_EQ(left.value().front().id, records[2].id);
    EXPECT_FALSE(platform::entryExists(records[0].quarantinePath));
    EXPECT_FALSE(platform::entryExists(records[1].quarantinePath));
    EXPECT_EQ(readFile(records[2].quarantinePath), QByteArray("late.jpg"));
}

// Across file systems a move is a copy: a version saved over the source just before it is
// copied is not what was checked, so it goes back to its path.
TEST(RemovalGate, AcrossFileSystemsAVersionSavedOverBeforeTheCopyGoesBack)
{
    GateWorld world;
    const QString other = world.path(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(other));
    if (::mount("tmpfs", QFile::encodeName(other).constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    const auto unmount = qScopeGuard([other] { ::umount2(QFile::encodeName(other).constData(), MNT_DETACH); });
    const QString path = world.file(QStringLiteral("scan.pdf"), "old version");
    const auto seen = platform::fileIdentity(path);
    const SaveOverAt saver(platform::FileOperation::Copy, path, "newer version, saved meanwhile");
    const RemovalOutcome moved = world.gate.move({path, seen, QStringLiteral("it was planned")}, other + QStringLiteral("/scan.pdf"));
    EXPECT_TRUE(saver.happened());
    EXPECT_EQ(moved.kind, Kind::refusedChanged) << moved.message().toStdString();
    EXPECT_EQ(readFile(path), QByteArray("newer version, saved meanwhile"));
    EXPECT_FALSE(platform::entryExists(other + QStringLiteral("/scan.pdf")));

    // Unchanged, the same move goes through and reports the bytes that crossed.
    const auto again = platform::fileIdentity(path);
    const RemovalOutcome second = world.gate.move({path, again, QStringLiteral("it was planned")}, other + QStringLiteral("/scan.pdf"));
    EXPECT_EQ(second.kind, Kind::moved);
    EXPECT_EQ(second.bytes, 30);
    EXPECT_FALSE(platform::entryExists(path));
}

// Two mounts of one file system (a bind mount) refuse a rename between them, so a move there
// is a copy: a new file on the same device. What arrived is judged as a copy, and the move
// that happened is reported as one rather than undone as "changed". The seam stands in for
// the second mount, which a test cannot count on making.
TEST(RemovalGate, BetweenTwoMountsOfOneFileSystemAMoveThatCopiedArrives)
{
    const struct {
        const char *name;
        Kind kind;
        std::function<RemovalOutcome(GateWorld &, const RemovalRequest &)> act;
    } cases[] = {
        {"trash", Kind::trashed, [](GateWorld &w, const RemovalRequest &r) { return w.gate.moveToTrash(r, w.trash); }},
        {"move", Kind::moved, [](GateWorld &w, const RemovalRequest &r) { return w.gate.move(r, w.path(QStringLiteral("mirror/scan.pdf"))); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GateWorld world;
        ASSERT_TRUE(QDir().mkpath(world.path(QStringLiteral("mirror"))));
        const QString path = world.file(QStringLiteral("scan.pdf"), "the scanned letter");
        const auto seen = platform::fileIdentity(path);
        ASSERT_TRUE(seen);
        platform::FaultPlan plan;
        plan.simulateCrossDevice(true);
        const RemovalOutcome result = c.act(world, {path, seen, QStringLiteral("it was planned")});
        plan.simulateCrossDevice(false);
        EXPECT_EQ(result.kind, c.kind) << result.message().toStdString();
        EXPECT_EQ(result.bytes, 18);
        EXPECT_FALSE(platform::entryExists(path));
        EXPECT_EQ(readFile(result.newPath), QByteArray("the scanned letter"));
        const auto arrived = platform::fileIdentity(result.newPath);
        ASSERT_TRUE(arrived);
        EXPECT_EQ(arrived->device, seen->device);
        EXPECT_NE(arrived->inode, seen->inode);
    }
}

// The same, on a real bind mount where one can be made (CI runs as root).
TEST(RemovalGate, ThroughABindMountAMoveArrives)
{
    GateWorld world;
    const QString mirror = world.path(QStringLiteral("mirror"));
    const QString elsewhere = world.path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(mirror));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    if (::mount(QFile::encodeName(elsewhere).constData(), QFile::encodeName(mirror).constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "a bind mount cannot be made here; BetweenTwoMountsOfOneFileSystemAMoveThatCopiedArrives "
                        "covers the same arrival";
    const auto unmount = qScopeGuard([mirror] { ::umount2(QFile::encodeName(mirror).constData(), MNT_DETACH); });
    const QString path = world.file(QStringLiteral("scan.pdf"), "the scanned letter");
    const auto seen = platform::fileIdentity(path);
    const RemovalOutcome moved = world.gate.move({path, seen, QStringLiteral("it was planned")}, mirror + QStringLiteral("/scan.pdf"));
    EXPECT_EQ(moved.kind, Kind::moved) << moved.message().toStdString();
    EXPECT_FALSE(platform::entryExists(path));
    EXPECT_EQ(readFile(elsewhere + QStringLiteral("/scan.pdf")), QByteArray("the scanned letter"));
}

// An automated run pointed at a real folder (VELLOMAR_UI_FIXTURE_ROOT) may scan it, but takes
// nothing from it: only the fixture home and the run's own seeded files can leave.
TEST(RemovalGate, AnAutomatedRunTakesNothingFromOutsideItsFixtureHome)
{
    GateWorld world;
    const QString real = world.file(QStringLiteral("Photos/holiday.jpg"), "a user's photo");
    platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"), QStringLiteral("--uitesting")});
    const auto restore = qScopeGuard([] { platform::clearLaunchArgumentsOverride(); });
    const QString seeded = platform::HomeLayout::home() + QStringLiteral("/Pictures/seed.jpg");
    writeFile(seeded, "seed");

    EXPECT_EQ(world.gate.checkBeforeQuarantine({real}).kind, Kind::refusedProtected);
    EXPECT_EQ(world.gate.moveToTrash({real}, world.trash).kind, Kind::refusedProtected);
    EXPECT_EQ(world.gate.deletePermanently({real}).kind, Kind::refusedProtected);
    EXPECT_EQ(readFile(real), QByteArray("a user's photo"));
    EXPECT_EQ(world.gate.checkBeforeQuarantine({seeded}).kind, Kind::quarantined);
    EXPECT_EQ(world.gate.moveToTrash({seeded}, world.trash).kind, Kind::trashed);
}

// A caller checking many files opens a batch so the protected places are resolved once; a
// Quarantine folder chosen while it is open is still protected from the next check on, and
// another gate's batch changes nothing for this one.
TEST(RemovalGate, ABatchStillSeesAQuarantineFolderChosenWhileItIsOpen)
{
    GateWorld world;
    const RemovalGate other;
    const QString folder = world.path(QStringLiteral("Later Quarantine"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const RemovalGate::PlacesBatch otherBatch(other);
    const RemovalGate::PlacesBatch batch(world.gate);
    const RemovalGate::PlacesBatch nested(world.gate);
    EXPECT_EQ(world.gate.protection(folder), std::nullopt);
    EXPECT_EQ(other.protection(folder), std::nullopt);
    ASSERT_TRUE(QuarantineStore::setConfiguredFolderPath(folder).ok());
    const auto giveBack = qScopeGuard([] { EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok()); });
    EXPECT_EQ(world.gate.protection(folder), QStringLiteral("it holds the Quarantine"));
    EXPECT_EQ(other.protection(folder), QStringLiteral("it holds the Quarantine"));
    EXPECT_EQ(world.gate.moveToTrash({folder}, world.trash).kind, Kind::refusedProtected);
}
