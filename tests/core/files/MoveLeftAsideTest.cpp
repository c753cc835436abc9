// The last step of a move to another drive renames the source aside, checks it and removes it,
// or puts it back when it is not the version copied. When that step can finish neither way (the
// source's drive turned read-only after an I/O error, a failing card, the source's folder
// renamed at that moment), the copy used to be dropped first and the only copy stayed hidden,
// its note forgotten. Here every version stays in sight or is settled at the next start, for
// the gate's move, a move to the Trash and the Quarantine's intake; and a drive that refuses
// no-replace renames and hard links (exfat-fuse) still lets files move off it.
#include "RemovalGateTestSupport.h"

#include "core/files/GateJournal.h"
#include "core/files/QuarantineManifest.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "support/SecondFileSystem.h"

#include <sys/mount.h>

#include <cstring>
#include <functional>

using namespace vellomar;
using namespace vellomar::core;
using gate_test::GateWorld;
using quarantine_test::readFile;
using vellomar::testing::SecondFileSystem;
using vellomar::testing::SecondKind;

namespace {

const QByteArray kChecked = "the version that was checked";
const QByteArray kNewer = "a newer version, saved as the source went";

enum class Caller { gateMove, trashMove, storeIntake };

const char *nameOf(Caller caller)
{
    switch (caller) {
    case Caller::gateMove: return "the gate's move";
    case Caller::trashMove: return "a move to the drive's Trash";
    case Caller::storeIntake: return "the Quarantine";
    }
    return "";
}

QStringList entriesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList hiddenIn(const QString &folder)
{
    QStringList hidden;
    for (const QString &name : entriesIn(folder))
        if (name.startsWith(QLatin1Char('.')))
            hidden.append(name);
    return hidden;
}

// One file moved from `user` to `drive` by one caller, and what the next start makes of it.
class OneMove {
public:
    OneMove(GateWorld &world, QString user, QString drive, Caller caller)
        : m_world(world), m_user(std::move(user)), m_drive(std::move(drive)), m_caller(caller)
    {
        (void)GateJournal().clear();
        source = m_user + QStringLiteral("/photo.jpg");
        quarantine_test::writeFile(source, kChecked);
        QDir().mkpath(arrivals());
    }

    // The folder the copy arrives in.
    QString arrivals() const
    {
        switch (m_caller) {
        case Caller::gateMove: return m_drive + QStringLiteral("/Filed");
        case Caller::trashMove: return m_drive + QStringLiteral("/Trash/files");
        case Caller::storeIntake: return m_drive + QStringLiteral("/Quarantine");
        }
        return {};
    }

    // Runs the move; `saveNewer` saves a newer version over the source once the copy is in
    // place, after the move's last look at it.
    void run(bool saveNewer)
    {
        bool saved = false;
        const platform::StopTest stop = [&] {
            if (saveNewer && !saved && !QDir(arrivals()).entryList(QDir::Files).isEmpty()) {
                saved = true;
                gate_test::saveOver(source, kNewer);
            }
            return false;
        };
        const auto identity = platform::fileIdentity(source);
        switch (m_caller) {
        case Caller::gateMove: {
            const RemovalOutcome moved = m_world.gate.move({source, identity}, arrivals() + QStringLiteral("/photo.jpg"), stop);
            ok = moved.ok();
            message = moved.message();
            break;
        }
        case Caller::trashMove: {
            const RemovalOutcome trashed
                = m_world.gate.moveToTrash({source, identity}, platform::Trash(m_drive + QStringLiteral("/Trash")), stop);
            ok = trashed.ok();
            message = trashed.message();
            break;
        }
        case Caller::storeIntake: {
            MediaItem item;
            item.path = source;
            item.byteSize = kChecked.size();
            item.identity = identity.value_or(platform::FileIdentity{});
            const auto made = store().quarantineItems({item}, QStringLiteral("Exact duplicate"), std::nullopt,
                                                      QuarantineSource::duplicates, {}, stop);
            ok = made.ok();
            message = made.ok() ? QString() : made.error().message;
            recorded = made.ok() ? made.value().size() : 0;
            break;
        }
        }
        EXPECT_EQ(saved, saveNewer);
    }

    // What a restart does: the gate's and the store's notes are settled.
    void nextStart()
    {
        m_world.gate.recoverInterruptedSteps();
        m_store.reset();
        if (m_caller == Caller::storeIntake) {
            EXPECT_TRUE(store().recoverInterruptedChanges().ok());
        }
    }

    // The copies at the destination, by contents.
    QList<QByteArray> arrived() const
    {
        QList<QByteArray> copies;
        for (const QString &name : QDir(arrivals()).entryList(QDir::Files | QDir::Hidden))
            copies.append(readFile(arrivals() + QLatin1Char('/') + name));
        return copies;
    }
    // How many records the Trash or the Quarantine holds for what arrived (the gate's move: 0).
    int listed() const
    {
        if (m_caller == Caller::trashMove)
            return int(entriesIn(m_drive + QStringLiteral("/Trash/info")).size());
        if (m_caller == Caller::storeIntake) {
            const auto records = QuarantineManifest::read(m_world.path(QStringLiteral("store/manifest.json")));
            return records.ok() ? int(records.value().size()) : 0;
        }
        return 0;
    }

    QString source;
    bool ok = false;
    QString message;
    qsizetype recorded = 0;

private:
    QuarantineStore &store()
    {
        if (!m_store) {
            m_store = std::make_unique<QuarantineStore>(m_world.path(QStringLiteral("store")));
            m_store->setFilesRootPath(arrivals());
        }
        return *m_store;
    }

    GateWorld &m_world;
    QString m_user;
    QString m_drive;
    Caller m_caller;
    std::unique_ptr<QuarantineStore> m_store;
};

constexpr Caller kCallers[] = {Caller::gateMove, Caller::trashMove, Caller::storeIntake};

// Every rename of a user's file (not of the move's own hidden names) crosses file systems.
int crossing(platform::FileOperation operation, const QString &path, const QString &user)
{
    return operation == platform::FileOperation::Rename && path.startsWith(user)
            && !path.contains(QStringLiteral("/.vellomar-"))
        ? EXDEV
        : 0;
}

} // namespace

// The source set aside can neither be removed nor go back. The version copied then counts as
// moved (the Trash lists it, the Quarantine records it) and the next start removes it; a newer
// version fails the move with the real error, its copy stays, and the next start puts the newer
// version back at its name. A folder renamed at that moment still finds its aside: the version
// goes back into it, in sight. Nothing is hidden for good, nothing newer dropped.
TEST(MoveLeftAside, EveryVersionIsInSightOrSettledAtTheNextStart)
{
    enum class AtPutBack { fails, folderRenamed };
    const struct {
        const char *name;
        bool newer;        // a newer version is saved as the source goes
        AtPutBack putBack; // what happens as the source would go back
    } cases[] = {
        {"the version copied cannot go nor go back", false, AtPutBack::fails},
        {"a newer version cannot go back", true, AtPutBack::fails},
        {"the version copied goes back into its renamed folder", false, AtPutBack::folderRenamed},
        {"a newer version goes back into its renamed folder", true, AtPutBack::folderRenamed},
    };
    for (const auto &c : cases) {
        for (const Caller caller : kCallers) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(caller));
            GateWorld world;
            const QString user = world.path(QStringLiteral("user"));
            const QString renamed = world.path(QStringLiteral("renamed"));
            OneMove move(world, user, world.path(QStringLiteral("Drive")), caller);
            {
                const platform::ScopedFaultHandler faults([&](platform::FileOperation operation, const QString &path) {
                    const bool aside = path.contains(QStringLiteral("/.vellomar-leaving-"));
                    if (aside && operation == platform::FileOperation::Remove)
                        return EIO;
                    if (aside && operation == platform::FileOperation::Rename) {
                        if (c.putBack == AtPutBack::fails)
                            return EROFS;
                        EXPECT_TRUE(QDir().rename(user, renamed));
                        return 0;
                    }
                    return crossing(operation, path, user);
                });
                move.run(c.newer);
            }
            EXPECT_FALSE(move.message.contains(QStringLiteral(".vellomar"))) << move.message.toStdString();
            const QByteArray kept = c.newer ? kNewer : kChecked;
            if (c.putBack == AtPutBack::folderRenamed) {
                // Back in sight in the renamed folder: the copy goes, as for any put-back.
                EXPECT_FALSE(move.ok);
                EXPECT_EQ(readFile(renamed + QStringLiteral("/photo.jpg")), kept);
                EXPECT_EQ(hiddenIn(renamed), QStringList{});
                EXPECT_EQ(move.arrived(), QList<QByteArray>{});
                continue;
            }
            if (!c.newer) {
                EXPECT_TRUE(move.ok) << move.message.toStdString();
                EXPECT_FALSE(platform::entryExists(move.source));
                if (caller == Caller::storeIntake) {
                    EXPECT_EQ(move.recorded, 1);
                }
            } else {
                EXPECT_FALSE(move.ok);
                EXPECT_TRUE(move.message.contains(QString::fromLocal8Bit(std::strerror(EROFS)))) << move.message.toStdString();
            }
            EXPECT_EQ(move.arrived(), QList<QByteArray>{kChecked});

            move.nextStart();
            EXPECT_EQ(hiddenIn(user), QStringList{});
            EXPECT_EQ(move.arrived(), QList<QByteArray>{kChecked});
            if (c.newer) {
                EXPECT_EQ(readFile(move.source), kNewer);
            } else {
                EXPECT_FALSE(platform::entryExists(move.source));
            }
            if (caller != Caller::gateMove) {
                EXPECT_EQ(move.listed(), 1);
            }
            EXPECT_TRUE(GateJournal().steps().value().isEmpty());
        }
    }
}

namespace {

// The aside of a move whose source lies under `folder` can neither be removed nor renamed (its
// drive read-only after an I/O error); 0 for every other step.
int asideStuckIn(platform::FileOperation operation, const QString &path, const QString &folder)
{
    if (!path.startsWith(folder) || !path.contains(QStringLiteral("/.vellomar-leaving-")))
        return 0;
    if (operation == platform::FileOperation::Remove)
        return EIO;
    return operation == platform::FileOperation::Rename ? EROFS : 0;
}

// The manifest cannot be written (the Quarantine's list cannot be saved).
bool isManifestWrite(platform::FileOperation operation, const QString &path)
{
    return operation == platform::FileOperation::Write && path.contains(QStringLiteral("manifest.json"));
}

// A file of the user's folder, taken into a Quarantine folder on a drive of its own, with two
// folders elsewhere its file can move to.
struct StoreOnADrive {
    StoreOnADrive()
    {
        source = world.file(QStringLiteral("user/photo.jpg"), kChecked);
        EXPECT_TRUE(QDir().mkpath(chosen));
        restart();
        item.path = source;
        item.byteSize = kChecked.size();
        item.identity = platform::fileIdentity(source).value_or(platform::FileIdentity{});
    }
    platform::Result<QList<QuarantineRecord>> intake()
    {
        return store->quarantineItems({item}, QStringLiteral("Exact duplicate"), std::nullopt,
                                      QuarantineSource::duplicates);
    }
    // A new store on the same folders, as the next start makes.
    void restart()
    {
        store = std::make_unique<QuarantineStore>(world.path(QStringLiteral("store")));
        store->setFilesRootPath(chosen);
    }
    QList<QuarantineRecord> records() const
    {
        const auto read = QuarantineManifest::read(world.path(QStringLiteral("store/manifest.json")));
        return read.ok() ? read.value() : QList<QuarantineRecord>{};
    }

    GateWorld world;
    const QString user = world.path(QStringLiteral("user"));
    const QString chosen = world.path(QStringLiteral("Drive/Quarantine"));
    const QString other = world.path(QStringLiteral("Elsewhere/Quarantine"));
    QString source;
    MediaItem item;
    std::unique_ptr<QuarantineStore> store;
};

} // namespace

// A start while the source's drive is still read-only cannot settle the source set aside
// either: its note stays, and the start after, with the drive writable again, settles it.
TEST(MoveLeftAside, ASourceSetAsideIsSettledAtTheFirstStartThatCan)
{
    for (const bool newer : {false, true}) {
        for (const Caller caller : kCallers) {
            SCOPED_TRACE(std::string(newer ? "a newer version" : "the version copied") + ", " + nameOf(caller));
            GateWorld world;
            const QString user = world.path(QStringLiteral("user"));
            OneMove move(world, user, world.path(QStringLiteral("Drive")), caller);
            const auto asideStuck = [&](platform::FileOperation operation, const QString &path) {
                const int stuck = asideStuckIn(operation, path, user);
                return stuck != 0 ? stuck : crossing(operation, path, user);
            };
            {
                const platform::ScopedFaultHandler faults(asideStuck);
                move.run(newer);
            }
            {
                const platform::ScopedFaultHandler faults(asideStuck);
                move.nextStart();
            }
            EXPECT_EQ(hiddenIn(user).size(), 1);
            move.nextStart();
            EXPECT_EQ(hiddenIn(user), QStringList{});
            EXPECT_EQ(move.arrived(), QList<QByteArray>{kChecked});
            if (newer) {
                EXPECT_EQ(readFile(move.source), kNewer);
            } else {
                EXPECT_FALSE(platform::entryExists(move.source));
            }
            EXPECT_TRUE(GateJournal().steps().value().isEmpty());
        }
    }
}

// A restore from a Quarantine folder on the drive whose stored file, set aside, can neither go
// nor go back: the file is restored all the same, and the next start removes the hidden copy
// left in the Quarantine folder.
TEST(MoveLeftAside, ARestoreLeavesNoHiddenCopyInTheQuarantineFolder)
{
    GateWorld world;
    const QString user = world.path(QStringLiteral("user"));
    const QString chosen = world.path(QStringLiteral("Drive/Quarantine"));
    const QString source = world.file(QStringLiteral("user/photo.jpg"), kChecked);
    ASSERT_TRUE(QDir().mkpath(chosen));
    auto store = std::make_unique<QuarantineStore>(world.path(QStringLiteral("store")));
    store->setFilesRootPath(chosen);
    MediaItem item;
    item.path = source;
    item.byteSize = kChecked.size();
    item.identity = platform::fileIdentity(source).value_or(platform::FileIdentity{});
    const auto made = store->quarantineItems({item}, QStringLiteral("Exact duplicate"), std::nullopt,
                                             QuarantineSource::duplicates);
    ASSERT_TRUE(made.ok() && made.value().size() == 1);
    {
        const platform::ScopedFaultHandler faults([&](platform::FileOperation operation, const QString &path) {
            const bool aside = path.contains(QStringLiteral("/.vellomar-leaving-"));
            if (aside && operation == platform::FileOperation::Remove)
                return EIO;
            if (aside && operation == platform::FileOperation::Rename)
                return EROFS;
            return crossing(operation, path, chosen);
        });
        const auto restored = store->restore(made.value().first());
        ASSERT_TRUE(restored.ok()) << restored.error().message.toStdString();
        EXPECT_EQ(readFile(source), kChecked);
    }
    EXPECT_EQ(hiddenIn(chosen).size(), 1);
    store = std::make_unique<QuarantineStore>(world.path(QStringLiteral("store")));
    ASSERT_TRUE(store->recoverInterruptedChanges().ok());
    EXPECT_EQ(entriesIn(chosen), QStringList{});
    EXPECT_EQ(readFile(source), kChecked);
    const auto records = QuarantineManifest::read(world.path(QStringLiteral("store/manifest.json")));
    ASSERT_TRUE(records.ok());
    EXPECT_TRUE(records.value().isEmpty());
    EXPECT_EQ(hiddenIn(user), QStringList{});
}

// The same for the other moves out of a Quarantine folder on the drive: "Move to Folder…" to a
// folder elsewhere, and a file taken in and put back because the list could not be saved. The
// file is where the move left it all the same, and the next start removes the hidden copy left
// in the folder it left.
TEST(MoveLeftAside, AMoveOutOfAQuarantineFolderLeavesNoHiddenCopyBehind)
{
    for (const bool relocating : {true, false}) {
        SCOPED_TRACE(relocating ? "Move to Folder…" : "put back as the list could not be saved");
        StoreOnADrive d;
        if (relocating) {
            const auto made = d.intake();
            ASSERT_TRUE(made.ok() && made.value().size() == 1);
            const platform::ScopedFaultHandler faults([&](platform::FileOperation operation, const QString &path) {
                const int stuck = asideStuckIn(operation, path, d.chosen);
                return stuck != 0 ? stuck : crossing(operation, path, d.chosen);
            });
            const auto moved = d.store->relocate(made.value().first(), d.other);
            ASSERT_TRUE(moved.ok()) << moved.error().message.toStdString();
            EXPECT_EQ(readFile(moved.value().quarantinePath), kChecked);
        } else {
            const platform::ScopedFaultHandler faults([&](platform::FileOperation operation, const QString &path) {
                if (isManifestWrite(operation, path))
                    return ENOSPC;
                const int stuck = asideStuckIn(operation, path, d.chosen);
                return stuck != 0 ? stuck : crossing(operation, path, d.user) | crossing(operation, path, d.chosen);
            });
            EXPECT_FALSE(d.intake().ok());
            EXPECT_EQ(readFile(d.source), kChecked);
        }
        EXPECT_EQ(hiddenIn(d.chosen).size(), 1);
        d.restart();
        ASSERT_TRUE(d.store->recoverInterruptedChanges().ok());
        EXPECT_EQ(entriesIn(d.chosen), QStringList{});
        EXPECT_EQ(hiddenIn(d.user), QStringList{});
        const QList<QuarantineRecord> records = d.records();
        if (relocating) {
            ASSERT_EQ(records.size(), 1);
            EXPECT_EQ(readFile(records.first().quarantinePath), kChecked);
            EXPECT_TRUE(records.first().quarantinePath.startsWith(d.other));
        } else {
            EXPECT_TRUE(records.isEmpty());
            EXPECT_EQ(readFile(d.source), kChecked);
        }
    }
}

// A move out of a Quarantine folder whose list cannot be saved moves the file back ("Move to
// Folder…", a restore); when the copy taken back, set aside, can neither go nor go back, the
// next start finds the file back at its stored path and removes the hidden copy: one stored
// file, on record, nothing else.
TEST(MoveLeftAside, AMoveTakenBackIntoTheQuarantineLeavesOneStoredFile)
{
    for (const bool relocating : {true, false}) {
        SCOPED_TRACE(relocating ? "Move to Folder…" : "a restore");
        StoreOnADrive d;
        const auto made = d.intake();
        ASSERT_TRUE(made.ok() && made.value().size() == 1);
        const QString stored = made.value().first().quarantinePath;
        // The folder the file is taken back from.
        const QString takenBackFrom = relocating ? d.other : d.user;
        {
            const platform::ScopedFaultHandler faults([&](platform::FileOperation operation, const QString &path) {
                if (isManifestWrite(operation, path))
                    return ENOSPC;
                const int stuck = asideStuckIn(operation, path, takenBackFrom);
                return stuck != 0 ? stuck
                                  : crossing(operation, path, d.chosen) | crossing(operation, path, takenBackFrom);
            });
            if (relocating) {
                EXPECT_FALSE(d.store->relocate(made.value().first(), d.other).ok());
            } else {
                EXPECT_FALSE(d.store->restore(made.value().first()).ok());
            }
        }
        EXPECT_EQ(readFile(stored), kChecked);
        EXPECT_EQ(hiddenIn(takenBackFrom).size(), 1);
        d.restart();
        ASSERT_TRUE(d.store->recoverInterruptedChanges().ok());
        EXPECT_EQ(entriesIn(takenBackFrom), QStringList{});
        EXPECT_EQ(entriesIn(d.chosen), QStringList{QFileInfo(stored).fileName()});
        EXPECT_EQ(readFile(stored), kChecked);
        const QList<QuarantineRecord> records = d.records();
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records.first().quarantinePath, stored);
    }
}

// The same with a real drive (a tmpfs, the source's own) turning read-only at that step, as
// ext4 with errors=remount-ro does after an I/O error. Root only; skipped out loud without.
TEST(MoveLeftAside, ASourceDriveTurnedReadOnlyKeepsEveryVersion)
{
    for (const bool newer : {false, true}) {
        for (const Caller caller : kCallers) {
            SCOPED_TRACE(std::string(newer ? "a newer version" : "the version copied") + ", " + nameOf(caller));
            GateWorld world;
            const QString user = world.path(QStringLiteral("user"));
            const SecondFileSystem card(SecondKind::tmpfs, user, world.path(QStringLiteral("scratch")));
            if (!card.mounted())
                GTEST_SKIP() << "SKIPPED OUT LOUD: the source's drive cannot be mounted here: " << card.whyNot().toStdString();
            const QByteArray point = QFile::encodeName(user);
            // The mount turns read-only as it is: a whole file system that still holds a removed
            // file open (the version copied, saved over) refuses to.
            const auto remount = [&](unsigned long flags) {
                return ::mount(nullptr, point.constData(), nullptr, MS_REMOUNT | MS_BIND | flags, nullptr) == 0;
            };
            OneMove move(world, user, world.path(QStringLiteral("Drive")), caller);
            {
                // The version copied turns read-only as it would be removed; a newer one as it
                // would go back.
                const platform::FileOperation at = newer ? platform::FileOperation::Rename : platform::FileOperation::Remove;
                const platform::ScopedFaultHandler readOnly([&](platform::FileOperation operation, const QString &path) {
                    if (operation == at && path.contains(QStringLiteral("/.vellomar-leaving-"))) {
                        EXPECT_TRUE(remount(MS_RDONLY)) << std::strerror(errno);
                    }
                    return 0;
                });
                move.run(newer);
            }
            ASSERT_TRUE(remount(0)) << std::strerror(errno);
            EXPECT_EQ(move.ok, !newer) << move.message.toStdString();
            EXPECT_FALSE(move.message.contains(QStringLiteral(".vellomar"))) << move.message.toStdString();
            EXPECT_EQ(move.arrived(), QList<QByteArray>{kChecked});

            move.nextStart();
            EXPECT_EQ(hiddenIn(user), QStringList{});
            EXPECT_EQ(move.arrived(), QList<QByteArray>{kChecked});
            if (newer) {
                EXPECT_EQ(readFile(move.source), kNewer);
            } else {
                EXPECT_FALSE(platform::entryExists(move.source));
            }
            if (caller != Caller::gateMove) {
                EXPECT_EQ(move.listed(), 1);
            }
        }
    }
}

// A drive that refuses both the no-replace flag of a rename (EINVAL) and hard links (EPERM),
// as exfat-fuse does, stands in the seam for the source's drive only: the copy's own rename at
// the destination works as ever. Files move off it; a newer version saved as the source goes
// is back at its name, or beside it when yet another took the name; nothing is left hidden.
TEST(MoveLeftAside, ADriveWithoutNoReplaceRenamesOrHardLinksLetsFilesMoveOff)
{
    const QByteArray taken = "yet another version saved at the name";
    const struct {
        const char *name;
        bool newer;
        bool nameTaken; // another file takes the name as the newer version would go back
    } cases[] = {
        {"the version copied", false, false},
        {"a newer version saved as the source goes", true, false},
        {"a newer version whose name is taken again", true, true},
    };
    for (const auto &c : cases) {
        for (const Caller caller : kCallers) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(caller));
            GateWorld world;
            const QString user = world.path(QStringLiteral("user"));
            OneMove move(world, user, world.path(QStringLiteral("Drive")), caller);
            {
                const platform::ScopedNoReplaceHandler card([&](platform::NoReplaceWay way, const QString &path) {
                    if (!path.startsWith(user))
                        return 0;
                    return way == platform::NoReplaceWay::renameFlag ? EINVAL : EPERM;
                });
                const platform::ScopedFaultHandler faults([&](platform::FileOperation operation, const QString &path) {
                    if (c.nameTaken && operation == platform::FileOperation::Rename
                        && path.contains(QStringLiteral("/.vellomar-leaving-")))
                        quarantine_test::writeFile(move.source, taken);
                    return crossing(operation, path, user);
                });
                move.run(c.newer);
            }
            EXPECT_EQ(move.ok, !c.newer) << move.message.toStdString();
            EXPECT_EQ(hiddenIn(user), QStringList{});
            if (!c.newer) {
                EXPECT_FALSE(platform::entryExists(move.source));
                EXPECT_EQ(move.arrived(), QList<QByteArray>{kChecked});
                continue;
            }
            EXPECT_EQ(move.arrived(), QList<QByteArray>{});
            if (c.nameTaken) {
                EXPECT_EQ(readFile(move.source), taken);
                EXPECT_EQ(readFile(user + QStringLiteral("/photo-restored-1.jpg")), kNewer);
            } else {
                EXPECT_EQ(readFile(move.source), kNewer);
                EXPECT_EQ(entriesIn(user), QStringList{"photo.jpg"});
            }
        }
    }
}

// The same on a real exfat-fuse drive, where one can be mounted (root, exfat-fuse and
// mkfs.exfat installed); skipped out loud otherwise.
TEST(MoveLeftAside, FilesMoveOffARealExfatFuseDrive)
{
    for (const bool newer : {false, true}) {
        for (const Caller caller : kCallers) {
            SCOPED_TRACE(std::string(newer ? "a newer version saved as the source goes" : "the version copied") + ", "
                         + nameOf(caller));
            GateWorld world;
            const QString user = world.path(QStringLiteral("user"));
            const SecondFileSystem card(SecondKind::exfatFuse, user, world.path(QStringLiteral("scratch")));
            if (!card.mounted())
                GTEST_SKIP() << "SKIPPED OUT LOUD: no exfat-fuse drive can be mounted here: " << card.whyNot().toStdString();
            OneMove move(world, user, world.path(QStringLiteral("Drive")), caller);
            move.run(newer);
            EXPECT_EQ(move.ok, !newer) << move.message.toStdString();
            EXPECT_EQ(hiddenIn(user), QStringList{});
            EXPECT_EQ(move.arrived(), newer ? QList<QByteArray>{} : QList<QByteArray>{kChecked});
            if (newer) {
                EXPECT_EQ(readFile(move.source), kNewer);
            } else {
                EXPECT_FALSE(platform::entryExists(move.source));
            }
        }
    }
}
