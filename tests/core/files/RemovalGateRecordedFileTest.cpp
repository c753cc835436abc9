// A quarantined file is protected by what it is, and a record says what it is only while its
// stored path still leads to it: device numbers are reused by the next drive (or tmpfs) and
// change when a drive comes back, and a file the user deleted from the Quarantine folder
// frees its inode number for the next new file.
#include "core/files/QuarantineManifest.h"
#include "core/files/RemovalGate.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/FaultInjection.h"
#include "platform/FileContents.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "support/LoopDrive.h"
#include "support/SecondFileSystem.h"

#include "QuarantineTestSupport.h"
#include "RemovalGateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sys/mount.h>
#include <unistd.h>

using namespace vellomar;
using namespace vellomar::core;
using gate_test::GateWorld;
using quarantine_test::readFile;
using quarantine_test::writeFile;
using Kind = RemovalOutcome::Kind;

namespace {

struct Act {
    const char *name;
    std::function<RemovalOutcome(const RemovalGate &, GateWorld &, const QString &)> run;
    Kind done;
};

const Act kActs[] = {
    {"trash", [](const RemovalGate &g, GateWorld &w, const QString &p) { return g.moveToTrash({p}, w.trash); }, Kind::trashed},
    {"delete", [](const RemovalGate &g, GateWorld &, const QString &p) { return g.deletePermanently({p}); }, Kind::deleted},
    {"move", [](const RemovalGate &g, GateWorld &w, const QString &p) {
         static int moves = 0;
         return g.move({p}, w.path(QStringLiteral("moved %1.jpg").arg(++moves)));
     }, Kind::moved},
};

const QString kInQuarantine = QStringLiteral("it is in the Quarantine.");

// Quarantines the file at `path` as a scan lists it (with its modification time).
QuarantineRecord quarantined(QuarantineStore &store, const QString &path)
{
    const platform::FileFacts facts = platform::readFileFacts(path);
    MediaItem item;
    item.path = path;
    item.byteSize = facts.byteSize.value_or(0);
    item.modifiedAt = facts.modifiedAt;
    const auto made = store.quarantineItems({item}, QStringLiteral("r"), std::nullopt, QuarantineSource::duplicates);
    EXPECT_TRUE(made.ok()) << (made.ok() ? std::string() : made.error().message.toStdString());
    return made.ok() ? made.value().front() : QuarantineRecord{};
}

void hardLink(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).path());
    ASSERT_EQ(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0) << to.toStdString();
}

// A record as a store on another drive, or of a file since deleted, leaves it: it names the
// identity `stranger` has now, and a stored path that does not lead to `stranger`.
QuarantineRecord recordNaming(const platform::FileIdentity &stranger, const QString &storedPath)
{
    QuarantineRecord record;
    record.originalPath = QStringLiteral("/nowhere/original.jpg");
    record.quarantinePath = storedPath;
    record.fileName = QFileInfo(storedPath).fileName();
    record.kindRaw = QStringLiteral("photo");
    record.byteSize = stranger.byteSize;
    record.quarantinedAt = QDateTime::currentDateTimeUtc();
    record.reason = QStringLiteral("Exact duplicate");
    record.storedDevice = stranger.device;
    record.storedInode = stranger.inode;
    return record;
}

void expectRefusedAsQuarantined(const RemovalGate &gate, GateWorld &world, const QString &path,
                                const QString &reason = kInQuarantine)
{
    for (const Act &act : kActs) {
        SCOPED_TRACE(act.name);
        const RemovalOutcome result = act.run(gate, world, path);
        EXPECT_EQ(result.kind, Kind::refusedProtected) << result.message().toStdString();
        EXPECT_TRUE(result.message().endsWith(reason)) << result.message().toStdString();
    }
    EXPECT_TRUE(platform::entryExists(path));
    EXPECT_EQ(world.trashCount(), 0);
}

// Each act on a fresh copy of `make()`'s file: none is refused.
void expectTakenEachWay(const RemovalGate &gate, GateWorld &world, const std::function<QString()> &make)
{
    for (const Act &act : kActs) {
        SCOPED_TRACE(act.name);
        const QString path = make();
        ASSERT_FALSE(path.isEmpty());
        const RemovalOutcome result = act.run(gate, world, path);
        EXPECT_EQ(result.kind, act.done) << result.message().toStdString();
    }
}

} // namespace

// The platform reports another device number for the same file system (a drive back on
// another device): a second path to a stored file is still refused, found by its inode and
// confirmed by the record's stored path. Always runs, through the fault seam.
TEST(RemovalGateRecordedFile, AStoredFileOnADriveBackOnAnotherDeviceIsStillProtected)
{
    GateWorld world;
    QuarantineStore store(world.path(QStringLiteral("store")));
    const QuarantineRecord record = quarantined(store, world.file(QStringLiteral("kept/photo.jpg"), "stored photo"));
    ASSERT_TRUE(record.storedDevice.has_value());
    const QString alone = world.path(QStringLiteral("photo copy.jpg"));
    hardLink(record.quarantinePath, alone);
    const QString bundle = world.path(QStringLiteral("bundle"));
    writeFile(bundle + QStringLiteral("/a first.txt"), "first, in walk order");
    hardLink(record.quarantinePath, bundle + QStringLiteral("/z photo.jpg"));

    const uint64_t recorded = *record.storedDevice;
    const platform::ScopedDeviceNumberHandler replugged([recorded](uint64_t device) {
        return device == recorded ? device + 0x100000 : device;
    });
    ASSERT_NE(platform::fileIdentity(alone)->device, recorded);
    const RemovalGate gate(store.manifestPath(), {store.homePath()});
    {
        SCOPED_TRACE("a hard link to the stored file");
        expectRefusedAsQuarantined(gate, world, alone);
    }
    {
        SCOPED_TRACE("a folder holding one");
        expectRefusedAsQuarantined(gate, world, bundle);
    }
    EXPECT_EQ(readFile(record.quarantinePath), "stored photo");
}

// A record whose device and inode numbers another file now has protects nothing when its
// stored path does not lead to that file: the stored file was deleted (the record shows
// "Missing") and the number came back for a new file, or another drive got the device number
// of the one the record was made on. Always runs: the records are written as such stores
// leave them.
TEST(RemovalGateRecordedFile, ARecordProtectsOnlyTheFileItsStoredPathLeadsTo)
{
    GateWorld world;
    const QString manifest = world.path(QStringLiteral("store/manifest.json"));
    const RemovalGate gate(manifest, {world.path(QStringLiteral("store"))});
    const struct {
        const char *name;
        QString storedPath; // what the record names; made with other contents when `storedThere`
        bool storedThere;
    } cases[] = {
        {"the stored file is gone", world.path(QStringLiteral("store/gone.jpg")), false},
        {"the stored path leads to another file", world.path(QStringLiteral("store/other.jpg")), true},
        {"the stored path is on a drive no longer there", QStringLiteral("/media/unplugged/Quarantine/a.jpg"), false},
    };
    int made = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.storedThere)
            writeFile(c.storedPath, "a stored file of its own");
        const auto stranger = [&] {
            const QString path = world.file(QStringLiteral("user/new %1.jpg").arg(++made), "a user's new photo");
            const auto identity = platform::fileIdentity(path);
            EXPECT_TRUE(identity.has_value());
            // Each act's file is named by a record of its own, as the reused number would be.
            auto records = QuarantineManifest::read(manifest);
            QList<QuarantineRecord> list = records.ok() ? records.value() : QList<QuarantineRecord>{};
            list.append(recordNaming(*identity, c.storedPath));
            EXPECT_TRUE(QuarantineManifest::write(list, manifest).ok());
            return path;
        };
        expectTakenEachWay(gate, world, stranger);
        // And a folder holding such a file may go as a whole.
        const QString folder = QFileInfo(stranger()).path();
        const RemovalOutcome removed = gate.deletePermanently({folder});
        EXPECT_EQ(removed.kind, Kind::deleted) << removed.message().toStdString();
    }
}

namespace {

// A real drive for the cases below: an ext4 image in the test's folder, mounted in a mount
// namespace of this process's own. Empty with the reason when none can be made.
QString driveRefusal(const QString &image)
{
    if (const auto refused = vellomar::testing::enterPrivateMountNamespace())
        return *refused;
    if (const auto refused = vellomar::testing::makeExt4Image(image, 8))
        return *refused;
    return {};
}

// Makes new files in the folder `folder` until one gets `inode` (ext4 gives a freed number to
// the next new file or folder); its path, or empty.
QString newFileWithInode(const QString &folder, uint64_t inode)
{
    static int made = 0;
    for (int i = 0; i < 256; ++i) {
        const QString path = folder + QStringLiteral("/new %1.jpg").arg(++made);
        writeFile(path, "a user's new photo");
        if (platform::fileIdentity(path)->inode == inode)
            return path;
    }
    return {};
}

} // namespace

// The Quarantine folder on a drive: the drive unplugged and plugged back on another loop
// device keeps its stored files protected; the device number a drive had, given to the next
// drive, protects nothing of that drive; a stored file the user deleted frees its inode number,
// and the new file that gets it is the user's.
TEST(RemovalGateRecordedFile, OnRealDrivesARecordFollowsItsStoredFileNotItsNumbers)
{
    GateWorld world;
    const QString image = world.path(QStringLiteral("drive.img"));
    if (const QString refused = driveRefusal(image); !refused.isEmpty())
        GTEST_SKIP() << "no loop-mounted ext4 drive can be made here: " << refused.toStdString();
    const QString mount = world.path(QStringLiteral("media/drive"));
    const QString chosen = mount + QStringLiteral("/Quarantine");

    auto drive = std::make_unique<vellomar::testing::LoopDrive>(image, mount);
    if (const auto refused = drive->attach())
        GTEST_SKIP() << "the drive cannot be attached: " << refused->toStdString();
    auto store = std::make_unique<QuarantineStore>(world.path(QStringLiteral("store")));
    ASSERT_TRUE(QDir().mkpath(chosen));
    store->setFilesRootPath(chosen);
    const QString manifest = store->manifestPath();
    writeFile(mount + QStringLiteral("/user/a.jpg"), "a stored photo");
    writeFile(mount + QStringLiteral("/user/gone.jpg"), "deleted by the user");
    writeFile(mount + QStringLiteral("/user/b.jpg"), "restored");
    writeFile(mount + QStringLiteral("/user/c.jpg"), "emptied");
    const QuarantineRecord record = quarantined(*store, mount + QStringLiteral("/user/a.jpg"));
    const QuarantineRecord deleted = quarantined(*store, mount + QStringLiteral("/user/gone.jpg"));
    const QuarantineRecord restored = quarantined(*store, mount + QStringLiteral("/user/b.jpg"));
    const QuarantineRecord emptied = quarantined(*store, mount + QStringLiteral("/user/c.jpg"));
    ASSERT_TRUE(record.storedInode && deleted.storedInode);
    ASSERT_TRUE(record.quarantinePath.startsWith(chosen));
    const QString link = mount + QStringLiteral("/user/a link.jpg");
    hardLink(record.quarantinePath, link);
    const RemovalGate gate(manifest, {store->homePath(), chosen});

    {
        SCOPED_TRACE("a stored file the user deleted: the new file with its inode number is theirs");
        ASSERT_TRUE(QDir().mkpath(mount + QStringLiteral("/new")));
        ASSERT_TRUE(QFile::remove(deleted.quarantinePath));
        const QString stranger = newFileWithInode(mount + QStringLiteral("/new"), *deleted.storedInode);
        if (stranger.isEmpty())
            GTEST_SKIP() << "ext4 gave no new file the freed inode number " << *deleted.storedInode;
        const RemovalOutcome removed = gate.deletePermanently({stranger});
        EXPECT_EQ(removed.kind, Kind::deleted) << removed.message().toStdString();
        EXPECT_EQ(gate.protection(mount + QStringLiteral("/new")), std::nullopt);
        expectRefusedAsQuarantined(gate, world, link);
    }

    {
        SCOPED_TRACE("the drive back on another device");
        const int first = drive->loopNumber();
        drive->unmountKeepingDevice();
        vellomar::testing::LoopDrive again(image, mount);
        if (const auto refused = again.attach(first))
            GTEST_SKIP() << "the drive cannot be attached again: " << refused->toStdString();
        ASSERT_NE(platform::fileIdentity(record.quarantinePath)->device, *record.storedDevice);
        expectRefusedAsQuarantined(gate, world, link);
        expectRefusedAsQuarantined(gate, world, mount + QStringLiteral("/user"));
        EXPECT_EQ(readFile(record.quarantinePath), "a stored photo");
        // And the store still knows its files there: they can be restored and emptied.
        const auto back = store->restore(restored);
        EXPECT_TRUE(back.ok()) << (back.ok() ? std::string() : back.error().message.toStdString());
        EXPECT_EQ(readFile(mount + QStringLiteral("/user/b.jpg")), "restored");
        const platform::Status empty = store->deleteRecords({emptied.id});
        EXPECT_TRUE(empty.ok()) << (empty.ok() ? std::string() : empty.error().message.toStdString());
        EXPECT_FALSE(platform::entryExists(emptied.quarantinePath));
    }

    {
        SCOPED_TRACE("another drive on the device number the first one had");
        drive->detach();
        const int number = int(*record.storedDevice & 0xffffffffu); // loop devices: major 7, minor the number
        const QString other = world.path(QStringLiteral("other.img"));
        ASSERT_EQ(vellomar::testing::makeExt4Image(other, 8), std::nullopt);
        vellomar::testing::LoopDrive next(other, mount);
        if (const auto refused = next.attach(std::nullopt, number))
            GTEST_SKIP() << "loop device " << number << " was taken meanwhile: " << refused->toStdString();
        ASSERT_EQ(platform::fileIdentity(mount)->device, *record.storedDevice);
        const QString photos = mount + QStringLiteral("/photos");
        ASSERT_TRUE(QDir().mkpath(photos));
        const QString stranger = newFileWithInode(photos, *record.storedInode);
        if (stranger.isEmpty())
            GTEST_SKIP() << "the other drive gave no file the inode number " << *record.storedInode;
        expectTakenEachWay(gate, world, [&, made = 0]() mutable {
            return made++ == 0 ? stranger : newFileWithInode(photos, *record.storedInode);
        });
    }
}

// A folder that received parked files ("Move to Folder…") stays on record so its files can be
// deleted later, but holds no Quarantine of its own: while it holds a recorded file, it and the
// folder above it are refused; once every file was restored, both are the user's again.
TEST(RemovalGateRecordedFile, AFolderThatReceivedParkedFilesIsTheUsersOnceTheyAreRestored)
{
    GateWorld world;
    QuarantineStore store(world.path(QStringLiteral("store")));
    const RemovalGate gate(store.manifestPath(), {store.homePath()});
    const QString parent = world.path(QStringLiteral("Projects"));
    const QString parked = parent + QStringLiteral("/Parked");
    QList<QuarantineRecord> records;
    for (const QString name : {"a.jpg", "b.jpg"}) {
        const QuarantineRecord made = quarantined(store, world.file(QStringLiteral("user/") + name, "a photo"));
        const auto moved = store.relocate(made, parked);
        ASSERT_TRUE(moved.ok()) << moved.error().message.toStdString();
        records.append(moved.value());
    }
    ASSERT_TRUE(QuarantineStore::registeredStoreFolders().contains(parked));

    const auto back = store.restore(records.takeFirst());
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    for (const QString &folder : {parked, parent}) {
        SCOPED_TRACE("one record left: " + folder.toStdString());
        expectRefusedAsQuarantined(gate, world, folder);
    }

    const auto last = store.restore(records.takeFirst());
    ASSERT_TRUE(last.ok()) << last.error().message.toStdString();
    ASSERT_TRUE(QuarantineStore::registeredStoreFolders().contains(parked)) << "still on record";
    for (const QString &folder : {parked, parent}) {
        SCOPED_TRACE("every file restored: " + folder.toStdString());
        const QString away = world.path(QStringLiteral("moved away"));
        const RemovalOutcome moved = gate.move({folder}, away);
        EXPECT_EQ(moved.kind, Kind::moved) << moved.message().toStdString();
        const RemovalOutcome movedBack = gate.move({away}, folder);
        EXPECT_EQ(movedBack.kind, Kind::moved) << movedBack.message().toStdString();
    }
    for (const QString &folder : {parked, parent}) {
        SCOPED_TRACE("every file restored: " + folder.toStdString());
        const RemovalOutcome trashed = gate.moveToTrash({folder}, world.trash);
        EXPECT_EQ(trashed.kind, Kind::trashed) << trashed.message().toStdString();
    }
    EXPECT_FALSE(platform::entryExists(parent));
}

// The user renamed a folder above the chosen Quarantine folder outside Vellomar: the records'
// stored paths lead nowhere, and the folder's new name is no Quarantine folder. A stored file
// there is still known by its device, inode, size and modification time, so neither it nor a
// folder holding it may go.
TEST(RemovalGateRecordedFile, AStoredFileWhoseFolderWasRenamedIsStillProtected)
{
    GateWorld world;
    QuarantineStore store(world.path(QStringLiteral("store")));
    const QString chosen = world.path(QStringLiteral("Drive/Quarantine"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    const auto giveBack = qScopeGuard([] { EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok()); });
    ASSERT_TRUE(QuarantineStore::setConfiguredFolderPath(chosen).ok());
    store.setFilesRootPath(chosen);
    const QuarantineRecord record = quarantined(store, world.file(QStringLiteral("user/photo.jpg"), "stored photo"));
    ASSERT_TRUE(record.quarantinePath.startsWith(chosen));
    const RemovalGate gate(store.manifestPath(), {store.homePath()});

    const QString renamed = world.path(QStringLiteral("Drive renamed"));
    ASSERT_EQ(::rename(QFile::encodeName(world.path(QStringLiteral("Drive"))).constData(), QFile::encodeName(renamed).constData()), 0);
    ASSERT_FALSE(platform::entryExists(record.quarantinePath));
    const QString storedNow = renamed + QStringLiteral("/Quarantine/") + QFileInfo(record.quarantinePath).fileName();
    for (const QString &path : QStringList{storedNow, renamed + QStringLiteral("/Quarantine"), renamed}) {
        SCOPED_TRACE(path.toStdString());
        expectRefusedAsQuarantined(gate, world, path);
    }
    EXPECT_EQ(readFile(storedNow), "stored photo");
}

// A record whose stored path leads nowhere names a file by all four of device, inode, size and
// modification time: a new file that got the freed inode number of a deleted stored file
// differs in size or time, and is the user's, even with the stored file's name in a folder of
// the stored folder's name. On a drive that numbers its files anew, where the record knows its
// file by that place, size and time, a file that differs in size or time is the user's too.
TEST(RemovalGateRecordedFile, ARecordLeadingNowhereProtectsOnlyAFileLikeItInAllFour)
{
    GateWorld world;
    const QString manifest = world.path(QStringLiteral("store/manifest.json"));
    const RemovalGate gate(manifest, {world.path(QStringLiteral("store"))});
    const struct {
        const char *name;
        int64_t sizeDifference;
        int64_t secondsEarlier; // the record's time before the file's
        uint64_t inodeDifference;
        bool renumbered; // the drive numbers its files anew at every mount
    } cases[] = {
        {"another size", 1, 0, 0, false},
        {"another modification time", 0, 5, 0, false},
        {"another inode on a drive that keeps its numbers", 0, 0, 1, false},
        {"another size on a drive that renumbers", 1, 0, 0, true},
        {"another modification time on a drive that renumbers", 0, 5, 0, true},
    };
    const uint64_t drive = platform::fileIdentity(world.dir.path())->device;
    int made = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<platform::ScopedInodeNumberHandler> renumbered;
        if (c.renumbered)
            renumbered.emplace([drive](uint64_t device, uint64_t inode) -> std::optional<uint64_t> {
                return device == drive ? std::optional<uint64_t>(inode ^ 0x5a5a0000u) : std::nullopt;
            });
        expectTakenEachWay(gate, world, [&] {
            const QString path = world.file(QStringLiteral("user/new %1.jpg").arg(++made), "a user's new photo");
            const auto identity = platform::fileIdentity(path);
            EXPECT_TRUE(identity.has_value());
            QuarantineRecord record = recordNaming(*identity, world.path(QStringLiteral("gone/user/new %1.jpg").arg(made)));
            record.byteSize += c.sizeDifference;
            *record.storedInode += c.inodeDifference;
            record.modifiedAt = QDateTime::fromMSecsSinceEpoch(identity->modifiedNanoseconds / 1'000'000, Qt::UTC)
                                    .addSecs(-c.secondsEarlier);
            EXPECT_TRUE(QuarantineManifest::write({record}, manifest).ok());
            return path;
        });
    }
}

// FAT and exFAT number their files anew at every mount (the platform renumbers the test's file
// system through the fault seam): the user renamed a folder above the chosen Quarantine folder
// on such a card and plugged it back, so neither the stored path nor the inode leads to the
// stored file. The chosen folder kept its own name: the stored file's name and its folder's,
// its size and modification time say it, so neither the renamed folder nor anything holding
// the stored file may go, and the refusal names the record. Once the folder has its old name
// back, the file is restored. A duplicate's keeper of the same name, size and time in another
// folder of the card is the user's.
TEST(RemovalGateRecordedFile, OnADriveThatRenumbersAStoredFileUnderARenamedFolderIsKnownByItsPlace)
{
    GateWorld world;
    QuarantineStore store(world.path(QStringLiteral("store")));
    const QString card = world.path(QStringLiteral("Card"));
    const QString chosen = card + QStringLiteral("/Stuff/Quarantine");
    ASSERT_TRUE(QDir().mkpath(chosen));
    const auto giveBack = qScopeGuard([] { EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok()); });
    ASSERT_TRUE(QuarantineStore::setConfiguredFolderPath(chosen).ok());
    store.setFilesRootPath(chosen);
    const QDateTime taken = QDateTime(QDate(2024, 7, 14), QTime(10, 30, 2), Qt::UTC);
    const auto photo = [&](const QString &relative) {
        const QString path = world.file(relative, "a photo kept twice");
        EXPECT_TRUE(platform::setModificationTime(path, taken).ok());
        return path;
    };
    const QString original = photo(QStringLiteral("Card/DCIM/photo.jpg"));
    const QString keeper = photo(QStringLiteral("Card/Keep/photo.jpg"));
    const QuarantineRecord record = quarantined(store, original);
    ASSERT_EQ(record.quarantinePath, chosen + QStringLiteral("/photo.jpg"));
    const RemovalGate gate(store.manifestPath(), {store.homePath()});

    const uint64_t drive = platform::fileIdentity(card)->device;
    const platform::ScopedInodeNumberHandler replugged([drive](uint64_t device, uint64_t inode) -> std::optional<uint64_t> {
        return device == drive ? std::optional<uint64_t>(inode ^ 0x5a5a0000u) : std::nullopt;
    });
    const QString renamed = card + QStringLiteral("/Stuff renamed");
    ASSERT_TRUE(QDir().rename(card + QStringLiteral("/Stuff"), renamed));
    const QString storedNow = renamed + QStringLiteral("/Quarantine/photo.jpg");
    ASSERT_FALSE(platform::keepsInodeNumbers(storedNow));
    ASSERT_NE(platform::fileIdentity(storedNow)->inode, *record.storedInode);

    const QString why = QStringLiteral("a file in the Quarantine stored as “%1”; to restore it, give its folder that "
                                       "path again, or remove it from the Quarantine’s list.")
                            .arg(record.quarantinePath);
    for (const QString &folder : QStringList{renamed, renamed + QStringLiteral("/Quarantine")}) {
        SCOPED_TRACE(folder.toStdString());
        expectRefusedAsQuarantined(gate, world, folder, QStringLiteral("it holds “photo.jpg”, ") + why);
    }
    {
        SCOPED_TRACE("the stored file itself");
        expectRefusedAsQuarantined(gate, world, storedNow, QStringLiteral("it is “photo.jpg”, ") + why);
    }
    EXPECT_EQ(readFile(storedNow), "a photo kept twice");

    {
        SCOPED_TRACE("the keeper, of the same name, size and time in another folder");
        expectTakenEachWay(gate, world, [&] { return photo(QStringLiteral("Card/Keep/photo.jpg")); });
        (void)photo(QStringLiteral("Card/Keep/photo.jpg"));
        const RemovalOutcome removed = gate.deletePermanently({QFileInfo(keeper).path()});
        EXPECT_EQ(removed.kind, Kind::deleted) << removed.message().toStdString();
    }

    ASSERT_TRUE(QDir().rename(renamed, card + QStringLiteral("/Stuff")));
    const auto back = store.restore(record);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(readFile(original), "a photo kept twice");
    EXPECT_FALSE(platform::entryExists(record.quarantinePath));
}

namespace {

// Runs a tool of the system; empty when it ran and succeeded, else why not.
QString runTool(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    const QString found = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                                   QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (found.isEmpty())
        return program + QStringLiteral(" is not installed");
    QProcess process;
    process.start(found, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return {};
}

// A memory card of a file system that numbers its files anew at every mount, mounted in this
// process's own mount namespace, that can be unplugged and plugged back.
class Card {
public:
    virtual ~Card() = default;
    // Why it could not be mounted; empty when it was.
    [[nodiscard]] virtual QString whyNot() const = 0;
    // Unmounts it and mounts it again; empty when done, else why not.
    [[nodiscard]] virtual QString replug() = 0;
};

// A FAT image through the kernel's vfat.
class FatCard final : public Card {
public:
    FatCard(const QString &mountPoint, const QString &scratch)
        : m_mountPoint(mountPoint), m_image(scratch + QStringLiteral("/fat.img")),
          m_drive(vellomar::testing::SecondKind::vfat, mountPoint, scratch)
    {
    }
    QString whyNot() const override { return m_drive.mounted() ? QString() : m_drive.whyNot(); }
    QString replug() override
    {
        if (::umount2(QFile::encodeName(m_mountPoint).constData(), 0) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        return runTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), m_image, m_mountPoint});
    }

private:
    QString m_mountPoint;
    QString m_image;
    vellomar::testing::SecondFileSystem m_drive;
};

// An exFAT image through exfat-fuse, on a loop device.
class ExfatFuseCard final : public Card {
public:
    ExfatFuseCard(const QString &mountPoint, const QString &scratch) : m_mountPoint(mountPoint)
    {
        QDir().mkpath(mountPoint);
        QDir().mkpath(scratch);
        const QString image = scratch + QStringLiteral("/exfat.img");
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(32LL * 1024 * 1024)) {
            m_whyNot = QStringLiteral("no image file could be made");
            return;
        }
        file.close();
        m_whyNot = runTool(QStringLiteral("mkfs.exfat"), {image});
        if (m_whyNot.isEmpty())
            m_whyNot = runTool(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image}, &m_loop);
        if (m_whyNot.isEmpty())
            m_whyNot = mount();
    }
    ~ExfatFuseCard() override
    {
        if (m_mounted)
            (void)::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
        if (!m_loop.isEmpty())
            (void)runTool(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
    }
    QString whyNot() const override { return m_whyNot; }
    QString replug() override
    {
        if (::umount2(QFile::encodeName(m_mountPoint).constData(), 0) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        m_mounted = false;
        return mount();
    }

private:
    QString mount()
    {
        const QString why = runTool(QStringLiteral("mount.exfat-fuse"), {m_loop, m_mountPoint});
        m_mounted = why.isEmpty();
        return why;
    }

    QString m_mountPoint;
    QString m_loop;
    QString m_whyNot;
    bool m_mounted = false;
};

} // namespace

// The same on real cards (root only; each kind skipped where it cannot be mounted): the card
// is unplugged after the folder above the chosen Quarantine folder was renamed and plugged
// back, so it numbers its files anew (and keeps their times to 2 seconds on FAT). The stored
// file is put in place as the store leaves it, with the record the store writes for it.
TEST(RemovalGateRecordedFile, OnRealCardsAStoredFileUnderARenamedFolderIsHeldAfterAReplug)
{
    const struct {
        const char *name;
        std::function<std::unique_ptr<Card>(const QString &, const QString &)> make;
    } kinds[] = {
        {"FAT", [](const QString &m, const QString &s) { return std::make_unique<FatCard>(m, s); }},
        {"exfat-fuse", [](const QString &m, const QString &s) { return std::make_unique<ExfatFuseCard>(m, s); }},
    };
    int ran = 0;
    QStringList notMounted;
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        GateWorld world;
        const QString card = world.path(QStringLiteral("media/card"));
        const std::unique_ptr<Card> drive = kind.make(card, world.path(QStringLiteral("scratch")));
        if (const QString why = drive->whyNot(); !why.isEmpty()) {
            notMounted.append(QString::fromUtf8(kind.name) + QStringLiteral(": ") + why);
            continue;
        }
        ++ran;
        const QString manifest = world.path(QStringLiteral("store/manifest.json"));
        const QString stored = card + QStringLiteral("/Stuff/Quarantine/photo.jpg");
        writeFile(stored, "a photo on a card");
        const auto identity = platform::fileIdentity(stored);
        ASSERT_TRUE(identity.has_value());
        QStringList others;
        for (int i = 1; i <= 3; ++i)
            others.append(world.file(QStringLiteral("media/card/DCIM/%1.jpg").arg(i), "another photo"));
        QuarantineRecord record = recordNaming(*identity, stored);
        record.modifiedAt = QDateTime::fromMSecsSinceEpoch(identity->modifiedNanoseconds / 1'000'000, Qt::UTC);
        record.storedFolderPath = QFileInfo(stored).path();
        ASSERT_TRUE(QuarantineManifest::write({record}, manifest).ok());
        const RemovalGate gate(manifest, {world.path(QStringLiteral("store"))});

        const QString renamed = card + QStringLiteral("/Stuff renamed");
        ASSERT_TRUE(QDir().rename(card + QStringLiteral("/Stuff"), renamed));
        ASSERT_EQ(drive->replug(), QString());
        // The drive numbers files as they are looked up: others first, as a photo viewer would.
        for (const QString &other : std::as_const(others))
            ASSERT_EQ(readFile(other), "another photo");
        const QString storedNow = renamed + QStringLiteral("/Quarantine/photo.jpg");
        ASSERT_EQ(readFile(storedNow), "a photo on a card");
        ASSERT_FALSE(platform::keepsInodeNumbers(storedNow));
        ASSERT_NE(platform::fileIdentity(storedNow)->inode, *record.storedInode);

        const QString why = QStringLiteral("a file in the Quarantine stored as “%1”; to restore it, give its folder "
                                           "that path again, or remove it from the Quarantine’s list.")
                                .arg(stored);
        expectRefusedAsQuarantined(gate, world, renamed, QStringLiteral("it holds “photo.jpg”, ") + why);
        EXPECT_EQ(readFile(storedNow), "a photo on a card");
    }
    if (ran == 0)
        GTEST_SKIP() << "no card can be mounted here: " << notMounted.join(QStringLiteral("; ")).toStdString();
}
