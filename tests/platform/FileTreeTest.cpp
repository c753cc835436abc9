/*
 * Builds folder trees on disk and checks how they are walked, sized and removed, including very
 * deep chains, links, special files, unreadable folders and bind mounts. Most tests compare the
 * list of visited paths or the byte total with values worked out from the files they made. Removal
 * is judged by its Status and by what still exists afterwards, since a wrong step there would
 * delete data outside the tree. Cases that need privileges adapt or skip when the system refuses
 * them.
 */
#include "platform/FileTree.h"

#include "platform/FileEffects.h"
#include "support/DeepTree.h"
#include "support/FaultPlan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace vellomar::platform;

namespace {

// Sets the length with resize instead of writing data, so even megabyte files cost little, and the
// sizes expected below are file lengths.
QString makeFile(const QTemporaryDir &dir, const QString &relative, int64_t bytes)
{
    const QString path = dir.filePath(relative);
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(bytes));
    return path;
}

// Returns the visited paths relative to the root, in visiting order. Cutting root.size() + 1
// characters removes the root and one slash, so the root must be passed without a trailing slash.
QStringList walked(const QString &root, const TreeWalkOptions &options = {})
{
    QStringList seen;
    walkTree(root, options, [&](const TreeEntry &entry) {
        seen.append(entry.path().mid(root.size() + 1));
        return TreeStep::next;
    });
    return seen;
}

// A bind mount made for one test and taken down after it.
class BindMount {
public:
    // The target folder must exist before mount is called, and && keeps that order and skips the
    // mount if the folder cannot be made. A refusal is not an error here: it is only recorded, for
    // the test to ask about.
    BindMount(const QString &source, const QString &target)
        : m_target(target),
          m_mounted(QDir().mkpath(target)
                    && ::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr,
                               MS_BIND, nullptr)
                           == 0)
    {
    }
    // MNT_DETACH takes the mount out of the tree even if something still uses it. An object
    // declared after its QTemporaryDir is destroyed first, so the folder's own clean-up does not
    // reach the source through the mount.
    ~BindMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_target).constData(), MNT_DETACH);
    }
    [[nodiscard]] bool mounted() const { return m_mounted; }

private:
    QString m_target;
    bool m_mounted;
};

} // namespace

// Sizing, visiting and removing a chain far deeper than a recursing walker survives on a
// worker's stack; the walk keeps few descriptors open however deep it goes.
TEST(FileTree, AThirtyThousandLevelChainIsSizedWalkedAndRemovedOnASmallStack)
{
    QTemporaryDir dir(vellomar::testing::chainParentFolder() + QStringLiteral("/vellomar-chain-XXXXXX"));
    const QString root = dir.filePath(QStringLiteral("chain"));
    constexpr int kLevels = 30000;
    ASSERT_TRUE(vellomar::testing::makeFolderChain(root, kLevels, 4321));
    // Taken after the chain is built, so that only descriptors held by the walk or left open by it
    // change the later counts.
    const int descriptorsBefore = vellomar::testing::openDescriptorCount();
    int64_t size = -1;
    int entries = 0;
    int deepest = 0;
    int descriptorsDuring = 0;
    // Starts as an error, as size starts at -1, so the checks below cannot pass on values that the
    // small-stack run never set.
    Status removed = Error{};
    vellomar::testing::runOnSmallStack([&] {
        size = treeByteSize(root);
        walkTree(root, {}, [&](const TreeEntry &entry) {
            ++entries;
            deepest = std::max(deepest, entry.depth);
            // The file sits at the bottom of the chain, so the count is taken when the walk is at
            // its deepest.
            if (entry.type == EntryType::regularFile)
                descriptorsDuring = vellomar::testing::openDescriptorCount();
            return TreeStep::next;
        });
        // Removal comes last because sizing and walking need the chain intact.
        removed = removeTree(root);
    });
    EXPECT_EQ(size, 4321);
    // A chain has one entry at each depth. The root is not reported, so 30,000 folders and the
    // file give 30,001 entries, and the file has depth 30,001.
    EXPECT_EQ(entries, kLevels + 1);
    EXPECT_EQ(deepest, kLevels + 1);
    EXPECT_LT(descriptorsDuring - descriptorsBefore, 100);
    EXPECT_TRUE(removed.ok()) << removed.error().message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(vellomar::testing::openDescriptorCount(), descriptorsBefore);
}

TEST(FileTree, LinksFifosAndDevicesCountNothingAndAreNeverEntered)
{
    QTemporaryDir outside;
    makeFile(outside, QStringLiteral("big.bin"), 1 << 20);
    QTemporaryDir dir;
    makeFile(dir, QStringLiteral("a/one.bin"), 100);
    makeFile(dir, QStringLiteral("a/.hidden/two.bin"), 20);
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("big.bin")), dir.filePath(QStringLiteral("a/file-link"))));
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath(QStringLiteral("a/folder-link"))));
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath(QStringLiteral("loop"))));
    // Opening a FIFO to size it would block the walk for good.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("a/pipe"))).constData(), 0600), 0);
    // Creating a device node needs privileges, so the result decides whether "a/null" is expected
    // in the walk further down.
    const bool device = ::mknod(QFile::encodeName(dir.filePath(QStringLiteral("a/null"))).constData(), S_IFCHR | 0600,
                                makedev(1, 3))
                        == 0;

    // 100 bytes from one.bin and 20 from two.bin. With skipHidden the ".hidden" folder drops out
    // and 100 remain.
    EXPECT_EQ(treeByteSize(dir.path()), 120);
    EXPECT_EQ(measureTree(dir.path(), {.skipHidden = true}), 100);
    // A link given as the root itself counts 0 too, unless followRootLink asks for its target,
    // which is 1,048,576 bytes long.
    EXPECT_EQ(treeByteSize(dir.filePath(QStringLiteral("a/file-link"))), 0);
    EXPECT_EQ(measureTree(dir.filePath(QStringLiteral("a/file-link")), {.followRootLink = true}), 1 << 20);
    EXPECT_EQ(treeByteSize(dir.filePath(QStringLiteral("a/one.bin"))), 100);
    // A folder comes before its contents, and siblings are in byte order, where '.' precedes
    // letters. That is why "a/null" is added between "a/folder-link" and "a/one.bin".
    QStringList expected{"a", "a/.hidden", "a/.hidden/two.bin", "a/file-link", "a/folder-link"};
    if (device)
        expected.append("a/null");
    expected += QStringList{"a/one.bin", "a/pipe", "loop"};
    EXPECT_EQ(walked(dir.path()), expected);

    // The links inside "a" are deleted as links, so the file they lead to must survive.
    ASSERT_TRUE(removeTree(dir.filePath(QStringLiteral("a"))).ok());
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("big.bin"))));
    EXPECT_EQ(walked(dir.path()), QStringList{"loop"});
}

TEST(FileTree, AStopTestEndsTheWalkAtTheNextEntry)
{
    QTemporaryDir dir;
    for (int i = 0; i < 10; ++i)
        makeFile(dir, QStringLiteral("f%1/file").arg(i), 10);
    // The tree has 20 entries, ten folders with a file each, so even the largest value ends the
    // walk early.
    for (const int stopAt : {1, 5, 19}) {
        SCOPED_TRACE(stopAt);
        int asked = 0;
        int visited = 0;
        const TreeWalkOptions options{.stop = [&] { return ++asked >= stopAt; }};
        EXPECT_FALSE(walkTree(dir.path(), options, [&](const TreeEntry &) {
            ++visited;
            return TreeStep::next;
        }));
        // The stop test is asked before each entry is handed over: with stopAt 5 the fifth
        // question ends the walk after four visits.
        EXPECT_EQ(visited, stopAt - 1);
        // The stop lambda holds a reference to this counter, so it must restart before the same
        // options are used again. A stopped measurement gives no value instead of a partial sum.
        asked = 0;
        EXPECT_FALSE(measureTree(dir.path(), options).has_value());
    }
    EXPECT_EQ(measureTree(dir.path(), {.stop = [] { return false; }}), 100);

    int visited = 0;
    // The first two visits return skip and the third returns stop, which also makes walkTree
    // return false.
    EXPECT_FALSE(walkTree(dir.path(), {}, [&](const TreeEntry &) { return ++visited < 3 ? TreeStep::skip : TreeStep::stop; }));
    EXPECT_EQ(visited, 3);
}

TEST(FileTree, AFolderThatCannotBeReadIsPassedOverAndTheWalkGoesOn)
{
    QTemporaryDir dir;
    makeFile(dir, QStringLiteral("a/one.txt"), 1);
    makeFile(dir, QStringLiteral("a/blocked/two.txt"), 2);
    makeFile(dir, QStringLiteral("z.txt"), 4);
    FaultPlan faults;
    faults.failOperation(FileOperation::Read, QStringLiteral("/blocked"), EACCES);
    // The blocked folder is still reported; only its contents are missing. The size is therefore 1
    // + 4 = 5, without the 2 bytes of two.txt.
    EXPECT_EQ(walked(dir.path()), QStringList({"a", "a/blocked", "a/one.txt", "z.txt"}));
    EXPECT_EQ(treeByteSize(dir.path()), 5);
}

TEST(FileTree, RemovalStopsAtTheFirstFailureAndKeepsWhatFollows)
{
    QTemporaryDir dir;
    makeFile(dir, QStringLiteral("t/a.bin"), 1);
    makeFile(dir, QStringLiteral("t/b/c.bin"), 1);
    makeFile(dir, QStringLiteral("t/d.bin"), 1);
    FaultPlan faults;
    // Entries go in name order: a.bin is already deleted when c.bin fails, and d.bin has not been
    // reached.
    faults.failOperation(FileOperation::Remove, QStringLiteral("/t/b/c.bin"), EIO);
    const Status status = removeTree(dir.filePath(QStringLiteral("t")));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, EIO);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("t/a.bin"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("t/b/c.bin"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("t/d.bin"))));
}

// A folder mounted a second time inside the same root is counted once, and removal never
// empties a mounted folder (that would delete what lives at the mount's source).
TEST(FileTree, ABindMountInsideARootIsCountedOnceAndNeverEmptied)
{
    QTemporaryDir dir;
    makeFile(dir, QStringLiteral("root/real/data.bin"), 2 << 20);
    const BindMount bind(dir.filePath(QStringLiteral("root/real")), dir.filePath(QStringLiteral("root/again")));
    if (!bind.mounted())
        GTEST_SKIP() << "mount --bind is refused here";
    EXPECT_EQ(treeByteSize(dir.filePath(QStringLiteral("root"))), 2 << 20);

    FolderVisits visits;
    // Both calls share one record of visited folders, and both paths lead to the same folder. The
    // first call counts its 2,097,152 bytes and the second finds it already counted.
    EXPECT_EQ(measureTree(dir.filePath(QStringLiteral("root/again")), {.visits = &visits}), 2 << 20);
    EXPECT_EQ(measureTree(dir.filePath(QStringLiteral("root/real")), {.visits = &visits}), 0);

    const Status removed = removeTree(dir.filePath(QStringLiteral("root")));
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().code, EBUSY);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("root/real/data.bin"))));
}
