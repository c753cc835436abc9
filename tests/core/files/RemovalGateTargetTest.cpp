// Where a move or a copy may put a file: never into a folder Vellomar keeps. A file put there
// by a rule would sit in the Quarantine without a record, in Vellomar's state or in the Trash.
#include "core/files/RemovalGate.h"

#include "core/files/FolderChoosers.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/Trash.h"

#include "PrivateMountNamespace.h"
#include "QuarantineTestSupport.h"
#include "RemovalGateTestSupport.h"

#include "platform/HomeLayout.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <unistd.h>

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
    EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(chosen).ok());
    const auto giveBack = qScopeGuard([] { EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok()); });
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

// Folders that received parked files ("Move to Folder…" puts them on record so their files can
// be deleted later) and folders once chosen stay the user's: rules keep filing into them. Only
// the Quarantine folder chosen now is kept, at and below it, and only while it is neither the
// home nor a standard folder.
TEST(RemovalGateTarget, OnlyTheQuarantineFolderChosenNowIsKeptAndNeverAHomeOrStandardFolder)
{
    GateWorld world;
    const QString home = platform::HomeLayout::userHome();
    const QString documents = *platform::HomeLayout::folder(platform::HomeLayout::Folder::documents);
    const QString downloads = *platform::HomeLayout::folder(platform::HomeLayout::Folder::downloads);
    QuarantineStore store(world.path(QStringLiteral("store")));
    for (const QString &folder : {documents, downloads}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = world.file(QStringLiteral("user/parked in %1.jpg").arg(QFileInfo(folder).fileName()), "photo");
        const auto made = store.quarantineItems({MediaItem{.path = path, .byteSize = 5}}, QStringLiteral("r"),
                                                std::nullopt, QuarantineSource::duplicates);
        ASSERT_TRUE(made.ok());
        const auto relocated = store.relocate(made.value().front(), folder);
        ASSERT_TRUE(relocated.ok()) << relocated.error().message.toStdString();
    }
    ASSERT_TRUE(QuarantineStore::registeredStoreFolders().contains(documents)) << "still on record";
    const QString projects = home + QStringLiteral("/Projects");
    ASSERT_TRUE(QDir().mkpath(projects));
    const auto giveBack = qScopeGuard([] { EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok()); });

    // Each row: the Quarantine folder chosen (none: Vellomar's own), the gate (a new one is the
    // next start), and where a rule files.
    const struct {
        const char *name;
        std::optional<QString> chosen;
        bool nextStart;
    } steps[] = {
        {"parked files in Documents and Downloads", std::nullopt, false},
        {"the home chosen", home, false},
        {"Documents chosen", documents, false},
        {"given back", std::nullopt, false},
        {"the next start", std::nullopt, true},
    };
    int filed = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(QuarantineStore::setConfiguredFolderPath(step.chosen).ok());
        const RemovalGate nextStart;
        const RemovalGate &gate = step.nextStart ? nextStart : world.gate;
        for (const QString &folder : QStringList{documents, downloads + QStringLiteral("/Invoices"), projects}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString source = world.file(QStringLiteral("incoming/report-%1.pdf").arg(++filed), "report");
            const QString target = folder + QLatin1Char('/') + QFileInfo(source).fileName();
            const RemovalOutcome moved = gate.move({source}, target);
            EXPECT_EQ(moved.kind, Kind::moved) << folder.toStdString() << ": " << moved.message().toStdString();
            const RemovalOutcome copied = gate.copy({target}, target + QStringLiteral(".copy"));
            EXPECT_EQ(copied.kind, Kind::copied) << folder.toStdString() << ": " << copied.message().toStdString();
        }
    }

    // A folder of the user's chosen now is kept at and below it, never above it.
    const QString parked = world.path(QStringLiteral("Parked"));
    ASSERT_TRUE(QDir().mkpath(parked + QStringLiteral("/inner")));
    ASSERT_TRUE(QuarantineStore::setConfiguredFolderPath(parked).ok());
    for (const QString &folder : QStringList{parked, parked + QStringLiteral("/inner")}) {
        const QString source = world.file(QStringLiteral("incoming/kept.pdf"), "report");
        const RemovalOutcome refused = world.gate.move({source}, folder + QStringLiteral("/kept.pdf"));
        EXPECT_EQ(refused.kind, Kind::refusedProtected) << folder.toStdString();
        EXPECT_EQ(refused.message(), QStringLiteral("“kept.pdf” was left where it is: %1 is kept by Vellomar.")
                                         .arg(abbreviateHomePath(platform::resolvedPath(parked))));
    }
    const QString source = world.file(QStringLiteral("incoming/beside.pdf"), "report");
    EXPECT_EQ(world.gate.move({source}, world.path(QStringLiteral("beside.pdf"))).kind, Kind::moved);
}

// Another drive keeps this user's Trash at its top as ".Trash-<uid>" or ".Trash/<uid>": a file
// a rule files there would be in the Trash without a record of its own, as in the home's.
TEST(RemovalGateTarget, AnotherDrivesTrashIsKeptLikeTheHomes)
{
    GateWorld world;
    const QString drive = world.path(QStringLiteral("drive"));
    ASSERT_TRUE(QDir().mkpath(drive));
    const QString uid = QString::number(::getuid());
    const QString refused = gate_test::inPrivateMountNamespace([&]() -> QString {
        if (QString why = gate_test::mountTmpfs(drive); !why.isEmpty())
            return why;
        const QString ownTrash = drive + QStringLiteral("/.Trash-") + uid;
        const QString sharedTrash = drive + QStringLiteral("/.Trash/") + uid;
        const struct {
            const char *name;
            QString folder;
            QString kept; // named in the refusal, empty when the file goes
        } cases[] = {
            {"the drive's own Trash", ownTrash, ownTrash},
            {"its files", ownTrash + QStringLiteral("/files"), ownTrash},
            {"the drive's shared Trash", sharedTrash + QStringLiteral("/files"), sharedTrash},
            {"another user's Trash", drive + QStringLiteral("/.Trash-") + uid + QStringLiteral("1"), {}},
            {"a folder of the drive", drive + QStringLiteral("/Backup"), {}},
            {"a folder named like a Trash away from a drive's top", world.path(QStringLiteral("notes/.Trash-") + uid), {}},
        };
        for (const auto &c : cases) {
            for (const bool copy : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (copy ? " copy" : " move"));
                EXPECT_TRUE(QDir().mkpath(c.folder));
                const QString source = world.file(QStringLiteral("Downloads/report.pdf"), "report");
                const QString target = c.folder + QStringLiteral("/report.pdf");
                const RemovalOutcome result = copy ? world.gate.copy({source}, target) : world.gate.move({source}, target);
                if (c.kept.isEmpty()) {
                    EXPECT_EQ(result.kind, copy ? Kind::copied : Kind::moved) << result.message().toStdString();
                    EXPECT_TRUE(QFile::remove(target));
                    continue;
                }
                EXPECT_EQ(result.kind, Kind::refusedProtected);
                EXPECT_EQ(result.message(), QStringLiteral("“report.pdf” was left where it is: %1 is kept by Vellomar.")
                                                .arg(abbreviateHomePath(c.kept)));
                EXPECT_FALSE(platform::entryExists(target));
                EXPECT_EQ(readFile(source), QByteArray("report"));
            }
        }
        return {};
    });
    if (!refused.isEmpty())
        GTEST_SKIP() << "no second file system here (" << refused.toStdString() << "), so no drive's Trash to refuse";
}
