// The gate protects what a place is (device and inode), not only what its path says: a second
// path to a quarantined file or to one of Vellomar's folders reaches the same identity.
#include "core/files/RemovalGate.h"

#include "core/quarantine/QuarantineStore.h"
#include "platform/AppPaths.h"
#include "platform/FaultInjection.h"
#include "platform/FileOps.h"
#include "platform/HomeLayout.h"
#include "platform/LaunchArguments.h"

#include "QuarantineTestSupport.h"
#include "RemovalGateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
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

// A hard link gives a quarantined file a second path the manifest does not name (as a bind
// mount of its folder does): the file is still refused by what it is, and a folder holding
// it is refused before anything in it is removed.
TEST(RemovalGateIdentity, AQuarantinedFileReachedByAnotherPathStays)
{
    GateWorld world;
    QuarantineStore store(world.path(QStringLiteral("store")));
    const QuarantineRecord record = quarantined(world, store, QStringLiteral("user/photo.jpg"), "photo");
    ASSERT_TRUE(record.storedInode.has_value());
    const QString alone = world.path(QStringLiteral("photo copy.jpg"));
    ASSERT_EQ(::link(QFile::encodeName(record.quarantinePath).constData(), QFile::encodeName(alone).constData()), 0);
    const QString bundle = world.path(QStringLiteral("bundle"));
    const QString first = world.file(QStringLiteral("bundle/a first.txt"), "first, in walk order");
    const QString held = bundle + QStringLiteral("/z photo.jpg");
    ASSERT_EQ(::link(QFile::encodeName(record.quarantinePath).constData(), QFile::encodeName(held).constData()), 0);

    const RemovalGate &gate = *store.removalGate();
    for (const QString &path : {alone, bundle}) {
        for (const Act &act : kActs) {
            SCOPED_TRACE(path.toStdString() + " " + act.name);
            const RemovalOutcome result = act.run(gate, world, path);
            EXPECT_EQ(result.kind, Kind::refusedProtected) << result.message().toStdString();
            EXPECT_EQ(reasonOf(result), QStringLiteral("it is in the Quarantine.")) << result.message().toStdString();
        }
    }
    EXPECT_EQ(readFile(record.quarantinePath), QByteArray("photo"));
    EXPECT_EQ(readFile(alone), QByteArray("photo"));
    EXPECT_EQ(readFile(held), QByteArray("photo"));
    EXPECT_EQ(readFile(first), QByteArray("first, in walk order"));
    EXPECT_EQ(world.trashCount(), 0);
    EXPECT_FALSE(platform::entryExists(world.path(QStringLiteral("moved"))));
}

// A folder on the way swapped for a link after the gate compared the paths: the path still
// reads as a user's folder, but it leads into a protected place (as a bind mount does), and
// the gate judges where it leads.
TEST(RemovalGateIdentity, APathLeadingIntoAProtectedPlaceIsJudgedWhereItLeads)
{
    GateWorld world;
    QuarantineStore store(world.path(QStringLiteral("store")));
    const QuarantineRecord record = quarantined(world, store, QStringLiteral("kept/photo.jpg"), "stored photo");
    const QString support = platform::supportDirectory();
    ASSERT_TRUE(QDir().mkpath(support));
    const QString state = support + QStringLiteral("/gate-test-state.json");
    writeFile(state, "{\"state\": true}");
    const auto dropState = qScopeGuard([state] { QFile::remove(state); });
    const QString storedName = QFileInfo(record.quarantinePath).fileName();

    // The automated run's case: its fixture home's Pictures swapped for the user's real one.
    const QString realPictures = world.path(QStringLiteral("real Pictures"));
    writeFile(realPictures + QStringLiteral("/holiday.jpg"), "a user's real photo");

    const struct {
        const char *name;
        QString folder; // swapped for a link
        QString target; // where the link leads
        QString file;   // the name asked for in `folder`
        QString reason;
        bool automated = false;
    } cases[] = {
        {"into Vellomar's support folder", world.path(QStringLiteral("user")), support, QFileInfo(state).fileName(),
         QStringLiteral("it is one of Vellomar’s own files.")},
        {"into the Quarantine", world.path(QStringLiteral("user")), QFileInfo(record.quarantinePath).path(), storedName,
         QStringLiteral("it is in the Quarantine.")},
        {"out of an automated run's fixture home", {}, realPictures, QStringLiteral("holiday.jpg"),
         QStringLiteral("an automated run takes nothing from outside its fixture home."), true},
    };
    for (const auto &c : cases) {
        for (const Act &act : kActs) {
            SCOPED_TRACE(std::string(c.name) + " " + act.name);
            if (c.automated)
                platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"), QStringLiteral("--uitesting")});
            const auto plain = qScopeGuard([] { platform::clearLaunchArgumentsOverride(); });
            const QString folder = c.automated ? platform::HomeLayout::home() + QStringLiteral("/Pictures") : c.folder;
            // The user's own file of that name, where the path says it is.
            writeFile(folder + QLatin1Char('/') + c.file, "the user's file");
            const RemovalGate gate(store.manifestPath(), {QFileInfo(store.manifestPath()).path()});
            const SwapForLinkAtManifestRead swap(folder, c.target, store.manifestPath());
            const QString asked = folder + QLatin1Char('/') + c.file;
            const RemovalOutcome result = act.run(gate, world, asked);
            EXPECT_TRUE(swap.happened());
            EXPECT_EQ(result.kind, Kind::refusedProtected) << result.message().toStdString();
            EXPECT_EQ(reasonOf(result), c.reason) << result.message().toStdString();
        }
    }
    EXPECT_EQ(readFile(state), QByteArray("{\"state\": true}"));
    EXPECT_EQ(readFile(record.quarantinePath), QByteArray("stored photo"));
    EXPECT_EQ(readFile(realPictures + QStringLiteral("/holiday.jpg")), QByteArray("a user's real photo"));
    EXPECT_EQ(world.trashCount(), 0);
    EXPECT_FALSE(platform::entryExists(world.path(QStringLiteral("moved"))));
}

// The field's case, on a real bind mount (CI runs as root; elsewhere the mount is refused and
// the test says so): a mirror of the Quarantine or of Vellomar's support folder, and a folder
// that holds a mirror of the Quarantine.
TEST(RemovalGateIdentity, ThroughABindMountTheQuarantineAndVellomarsFilesStay)
{
    GateWorld world;
    QuarantineStore store(world.path(QStringLiteral("store")));
    const QuarantineRecord record = quarantined(world, store, QStringLiteral("kept/photo.jpg"), "stored photo");
    const QString storeFolder = QFileInfo(record.quarantinePath).path();
    const QString support = platform::supportDirectory();
    ASSERT_TRUE(QDir().mkpath(support));
    writeFile(support + QStringLiteral("/gate-mirror-state.json"), "{}");
    const auto dropState = qScopeGuard([support] { QFile::remove(support + QStringLiteral("/gate-mirror-state.json")); });

    const QString storeMirror = world.path(QStringLiteral("mirror of the store"));
    const QString supportMirror = world.path(QStringLiteral("mirror of support"));
    const QString bundle = world.path(QStringLiteral("bundle"));
    const QString first = world.file(QStringLiteral("bundle/a first.txt"), "first, in walk order");
    const QString view = bundle + QStringLiteral("/view");
    QStringList mounted;
    const auto unmount = qScopeGuard([&mounted] {
        for (const QString &point : mounted)
            ::umount2(QFile::encodeName(point).constData(), MNT_DETACH);
    });
    for (const auto &[source, point] : {std::pair{storeFolder, storeMirror}, std::pair{support, supportMirror},
                                        std::pair{storeFolder, view}}) {
        ASSERT_TRUE(QDir().mkpath(point));
        if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(point).constData(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "SKIPPED: a bind mount cannot be made here (" << std::strerror(errno)
                         << "); the deterministic tests above cover the same comparison";
        mounted.append(point);
    }

    const struct {
        const char *name;
        QString path;
        QString reason;
    } cases[] = {
        {"a recorded file seen through a mirror of its folder", storeMirror + QLatin1Char('/') + QFileInfo(record.quarantinePath).fileName(),
         QStringLiteral("it is in the Quarantine.")},
        {"a mirror of the Quarantine folder", storeMirror, QStringLiteral("it holds the Quarantine.")},
        {"a state file seen through a mirror of the support folder", supportMirror + QStringLiteral("/gate-mirror-state.json"),
         QStringLiteral("it is one of Vellomar’s own files.")},
        {"a folder holding a mirror of the Quarantine", bundle, QStringLiteral("it holds the Quarantine.")},
    };
    for (const auto &c : cases) {
        for (const Act &act : {kActs[0], kActs[1], kActs[2]}) {
            SCOPED_TRACE(std::string(c.name) + " " + act.name);
            const RemovalOutcome result = act.run(*store.removalGate(), world, c.path);
            EXPECT_EQ(result.kind, Kind::refusedProtected) << result.message().toStdString();
            EXPECT_EQ(reasonOf(result), c.reason) << result.message().toStdString();
        }
    }
    EXPECT_EQ(readFile(record.quarantinePath), QByteArray("stored photo"));
    EXPECT_EQ(readFile(support + QStringLiteral("/gate-mirror-state.json")), QByteArray("{}"));
    EXPECT_EQ(readFile(first), QByteArray("first, in walk order"));
    EXPECT_EQ(world.trashCount(), 0);
}
