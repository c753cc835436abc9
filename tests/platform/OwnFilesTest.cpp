#include "platform/OwnFiles.h"

#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "support/FaultPlan.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <type_traits>

using namespace vellomar::platform;
using vellomar::testing::readFileContents;
using vellomar::testing::TestTree;
using vellomar::testing::treeSnapshot;

namespace {

// A scratch folder of the test's own inside Vellomar's private temporary folder, where
// Vellomar's own files lie; removed with it.
class OwnScratch {
public:
    OwnScratch() : m_dir(privateTempDirectory() + QStringLiteral("/test-XXXXXX"))
    {
        EXPECT_TRUE(m_dir.isValid()) << m_dir.errorString().toStdString();
    }
    [[nodiscard]] QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString write(const QString &relative, const QByteArray &contents)
    {
        vellomar::testing::writeFileContents(path(relative), contents);
        return path(relative);
    }
    QString folder(const QString &relative)
    {
        EXPECT_TRUE(QDir().mkpath(path(relative)));
        return path(relative);
    }

private:
    QTemporaryDir m_dir;
};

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
    OwnScratch own;
    const QString userFolder = tree.folder(QStringLiteral("Documents"));
    tree.write(QStringLiteral("Documents/report.txt"), "keep me");
    const QString path
        = c.made == Made::file ? own.write(QStringLiteral("scratch"), "ours") : own.folder(QStringLiteral("scratch"));
    if (c.made == Made::folder)
        own.write(QStringLiteral("scratch/part.bin"), "ours");
    const std::optional<OwnFile> recorded = recordOwnFile(path);
    ASSERT_TRUE(recorded);
    swapAt(path, c.swap, userFolder);
    const auto userBefore = treeSnapshot(userFolder);
    const auto everythingBefore = treeSnapshot(tree.root());

    const auto ownBefore = treeSnapshot(QFileInfo(path).path());
    const Status removed = c.removal == Removal::ownFile ? removeOwnFile(*recorded) : removeOwnEmptyFolder(*recorded);

    EXPECT_EQ(removed.ok(), c.refusal == 0) << removed.error().message.toStdString();
    EXPECT_EQ(entryExists(path), c.refusal != 0);
    if (c.refusal != 0) {
        EXPECT_EQ(removed.error().code, c.refusal);
        EXPECT_EQ(treeSnapshot(tree.root()), everythingBefore);
        EXPECT_EQ(treeSnapshot(QFileInfo(path).path()), ownBefore);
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
    OwnScratch scratch;
    const QString path = scratch.write(QStringLiteral("out.jpg"), "ours");
    const QString taken = tree.write(QStringLiteral("taken.jpg"), "the user's");
    const std::optional<OwnFile> own = recordOwnFile(path);
    ASSERT_TRUE(own);

    EXPECT_EQ(moveOwnFile(*own, taken).error().code, EEXIST);
    EXPECT_EQ(readFileContents(taken), QByteArray("the user's"));

    const auto moved = moveOwnFile(*own, tree.path(QStringLiteral("placed.jpg")));
    ASSERT_TRUE(moved.ok()) << moved.error().message.toStdString();
    EXPECT_TRUE(moved->identity().isSameFile(own->identity()));
    EXPECT_FALSE(entryExists(path));
    // The file moved stays Vellomar's at its new place: it can be moved on from there.
    const auto onward = moveOwnFile(moved.value(), tree.path(QStringLiteral("onward.jpg")));
    ASSERT_TRUE(onward.ok()) << onward.error().message.toStdString();
    EXPECT_EQ(readFileContents(tree.path(QStringLiteral("onward.jpg"))), QByteArray("ours"));

    // The old record names a path that now holds a user's file.
    scratch.write(QStringLiteral("out.jpg"), "the user's new file");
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

// Only what lies in Vellomar's own folders, judged by where the path leads, becomes one of its
// own files by path: a user's file named directly, or reached through a link inside the
// private temporary folder that leads out, is never recorded, so it can be neither removed
// nor moved through here. The link itself is Vellomar's, and removing it leaves what it
// leads to.
TEST(OwnFiles, AUsersFileIsNeverRecordedByPathHoweverThePathReachesIt)
{
    TestTree tree;
    OwnScratch scratch;
    const QString user = tree.write(QStringLiteral("Documents/report.txt"), "the user's");
    const QString userFolder = QFileInfo(user).path();
    const QString out = scratch.path(QStringLiteral("out"));
    ASSERT_TRUE(QFile::link(userFolder, out));
    const QString throughLink = out + QStringLiteral("/report.txt");
    ASSERT_EQ(readFileContents(throughLink), QByteArray("the user's"));

    for (const QString &path : {user, userFolder, throughLink}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(recordOwnFile(path));
        EXPECT_FALSE(recordOwnRegularFile(path));
        EXPECT_FALSE(ownEntryAt(path));
    }
    const std::optional<OwnFile> link = ownEntryAt(out);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->identity().kind, FileIdentity::Kind::symbolicLink);
    EXPECT_TRUE(removeOwnFile(*link).ok());
    EXPECT_FALSE(entryExists(out));
    EXPECT_EQ(readFileContents(user), QByteArray("the user's"));
}

// An own file is made only by the functions that judge it; a path and an identity put together
// anywhere else are not one.
static_assert(!std::is_aggregate_v<OwnFile>);
static_assert(!std::is_constructible_v<OwnFile, QString, FileIdentity>);

// A file made in an earlier run and noted with its identity is Vellomar's only while its path
// still holds that file.
TEST(OwnFiles, ANotedFileIsOnlyTheFileNoted)
{
    TestTree tree;
    const QString path = tree.write(QStringLiteral("Downloads/.download"), "partial");
    const FileIdentity noted = *fileIdentity(path);
    ASSERT_TRUE(notedOwnFile(path, noted));
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".away")));
    tree.write(QStringLiteral("Downloads/.download"), "the user's");
    EXPECT_FALSE(notedOwnFile(path, noted));
    EXPECT_FALSE(notedOwnFile(path, FileIdentity{}));
}

// The folders a rules pass makes for a destination are recorded as they are made: the ones
// that were there already are not among them, and a failure part-way takes back what it made.
TEST(OwnFiles, FoldersMadeAreRecordedAsMadeAndOnlyThose)
{
    TestTree tree;
    const QString there = tree.folder(QStringLiteral("Documents"));
    const auto made = makeOwnFolders(there + QStringLiteral("/2024/June"));
    ASSERT_TRUE(made.ok()) << made.error().message.toStdString();
    ASSERT_EQ(made->size(), 2);
    EXPECT_EQ(made->at(0).path(), there + QStringLiteral("/2024/June"));
    EXPECT_EQ(made->at(1).path(), there + QStringLiteral("/2024"));
    for (const OwnFile &folder : made.value())
        EXPECT_TRUE(removeOwnEmptyFolder(folder).ok());
    EXPECT_TRUE(entryExists(there));
    EXPECT_FALSE(entryExists(there + QStringLiteral("/2024")));

    const auto again = makeOwnFolders(there);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->isEmpty());

    // A file where a folder is wanted is a name taken.
    tree.write(QStringLiteral("Documents/2025"), "a file named like the folder");
    const auto taken = makeOwnFolders(there + QStringLiteral("/2025/June"));
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().code, EEXIST);
    // A level that cannot be made after new ones were: those are taken back.
    const auto tooLong = makeOwnFolders(there + QStringLiteral("/new/deeper/") + QString(300, QLatin1Char('x')));
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error().code, ENAMETOOLONG);
    EXPECT_FALSE(entryExists(there + QStringLiteral("/new")));

    const QString deep = tree.path(QStringLiteral("Projects/a/b"));
    FaultPlan faults;
    faults.failOperation(FileOperation::MakeDirectory, QStringLiteral("b"), EIO);
    const auto refused = makeOwnFolders(deep);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, EIO);
    EXPECT_FALSE(entryExists(tree.path(QStringLiteral("Projects"))));
}

TEST(OwnFiles, TheFaultSeamIsAskedBeforeARemoval)
{
    OwnScratch scratch;
    const QString path = scratch.write(QStringLiteral("scratch.bin"), "ours");
    const std::optional<OwnFile> own = recordOwnFile(path);
    ASSERT_TRUE(own);
    FaultPlan faults;
    faults.failOperation(FileOperation::Remove, QStringLiteral("scratch.bin"), EIO);

    EXPECT_EQ(removeOwnFile(*own).error().code, EIO);
    EXPECT_TRUE(entryExists(path));
}

} // namespace
