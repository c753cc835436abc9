/*
 * Checks how a path on disk becomes a FileCandidate and how a scanned library becomes a
 * FileDuplicateContext. The candidate tests create real entries through TestTree, pass their paths
 * to FileCandidate::make and inspect the optional it returns, where an empty result means the
 * entry is not to be filed. The context tests build MediaItem lists in memory and then question
 * the finished context by hash and path. The hashes in them are plain labels such as "h1", so no
 * contents are hashed to get them.
 */
#include "filerules/FileCandidate.h"

#include "RulesTestTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/xattr.h>

using namespace vellomar::filerules;
using vellomar::filerules::testing::TestTree;
using vellomar::core::MediaKind;

namespace {

// Returns false when the file system refuses the attribute, so that a test can skip instead of
// failing. The size leaves out the terminating zero byte, and flags of 0 create the attribute or
// replace one that is already there.
bool setTags(const QString &path, const QByteArray &value)
{
    return ::setxattr(QFile::encodeName(path).constData(), "user.xdg.tags", value.constData(),
                      static_cast<size_t>(value.size()), 0)
        == 0;
}

// The hash can be absent (nullopt), present but null (QString()) or real text; the context test
// relies on the middle form to show that it is not used as a key.
vellomar::core::MediaItem libraryItem(const QString &path, MediaKind kind, std::optional<QString> hash,
                                      std::optional<uint64_t> perceptual = std::nullopt)
{
    vellomar::core::MediaItem item;
    item.path = path;
    item.kind = kind;
    item.contentHash = std::move(hash);
    item.perceptualHash = perceptual;
    return item;
}

} // namespace

TEST(FileCandidate, NamesAndEntriesThatAreNeverCandidates)
{
    TestTree tree;
    const QString folder = tree.folder("inbox");
    // The files exist as ordinary files, so only the name can cause the rejection. The upper-case
    // forms, such as "Setup.PART" and "DESKTOP.INI", show that letter case does not matter.
    for (const char *name : {".DS_Store", ".hidden.pdf", "._report.pdf", "Thumbs.db", "DESKTOP.INI", "Icon\r",
                             "movie.crdownload", "Setup.PART", "page.download", "x.partial", "y.TMP"})
        tree.file(QStringLiteral("inbox/") + QString::fromUtf8(name));
    tree.folder("inbox/folder");
    tree.folder("inbox/Bundle.app");
    // Both links must fail because of what they lead to: one reaches a folder, the other reaches
    // nothing.
    tree.link("inbox/link to folder", folder + "/folder");
    tree.link("inbox/dangling", folder + "/gone");
    // Repeats the names created above and adds "missing.pdf", which is never created, so a path
    // without an entry gives an empty result too.
    for (const QString &name : {QStringLiteral(".DS_Store"), QStringLiteral(".hidden.pdf"), QStringLiteral("._report.pdf"),
                                QStringLiteral("Thumbs.db"), QStringLiteral("DESKTOP.INI"), QStringLiteral("Icon\r"),
                                QStringLiteral("movie.crdownload"), QStringLiteral("Setup.PART"), QStringLiteral("page.download"),
                                QStringLiteral("x.partial"), QStringLiteral("y.TMP"), QStringLiteral("folder"),
                                QStringLiteral("Bundle.app"), QStringLiteral("link to folder"), QStringLiteral("dangling"),
                                QStringLiteral("missing.pdf")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(FileCandidate::make(folder + "/" + name).has_value());
    }
    // Without the trailing carriage return the same word is an ordinary file name, so the
    // rejection above must compare the whole name.
    tree.file("inbox/Icon");
    EXPECT_TRUE(FileCandidate::make(folder + "/Icon").has_value());
}

TEST(FileCandidate, ReadsNameSizeAndDates)
{
    TestTree tree;
    // A whole number of seconds is used so that the exact comparison below does not depend on how
    // finely the file system stores times.
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // The extension is what follows the last dot, in lower case: "Photo.JPG" gives "jpg",
    // "archive.tar.gz" gives "gz", and a name without a dot gives an empty string.
    const struct {
        const char *name;
        const char *extension;
        MediaKind kind;
    } cases[] = {{"Photo.JPG", "jpg", MediaKind::photo}, {"README", "", MediaKind::other}, {"archive.tar.gz", "gz", MediaKind::other}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.file(QString::fromUtf8(c.name), "12345", modified);
        const auto candidate = FileCandidate::make(path);
        ASSERT_TRUE(candidate);
        EXPECT_EQ(candidate->fileName, QString::fromUtf8(c.name));
        EXPECT_EQ(candidate->fileExtension, QString::fromLatin1(c.extension));
        EXPECT_EQ(candidate->kind, c.kind);
        EXPECT_EQ(candidate->byteSize, 5);
        EXPECT_EQ(candidate->modifiedAt, modified);
        // The test sets neither date itself, so it can only require that the two agree.
        EXPECT_EQ(candidate->addedAt, candidate->createdAt);
        // Making a candidate leaves both hashes unset; a rule that needs a content hash has to
        // have it computed later.
        EXPECT_FALSE(candidate->contentHash);
        EXPECT_FALSE(candidate->perceptualHash);
    }
}

TEST(FileCandidate, LinkToAFileIsJudgedByTheFile)
{
    TestTree tree;
    const QString target = tree.file("real.pdf", "abcdef");
    const QString link = tree.link("alias.pdf", target);
    const auto candidate = FileCandidate::make(link);
    ASSERT_TRUE(candidate);
    // Six is the length of "abcdef" in the target, while the path below remains that of the link.
    EXPECT_EQ(candidate->byteSize, 6);
    EXPECT_EQ(candidate->path, link);
}

TEST(FileCandidate, TagsComeFromTheXdgAttributeInStoredOrder)
{
    TestTree tree;
    const QString path = tree.file("tagged.pdf");
    // The value is split at commas. The empty piece between "Work" and "Blue" is dropped, and the
    // other three keep their stored order.
    if (!setTags(path, "Red,Work,,Blue"))
        GTEST_SKIP() << "the temporary folder refuses user attributes";
    const auto candidate = FileCandidate::make(path);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->tags, QStringList({"Red", "Work", "Blue"}));
    // A missing attribute is normal: the candidate is still made, with an empty tag list.
    const auto untagged = FileCandidate::make(tree.file("plain.pdf"));
    ASSERT_TRUE(untagged);
    EXPECT_TRUE(untagged->tags.isEmpty());
}

TEST(FileDuplicateContext, FirstItemKeepsAHashAndOnlyPhotosAreNear)
{
    // The first two photos share both hashes, the third item has a null hash, and the video has a
    // perceptual hash although it is not a photo.
    const QList<vellomar::core::MediaItem> library{
        libraryItem("/lib/a/./one.jpg", MediaKind::photo, QStringLiteral("h1"), 0xF0),
        libraryItem("/lib/two.jpg", MediaKind::photo, QStringLiteral("h1"), 0xF0),
        libraryItem("/lib/empty.bin", MediaKind::other, QString()),
        libraryItem("/lib/clip.mov", MediaKind::video, QStringLiteral("h3"), 0x1),
        libraryItem("/lib/left out.jpg", MediaKind::photo, QStringLiteral("h4"), 0x2),
    };
    // The path to leave out is written with "/./" and still removes the last item, so paths are
    // compared in cleaned form. That item's "h4" and 0x2 must then appear in neither collection.
    const FileDuplicateContext context = FileDuplicateContext::make(library, QStringLiteral("/lib/./left out.jpg"), 7);
    EXPECT_EQ(context.exactKeeperByHash.value("h1"), QStringLiteral("/lib/a/one.jpg"));
    EXPECT_FALSE(context.exactKeeperByHash.contains(QString()));
    EXPECT_FALSE(context.exactKeeperByHash.contains("h4"));
    EXPECT_EQ(context.exactKeeperByHash.value("h3"), QStringLiteral("/lib/clip.mov"));
    // Near entries are not merged by hash: both photos with 0xF0 stay, in library order, while the
    // exact map holds only the first path for "h1".
    ASSERT_EQ(context.nearHashes.size(), 2);
    EXPECT_EQ(context.nearHashes[0], (FileDuplicateContext::NearEntry{0xF0, "/lib/a/one.jpg"}));
    EXPECT_EQ(context.nearHashes[1], (FileDuplicateContext::NearEntry{0xF0, "/lib/two.jpg"}));
    EXPECT_EQ(context.maxNearDistance, 7);

    // The keeper is not reported as a duplicate of itself, even when its path is spelled
    // differently. Another path with the same hash gets the keeper's cleaned path.
    EXPECT_EQ(context.lookup("h1", "/lib/a/./one.jpg"), std::nullopt);
    EXPECT_EQ(context.lookup("h1", "/c/one.jpg"), std::optional<QString>("/lib/a/one.jpg"));
    EXPECT_EQ(context.lookup("h9", "/c/one.jpg"), std::nullopt);

    const FileDuplicateContext empty = FileDuplicateContext::make({}, std::nullopt, 5);
    EXPECT_TRUE(empty.exactKeeperByHash.isEmpty());
    EXPECT_TRUE(empty.nearHashes.isEmpty());
    EXPECT_EQ(empty.maxNearDistance, 5);
}

// A watched folder that is a link to (or a mount of) a scanned one shows the library's own file
// under another path: it is no duplicate of itself, while a real copy still is one.
TEST(FileDuplicateContext, TheLibrarysOwnFileByAnotherPathIsNoDuplicateOfItself)
{
    TestTree tree;
    const QString library = tree.folder("library");
    const QString only = tree.file("library/only.jpg", "the only copy");
    const QString watched = tree.path("watched");
    // The folder link gives the library file a second path that no cleaning of the text can turn
    // into the first, so lookup has to recognise the file itself.
    ASSERT_TRUE(QFile::link(library, watched));
    const QString copy = tree.file("inbox/only.jpg", "the only copy");
    const FileDuplicateContext context =
        FileDuplicateContext::make({libraryItem(only, MediaKind::photo, QStringLiteral("h1"))}, std::nullopt, 5);
    EXPECT_EQ(context.lookup("h1", watched + QStringLiteral("/only.jpg")), std::nullopt);
    EXPECT_EQ(context.lookup("h1", copy), std::optional<QString>(only));
}
