// The gate protects what a place is (device and inode), not only what its path says: a second
// path to a quarantined file or to one of Vellomar's folders reaches the same identity.
#include "core/files/RemovalGate.h"

#include "core/files/GateJournal.h"
#include "core/quarantine/QuarantineIntent.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/AppPaths.h"
#include "platform/FaultInjection.h"
#include "platform/FileOps.h"
#include "platform/HomeLayout.h"
#include "platform/LaunchArguments.h"

#include "PrivateMountNamespace.h"
#include "QuarantineTestSupport.h"
#include "RemovalGateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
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
};

const Act kActs[] = {
    {"trash", [](const RemovalGate &g, GateWorld &w, const QString &p) { return g.moveToTrash({p}, w.trash); }},
    {"delete", [](const RemovalGate &g, GateWorld &, const QString &p) { return g.deletePermanently({p}); }},
    {"move", [](const RemovalGate &g, GateWorld &w, const QString &p) { return g.move({p}, w.path(QStringLiteral("moved"))); }},
    {"quarantine", [](const RemovalGate &g, GateWorld &, const QString &p) { return g.checkBeforeQuarantine({p}); }},
};

// Quarantines `relative` (made with `contents`) into a store of its own and returns the record.
QuarantineRecord quarantined(GateWorld &world, QuarantineStore &store, const QString &relative, const QByteArray &contents)
{
    const QString path = world.file(relative, contents);
    const auto made = store.quarantineItems({MediaItem{.path = path, .byteSize = contents.size()}}, QStringLiteral("r"),
                                            std::nullopt, QuarantineSource::duplicates);
    EXPECT_TRUE(made.ok());
    return made.ok() ? made.value().front() : QuarantineRecord{};
}

QString reasonOf(const RemovalOutcome &outcome)
{
    const QString text = outcome.message();
    const qsizetype colon = text.indexOf(QStringLiteral(": "));
    return colon < 0 ? text : text.mid(colon + 2);
}

// Swaps `folder` for a link to `target` the first time the gate reads its manifest: after it
// compared the paths, before it looks at what they lead to and acts. Puts the folder back at
// the end.
class SwapForLinkAtManifestRead {
public:
    SwapForLinkAtManifestRead(const QString &folder, const QString &target, const QString &manifest)
        : m_folder(folder),
          m_handler([this, target, manifest](platform::FileOperation asked, const QString &on) {
              if (asked == platform::FileOperation::Open && on == manifest && !m_done.exchange(true)) {
                  EXPECT_TRUE(QFile::rename(m_folder, m_folder + QStringLiteral(".away")));
                  EXPECT_TRUE(QFile::link(target, m_folder));
              }
              return 0;
          })
    {
    }
    ~SwapForLinkAtManifestRead()
    {
        if (m_done) {
            QFile::remove(m_folder);
            QFile::rename(m_folder + QStringLiteral(".away"), m_folder);
        }
    }
    Q_DISABLE_COPY_MOVE(SwapForLinkAtManifestRead)
    [[nodiscard]] bool happened() const { return m_done; }

private:
    QString m_folder;
    std::atomic<bool> m_done{false};
    platform::ScopedFaultHandler m_handler;
};

} // namespace

// A second path to a protected place, each way one comes about: a hard link (which gives a
// quarantined file a path the manifest does not name, as a bind mount of its folder does), a
// folder on the way swapped for a link after the gate compared the paths (the path still reads
// as a user's folder, but it leads into a protected place), and real bind mounts (CI runs as
// root; where a mount is refused, those rows are said to be left out). Each is refused by what
// it reaches, and a folder holding such a place is refused before anything in it is removed.
TEST(RemovalGateIdentity, ASecondPathToAProtectedPlaceIsRefusedByWhatItReaches)
{
    GateWorld world;
    QuarantineStore store(world.path(QStringLiteral("store")));
    const QuarantineRecord record = quarantined(world, store, QStringLiteral("kept/photo.jpg"), "stored photo");
    ASSERT_TRUE(record.storedInode.has_value());
    const QString storeFolder = QFileInfo(record.quarantinePath).path();
    const QString storedName = QFileInfo(record.quarantinePath).fileName();
    const QString support = platform::supportDirectory();
    ASSERT_TRUE(QDir().mkpath(support));
    const QString state = support + QStringLiteral("/gate-test-state.json");
    writeFile(state, "{\"state\": true}");
    const auto dropState = qScopeGuard([state] { QFile::remove(state); });
    // What no row may touch: its contents afterwards.
    QMap<QString, QByteArray> untouched{{record.quarantinePath, "stored photo"}, {state, "{\"state\": true}"}};

    // Hard links to the stored file: one alone, one in a folder after a file the walk meets first.
    const QString alone = world.path(QStringLiteral("photo copy.jpg"));
    ASSERT_EQ(::link(QFile::encodeName(record.quarantinePath).constData(), QFile::encodeName(alone).constData()), 0);
    const QString linkedBundle = world.path(QStringLiteral("bundle"));
    const QString held = linkedBundle + QStringLiteral("/z photo.jpg");
    untouched.insert(world.file(QStringLiteral("bundle/a first.txt"), "first, in walk order"), "first, in walk order");
    ASSERT_EQ(::link(QFile::encodeName(record.quarantinePath).constData(), QFile::encodeName(held).constData()), 0);
    untouched.insert(alone, "stored photo");
    untouched.insert(held, "stored photo");

    // The automated run's case: its fixture home's Pictures swapped for the user's real one.
    const QString realPictures = world.path(QStringLiteral("real Pictures"));
    untouched.insert(world.file(QStringLiteral("real Pictures/holiday.jpg"), "a user's real photo"), "a user's real photo");
    const QString fixturePictures = []() -> QString {
        platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"), QStringLiteral("--uitesting")});
        const auto plain = qScopeGuard([] { platform::clearLaunchArgumentsOverride(); });
        return platform::HomeLayout::home() + QStringLiteral("/Pictures");
    }();

    // Bind mounts: mirrors of the Quarantine and of the support folder, and a folder that holds
    // a mirror of the Quarantine after a file the walk meets first.
    const QString storeMirror = world.path(QStringLiteral("mirror of the store"));
    const QString supportMirror = world.path(QStringLiteral("mirror of support"));
    const QString mountedBundle = world.path(QStringLiteral("mounted bundle"));
    const QString bundleView = mountedBundle + QStringLiteral("/view");
    untouched.insert(world.file(QStringLiteral("mounted bundle/a first.txt"), "first, in walk order"), "first, in walk order");
    QStringList mounted;
    const auto unmount = qScopeGuard([&mounted] {
        for (const QString &point : mounted)
            ::umount2(QFile::encodeName(point).constData(), MNT_DETACH);
    });
    QString mountRefused;
    for (const auto &[source, point] : {std::pair{storeFolder, storeMirror}, std::pair{support, supportMirror},
                                        std::pair{storeFolder, bundleView}}) {
        ASSERT_TRUE(QDir().mkpath(point));
        if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(point).constData(), nullptr, MS_BIND, nullptr) != 0) {
            mountRefused = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        mounted.append(point);
    }

    const QString inQuarantine = QStringLiteral("it is in the Quarantine.");
    const QString holdsQuarantine = QStringLiteral("it holds the Quarantine.");
    const QString ownFile = QStringLiteral("it is one of Vellomar’s own files.");
    const QString user = world.path(QStringLiteral("user"));
    const struct {
        const char *name;
        QString path;       // what is asked for
        QString reason;
        QString swapTarget; // not empty: the path's folder is swapped for a link to it at the gate's manifest read
        bool automated = false;
        bool bindMount = false;
    } cases[] = {
        {"a hard link to a recorded file", alone, inQuarantine},
        {"a folder holding a hard link to a recorded file", linkedBundle, inQuarantine},
        {"a folder swapped for a link into Vellomar's support folder", user + QLatin1Char('/') + QFileInfo(state).fileName(),
         ownFile, support},
        {"a folder swapped for a link into the Quarantine", user + QLatin1Char('/') + storedName, inQuarantine, storeFolder},
        {"an automated run's Pictures swapped for a link out of its fixture home",
         fixturePictures + QStringLiteral("/holiday.jpg"),
         QStringLiteral("an automated run takes nothing from outside its fixture home."), realPictures, true},
        {"a recorded file seen through a mirror of its folder", storeMirror + QLatin1Char('/') + storedName, inQuarantine,
         {}, false, true},
        {"a mirror of the Quarantine folder", storeMirror, holdsQuarantine, {}, false, true},
        {"a state file seen through a mirror of the support folder", supportMirror + QLatin1Char('/') + QFileInfo(state).fileName(),
         ownFile, {}, false, true},
        {"a folder holding a mirror of the Quarantine", mountedBundle, holdsQuarantine, {}, false, true},
    };
    QStringList leftOut;
    for (const auto &c : cases) {
        if (c.bindMount && !mountRefused.isEmpty()) {
            leftOut.append(QString::fromUtf8(c.name));
            continue;
        }
        for (const Act &act : kActs) {
            SCOPED_TRACE(std::string(c.name) + " " + act.name);
            if (c.automated)
                platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"), QStringLiteral("--uitesting")});
            const auto plain = qScopeGuard([] { platform::clearLaunchArgumentsOverride(); });
            // A gate of its own each time, so it reads the manifest (where a swap happens) again.
            const RemovalGate gate(store.manifestPath(), {store.homePath()});
            std::optional<SwapForLinkAtManifestRead> swap;
            if (!c.swapTarget.isEmpty()) {
                // The user's own file of that name, where the path says it is.
                writeFile(c.path, "the user's file");
                swap.emplace(QFileInfo(c.path).path(), c.swapTarget, store.manifestPath());
            }
            const RemovalOutcome result = act.run(gate, world, c.path);
            if (swap) {
                EXPECT_TRUE(swap->happened());
            }
            EXPECT_EQ(result.kind, Kind::refusedProtected) << result.message().toStdString();
            EXPECT_EQ(reasonOf(result), c.reason) << result.message().toStdString();
        }
    }
    for (auto it = untouched.cbegin(); it != untouched.cend(); ++it)
        EXPECT_EQ(readFile(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(world.trashCount(), 0);
    EXPECT_FALSE(platform::entryExists(world.path(QStringLiteral("moved"))));
    if (!leftOut.isEmpty())
        GTEST_SKIP() << "every other row passed; a bind mount cannot be made here (" << mountRefused.toStdString()
                     << "), so these were left out: " << leftOut.join(QStringLiteral("; ")).toStdString();
}

// The store's own state files and whatever lies in Vellomar's own Quarantine folder are
// Vellomar's however they are reached: by a hard link from a user's folder (always made), and
// through a mirror of the Quarantine folder (a bind mount, in a namespace of its own; skipped
// out loud where none can be made). Deleting the manifest that way would lose every record.
TEST(RemovalGateIdentity, TheStoresOwnFilesAreVellomarsHoweverTheyAreReached)
{
    GateWorld world;
    const QString ownFolder = QuarantineStore::defaultRoot();
    const auto dropStore = qScopeGuard([ownFolder] { QDir(ownFolder).removeRecursively(); });
    QuarantineStore store;
    const QuarantineRecord record = quarantined(world, store, QStringLiteral("kept/photo.jpg"), "stored photo");
    ASSERT_TRUE(QFileInfo(record.quarantinePath).path() == ownFolder);
    const QString manifest = store.manifestPath();
    const QString intent = ownFolder + QLatin1Char('/') + QLatin1String(QuarantineIntent::kFileName);
    writeFile(intent, "[]");
    const QString journal = GateJournal().path();
    writeFile(journal, "[]");
    const auto dropJournal = qScopeGuard([journal] { QFile::remove(journal); });
    const QString leftover = ownFolder + QStringLiteral("/.vellomar-leftover");
    writeFile(leftover, "a store's own scratch file");
    QMap<QString, QByteArray> untouched;
    for (const QString &file : {manifest, intent, journal, leftover, record.quarantinePath})
        untouched.insert(file, readFile(file));

    const QString ownFile = QStringLiteral("it is one of Vellomar’s own files.");
    const auto refusedEverywhere = [&](const QString &path, const QString &reason) {
        for (const Act &act : kActs) {
            SCOPED_TRACE(path.toStdString() + " " + act.name);
            const RemovalOutcome result = act.run(world.gate, world, path);
            EXPECT_EQ(result.kind, Kind::refusedProtected) << result.message().toStdString();
            EXPECT_EQ(reasonOf(result), reason) << result.message().toStdString();
        }
    };
    for (const QString &file : {manifest, intent, journal}) {
        const QString linked = world.path(QStringLiteral("user/") + QFileInfo(file).fileName());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(linked).path()));
        ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(linked).constData()), 0);
        refusedEverywhere(linked, ownFile);
    }

    const QString mirror = world.path(QStringLiteral("mirror"));
    ASSERT_TRUE(QDir().mkpath(mirror));
    const QString refused = gate_test::inPrivateMountNamespace([&]() -> QString {
        if (QString why = gate_test::bindMount(ownFolder, mirror); !why.isEmpty())
            return why;
        for (const QString &file : {manifest, intent, leftover})
            refusedEverywhere(mirror + QLatin1Char('/') + QFileInfo(file).fileName(), ownFile);
        refusedEverywhere(mirror + QLatin1Char('/') + QFileInfo(record.quarantinePath).fileName(),
                          QStringLiteral("it is in the Quarantine."));
        return {};
    });
    for (auto it = untouched.cbegin(); it != untouched.cend(); ++it)
        EXPECT_EQ(readFile(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(world.trashCount(), 0);
    if (!refused.isEmpty())
        GTEST_SKIP() << "the hard links were refused; " << refused.toStdString()
                     << ", so the mirror of the Quarantine folder was left out";
}

// The gate keeps what the protected folders are between checks; one moved away and made again
// at its path is the folder protected from then on, also through a second path to it (a bind
// mount, in a namespace of its own; skipped out loud where none can be made).
TEST(RemovalGateIdentity, AQuarantineFolderMadeAnewAtItsPathIsProtectedThroughASecondPath)
{
    GateWorld world;
    const QString chosen = world.path(QStringLiteral("Chosen Quarantine"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    ASSERT_TRUE(QuarantineStore::setConfiguredFolderPath(chosen).ok());
    const auto giveBack = qScopeGuard([] { EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok()); });
    // A check that looks at what every protected folder is.
    EXPECT_EQ(world.gate.protection(world.file(QStringLiteral("user/a.txt"), "a")), std::nullopt);
    ASSERT_TRUE(QDir().rename(chosen, chosen + QStringLiteral(" before")));
    ASSERT_TRUE(QDir().mkpath(chosen));
    const QString mirror = world.path(QStringLiteral("mirror"));
    ASSERT_TRUE(QDir().mkpath(mirror));
    const QString refused = gate_test::inPrivateMountNamespace([&]() -> QString {
        if (QString why = gate_test::bindMount(chosen, mirror); !why.isEmpty())
            return why;
        for (const Act &act : kActs) {
            SCOPED_TRACE(act.name);
            const RemovalOutcome result = act.run(world.gate, world, mirror);
            EXPECT_EQ(result.kind, Kind::refusedProtected) << result.message().toStdString();
            EXPECT_EQ(reasonOf(result), QStringLiteral("it holds the Quarantine.")) << result.message().toStdString();
        }
        const QString source = world.file(QStringLiteral("user/report.pdf"), "report");
        const RemovalOutcome moved = world.gate.move({source}, mirror + QStringLiteral("/report.pdf"));
        EXPECT_EQ(moved.kind, Kind::refusedProtected) << moved.message().toStdString();
        EXPECT_EQ(readFile(source), QByteArray("report"));
        return {};
    });
    EXPECT_TRUE(QFileInfo(chosen).isDir());
    if (!refused.isEmpty())
        GTEST_SKIP() << refused.toStdString() << ", so no second path to the folder made anew could be tried";
}
