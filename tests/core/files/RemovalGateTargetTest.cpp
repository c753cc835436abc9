// Where a move or a copy may put a file: never into a folder Vellomar keeps. A file put there
// by a rule would sit in the Quarantine without a record, in Vellomar's state or in the Trash.
#include "core/files/RemovalGate.h"

#include "core/files/FolderChoosers.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/Trash.h"

#include "QuarantineTestSupport.h"
#include "RemovalGateTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vellomar;
using namespace vellomar::core;
using gate_test::GateWorld;
using quarantine_test::readFile;
using Kind = RemovalOutcome::Kind;

TEST(RemovalGateTarget, AMoveOrCopyIntoAFolderVellomarKeepsIsRefused)
{
    GateWorld world;
    const QString chosen = world.path(QStringLiteral("Chosen Quarantine"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    EXPECT_TRUE(QuarantineStore::registerStoreFolder(chosen).ok());
    const QString linkToChosen = world.path(QStringLiteral("shortcut"));
    ASSERT_TRUE(QFile::link(chosen, linkToChosen));
    const QString trashFiles = platform::Trash::userTrash().filesFolder();
    const QString config = platform::configDirectory() + QStringLiteral("/Vellomar");
    const QString cache = platform::cacheDirectory() + QStringLiteral("/Vellomar");
    for (const QString &folder : {QuarantineStore::defaultRoot(), platform::supportDirectory(), config, cache, trashFiles})
        ASSERT_TRUE(QDir().mkpath(folder));

    const struct {
        const char *name;
        QString targetFolder;
        QString keptFolder; // named in the refusal
    } cases[] = {
        {"the default Quarantine folder", QuarantineStore::defaultRoot(), QuarantineStore::defaultRoot()},
        {"a chosen Quarantine folder", chosen, chosen},
        {"a chosen Quarantine folder through a link", linkToChosen + QStringLiteral("/sub"), chosen},
        {"Vellomar's support folder", platform::supportDirectory() + QStringLiteral("/new"), platform::supportDirectory()},
        {"Vellomar's settings folder", config, config},
        {"Vellomar's cache folder", cache, cache},
        {"the Trash", trashFiles, platform::Trash::userTrash().root()},
    };
    for (const auto &c : cases) {
        for (const bool copy : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (copy ? " copy" : " move"));
            const QString source = world.file(QStringLiteral("Downloads/report.pdf"), "report");
            const QString target = c.targetFolder + QStringLiteral("/report.pdf");
            const RemovalOutcome result = copy ? world.gate.copy({source}, target) : world.gate.move({source}, target);
            EXPECT_EQ(result.kind, Kind::refusedProtected);
            EXPECT_EQ(result.message(), QStringLiteral("“report.pdf” was left where it is: %1 is kept by Vellomar.")
                                            .arg(abbreviateHomePath(platform::resolvedPath(c.keptFolder))));
            EXPECT_EQ(readFile(source), QByteArray("report"));
            EXPECT_FALSE(platform::entryExists(target));
        }
    }
    // Anywhere else the user's rules file as they say.
    const QString source = world.file(QStringLiteral("Downloads/report.pdf"), "report");
    ASSERT_TRUE(QDir().mkpath(world.path(QStringLiteral("Documents"))));
    ASSERT_TRUE(QDir().mkpath(world.path(QStringLiteral("Archive"))));
    EXPECT_EQ(world.gate.copy({source}, world.path(QStringLiteral("Documents/report.pdf"))).kind, Kind::copied);
    EXPECT_EQ(world.gate.move({source}, world.path(QStringLiteral("Archive/report.pdf"))).kind, Kind::moved);
}

// The store's own moves (into the Quarantine, "Move to Folder…" between its folders, back out
// on restore) never ask the gate about a target: they stay possible.
TEST(RemovalGateTarget, TheStoresOwnMovesStayPossible)
{
    GateWorld world;
    QuarantineStore store(world.path(QStringLiteral("store")));
    const QString other = world.path(QStringLiteral("Other Quarantine"));
    ASSERT_TRUE(QDir().mkpath(other));
    EXPECT_TRUE(QuarantineStore::registerStoreFolder(other).ok());
    const QString path = world.file(QStringLiteral("user/photo.jpg"), "photo");
    const auto made = store.quarantineItems({MediaItem{.path = path, .byteSize = 5}}, QStringLiteral("r"), std::nullopt,
                                            QuarantineSource::duplicates);
    ASSERT_TRUE(made.ok());
    const auto moved = store.relocate(made.value().front(), other);
    ASSERT_TRUE(moved.ok()) << moved.error().message.toStdString();
    EXPECT_TRUE(platform::isSameOrInside(moved.value().quarantinePath, other));
    ASSERT_TRUE(store.restore(moved.value()).ok());
    EXPECT_EQ(readFile(path), QByteArray("photo"));
}
