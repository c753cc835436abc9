#include "platform/OwnFiles.h"

#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "support/FaultPlan.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

using namespace vellomar::platform;
using vellomar::testing::readFileContents;
using vellomar::testing::TestTree;
using vellomar::testing::treeSnapshot;

namespace {

// What can stand at a recorded path by the time Vellomar acts on it.
enum class Swap { none, savedOver, linkToUserFolder, folderForFile };

// Puts something else at `path` the way a user's program or a reused name would. What was
// there is renamed away rather than deleted, so its inode stays taken and the new entry cannot
// reuse it.
void swapAt(const QString &path, Swap swap, const QString &userFolder)
{
    if (swap == Swap::none)
        return;
    ASSERT_TRUE(QDir().rename(path, path + QStringLiteral(".before")));
    switch (swap) {
    case Swap::none: return;
    case Swap::savedOver:
        vellomar::testing::writeFileContents(path, "the user's document");
        return;
    case Swap::linkToUserFolder:
        ASSERT_TRUE(QFile::link(userFolder, path));
        return;
    case Swap::folderForFile:
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
        vellomar::testing::writeFileContents(path + QStringLiteral("/inside/note.txt"), "the user's note");
        return;
    }
}

// What Vellomar made at the recorded path, and which of the two removals it asks for.
enum class Made { file, folder, emptyFolder };
enum class Removal { ownFile, ownEmptyFolder };

struct RemovalCase {
    const char *name;
    Made made;
    Swap swap;
    Removal removal;
    int refusal; // 0: removed; otherwise the error it is refused with, nothing removed
};

class OwnFileRemoval : public testing::TestWithParam<RemovalCase> {};

TEST_P(OwnFileRemoval, RemovesOnlyWhatVellomarMade)
{
    const RemovalCase &c = GetParam();
    TestTree tree;
    const QString userFolder = tree.folder(QStringLiteral("Documents"));
    tree.write(QStringLiteral("Documents/report.txt"), "keep me");
    const QString path
        = c.made == Made::file ? tree.write(QStringLiteral("scratch"), "ours") : tree.folder(QStringLiteral("scratch"));
    if (c.made == Made::folder)
        tree.write(QStringLiteral("scratch/part.bin"), "ours");
    const std::optional<OwnFile> own = recordOwnFile(path);
    ASSERT_TRUE(own);
    swapAt(path, c.swap, userFolder);
    const auto userBefore = treeSnapshot(userFolder);
    const auto everythingBefore = treeSnapshot(tree.root());

    const Status removed = c.removal == Removal::ownFile ? removeOwnFile(*own) : removeOwnEmptyFolder(*own);

    EXPECT_EQ(removed.ok(), c.refusal == 0) << removed.error().message.toStdString();
    EXPECT_EQ(entryExists(path), c.refusal != 0);
    if (c.refusal != 0) {
        EXPECT_EQ(removed.error().code, c.refusal);
        EXPECT_EQ(treeSnapshot(tree.root()), everythingBefore);
    }
    EXPECT_EQ(treeSnapshot(userFolder), userBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnFileRemoval,
    testing::Values(RemovalCase{"file", Made::file, Swap::none, Removal::ownFile, 0},
                    RemovalCase{"folder", Made::folder, Swap::none, Removal::ownFile, 0},
                    RemovalCase{"fileSavedOver", Made::file, Swap::savedOver, Removal::ownFile, ESTALE},
                    RemovalCase{"folderNowAFile", Made::folder, Swap::savedOver, Removal::ownFile, ESTALE},
                    RemovalCase{"fileNowALinkToUserFolder", Made::file, Swap::linkToUserFolder, Removal::ownFile, ESTALE},
                    RemovalCase{"folderNowALinkToUserFolder", Made::folder, Swap::linkToUserFolder, Removal::ownFile, ESTALE},
                    RemovalCase{"fileNowAFolder", Made::file, Swap::folderForFile, Removal::ownFile, ESTALE},
                    RemovalCase{"emptyFolderOnly", Made::emptyFolder, Swap::none, Removal::ownEmptyFolder, 0},
                    RemovalCase{"emptyFolderOnlyNotOneWithFiles", Made::folder, Swap::none, Removal::ownEmptyFolder, ENOTEMPTY},
                    RemovalCase{"emptyFolderOnlyNotAFile", Made::file, Swap::none, Removal::ownEmptyFolder, ENOTDIR},
                    RemovalCase{"emptyFolderNowAUsersFolder", Made::emptyFolder, Swap::folderForFile, Removal::ownEmptyFolder, ESTALE},
                    RemovalCase{"emptyFolderNowALinkToUserFolder", Made::emptyFolder, Swap::linkToUserFolder,
                                Removal::ownEmptyFolder, ESTALE}),
    [](const testing::TestParamInfo<RemovalCase> &info) { return std::string(info.param.name); });

TEST(OwnFiles, TheRecordFromADescriptorIsTheFileMadeNotWhatThePathHoldsLater)
{
    TestTree tree;
    const QString path = tree.path(QStringLiteral("download.part"));
    QFile made(path);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    const std::optional<OwnFile> own = recordOwnFile(path, made.handle());
    made.close();
    ASSERT_TRUE(own);
    // Renamed away and a user's file of the same name put in its place before the record is used.
    ASSERT_TRUE(QFile::rename(path, tree.path(QStringLiteral("moved.part"))));
    tree.write(QStringLiteral("download.part"), "the user's file");

    EXPECT_EQ(removeOwnFile(*own).error().code, ESTALE);
    EXPECT_EQ(readFileContents(path), QByteArray("the user's file"));
}

TEST(OwnFiles, AMoveNeverReplacesAndRefusesAnotherFile)
{
    TestTree tree;
    const QString path = tree.write(QStringLiteral("out.jpg"), "ours");
    const QString taken = tree.write(QStringLiteral("taken.jpg"), "the user's");
    const std::optional<OwnFile> own = recordOwnFile(path);
    ASSERT_TRUE(own);

    EXPECT_EQ(moveOwnFile(*own, taken).error().code, EEXIST);
    EXPECT_EQ(readFileContents(taken), QByteArray("the user's"));

    const auto moved = moveOwnFile(*own, tree.path(QStringLiteral("placed.jpg")));
    ASSERT_TRUE(moved.ok()) << moved.error().message.toStdString();
    EXPECT_TRUE(moved->identity.isSameFile(own->identity));
    EXPECT_FALSE(entryExists(path));

    // The old record names a path that now holds a user's file.
    tree.write(QStringLiteral("out.jpg"), "the user's new file");
    EXPECT_EQ(moveOwnFile(*own, tree.path(QStringLiteral("again.jpg"))).error().code, ESTALE);
    EXPECT_EQ(readFileContents(path), QByteArray("the user's new file"));
}

TEST(OwnFiles, EntriesAreFoundOnlyInsideVellomarsOwnFolders)
{
    TestTree tree;
    const QString support = supportDirectory();
    const QString state = support + QStringLiteral("/state.json");
    vellomar::testing::writeFileContents(state, "{}");
    const QString cacheEntry = cacheDirectory() + QStringLiteral("/Vellomar/index.bin");
    vellomar::testing::writeFileContents(cacheEntry, "x");
    const QString user = tree.write(QStringLiteral("Documents/state.json"), "the user's");
    const QString otherAppsCache = cacheDirectory() + QStringLiteral("/other-app/index.bin");
    vellomar::testing::writeFileContents(otherAppsCache, "x");

    EXPECT_TRUE(ownEntryAt(state));
    EXPECT_TRUE(ownEntryAt(cacheEntry));
    EXPECT_TRUE(ownEntryAt(privateTempDirectory()));
    EXPECT_FALSE(ownEntryAt(user));
    EXPECT_FALSE(ownEntryAt(otherAppsCache));
    // A path that climbs out of the support folder is judged where it leads.
    EXPECT_FALSE(ownEntryAt(support + QLatin1Char('/') + QDir(support).relativeFilePath(user)));
    EXPECT_FALSE(ownEntryAt(cacheDirectory() + QStringLiteral("/Vellomar/../other-app/index.bin")));
}

TEST(OwnFiles, TheFaultSeamIsAskedBeforeARemoval)
{
    TestTree tree;
    const QString path = tree.write(QStringLiteral("scratch.bin"), "ours");
    const std::optional<OwnFile> own = recordOwnFile(path);
    ASSERT_TRUE(own);
    FaultPlan faults;
    faults.failOperation(FileOperation::Remove, QStringLiteral("scratch.bin"), EIO);

    EXPECT_EQ(removeOwnFile(*own).error().code, EIO);
    EXPECT_TRUE(entryExists(path));
}

} // namespace
