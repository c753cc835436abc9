/*
 * Measures folder trees and reduces them to a short list of rows, the largest first. The walk adds
 * up sizes and decides whether a folder becomes one row (as a media folder, a bundle, at the depth
 * limit, or with twelve or more entries and none dominant) or passes on the rows found inside it.
 * A selection step then removes repeats, nested rows and the application's own folders and cuts
 * the list to its limit. Progress and cancellation go through callbacks, and helper threads must
 * not change the result. Most checks run on small real trees built for one test.
 */
#include "utilities/DiskAnalysis.h"

#include "UtilityTestTree.h"
#include "platform/FaultInjection.h"
#include "platform/FileEffects.h"
#include "platform/FileTree.h"
#include "support/DeepTree.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cerrno>

#include <sys/mount.h>

using namespace vellomar::utilities;
using namespace vellomar::utilities::fixtures;

namespace {

constexpr int64_t kMin = 1000; // a small minimum row size, so sparse kilobyte files make rows

// Runs the analysis without progress, cancellation or helper threads. An empty optional is
// recorded as a failure but handed on as an empty list, so the caller reaches its own checks
// instead of dereferencing nothing.
QList<DiskHog> walk(const QStringList &roots, const DiskPlaces &places = {}, int64_t minBytes = kMin)
{
    const auto rows = analyzeDiskRoots(roots, minBytes, {}, never(), places);
    EXPECT_TRUE(rows.has_value());
    return rows.value_or(QList<DiskHog>{});
}

// The pointer leads into the caller's list, so that list has to outlive it; passing the result of
// walk directly would leave it dangling. Null means that no row has exactly this path, which is
// how a test shows that a folder got no row.
const DiskHog *rowAt(const QList<DiskHog> &rows, const QString &path)
{
    for (const DiskHog &row : rows) {
        if (row.path == path)
            return &row;
    }
    return nullptr;
}

// Keeps the order of the rows, so comparing with an expected list checks the ranking as well.
QStringList paths(const QList<DiskHog> &rows)
{
    QStringList result;
    for (const DiskHog &row : rows)
        result.append(row.path);
    return result;
}

// `count` files of `bytes` each in `folder`.
void fill(TestTree &tree, const QString &folder, int count, int64_t bytes)
{
    // The index makes each name different. It is padded to two digits, and from 100 on it simply
    // takes three.
    for (int i = 0; i < count; ++i)
        tree.file(QStringLiteral("%1/f%2").arg(folder).arg(i, 2, 10, QLatin1Char('0')), bytes);
}

} // namespace

TEST(DiskAnalysis, MediaFoldersCollapseIntoOneRowWithTheirEntryCount)
{
    TestTree tree;
    fill(tree, QStringLiteral("Music/Album A"), 3, 5000);
    fill(tree, QStringLiteral("Music/Album B"), 3, 5000);
    tree.file(QStringLiteral("Music/.hidden"), 100);
    const QList<DiskHog> rows = walk({tree.root()});
    ASSERT_EQ(rows.size(), 1);
    // Six files of 5000 bytes and the hidden one of 100 make 30,100, while the entry count is 2
    // for the two albums: the hidden file adds to the size but is not counted as an entry.
    EXPECT_EQ(rows.first(), (DiskHog{tree.path(QStringLiteral("Music")), 30100, 2,
                                     QStringLiteral("Media / library folder \u2014 albums kept collapsed"),
                                     DiskHogCategory::music}));
}

TEST(DiskAnalysis, AnXdgMediaFolderUnderALocalisedNameCollapsesToo)
{
    TestTree tree;
    fill(tree, QStringLiteral("Bilder/Urlaub"), 3, 5000);
    DiskPlaces places;
    // The map leads from a full path to a kind of media, so the folder is recognised by where it
    // lies. The kind given here, pictures, becomes the photos category.
    places.mediaFolders.insert(tree.path(QStringLiteral("Bilder")), QStringLiteral("pictures"));
    const QList<DiskHog> rows = walk({tree.root()}, places);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().rollupReason, QStringLiteral("Media / library folder \u2014 albums kept collapsed"));
    EXPECT_EQ(rows.first().category, DiskHogCategory::photos);
}

TEST(DiskAnalysis, ContainersCountNothingAnywhereInTheWalk)
{
    TestTree tree;
    fill(tree, QStringLiteral("Work"), 12, 2000);
    // Each of these files is far larger than the twelve ordinary ones together. If they counted,
    // one would hold about 49 % of Work and prevent the roll-up, so the row itself already shows
    // that they were left out.
    tree.file(QStringLiteral("Work/Containers/big"), 900000);
    tree.file(QStringLiteral("Work/Group Containers/big"), 900000);
    tree.file(QStringLiteral("Library/Containers/app/data/big"), 900000);
    const QList<DiskHog> rows = walk({tree.root()});
    // Fourteen listed entries, but only the twelve files count towards the folder's sum.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().path, tree.path(QStringLiteral("Work")));
    EXPECT_EQ(rows.first().byteSize, 24000);
    EXPECT_EQ(rows.first().immediateChildCount, 14);
}

TEST(DiskAnalysis, TwelveEvenEntriesRollUpElevenDoNot)
{
    TestTree tree;
    fill(tree, QStringLiteral("Twelve"), 12, 2000);
    // Each file passes the minimum by itself, so the folder that does not roll up gives eleven
    // rows; with the single row for Twelve the list has 12.
    fill(tree, QStringLiteral("Eleven"), 11, 2000);
    const QList<DiskHog> rows = walk({tree.root()});
    const DiskHog *twelve = rowAt(rows, tree.path(QStringLiteral("Twelve")));
    ASSERT_NE(twelve, nullptr);
    EXPECT_EQ(twelve->rollupReason, QStringLiteral("12 items \u2014 no single dominant child"));
    EXPECT_EQ(twelve->byteSize, 24000);
    EXPECT_EQ(rowAt(rows, tree.path(QStringLiteral("Eleven"))), nullptr);
    int files = 0;
    for (const DiskHog &row : rows)
        files += row.path.startsWith(tree.path(QStringLiteral("Eleven/"))) && row.rollupReason == QStringLiteral("Large file");
    EXPECT_EQ(files, 11);
    EXPECT_EQ(rows.size(), 12);
}

// A Documents folder of many small files (40 MB in 150,000 files against the 25 MiB row
// minimum, here scaled down a thousandfold: 150 files of 267 bytes against 26,214 bytes) has a
// row only where the roll-up rules make one: a folder of twelve or more entries, none holding
// 42 %, whose sum reaches the minimum. Spread over a few sub-folders that each stay below the
// minimum, it has no row at all; the rules then show only what is large elsewhere.
TEST(DiskAnalysis, ADocumentsFolderOfManySmallFilesHasARowOnlyWhereItRollsUp)
{
    // 25 MiB is 26,214,400 bytes, and a thousandth of that is 26,214 rounded down. 150 files of
    // 267 bytes make 40,050, which is above it.
    constexpr int64_t kScaledMin = 26214;
    constexpr int64_t kSmall = 267;
    struct Case {
        const char *shape;
        std::function<void(TestTree &)> make;
        QString row; // the row's folder below the home, or empty for none
        QString reason;
    };
    // Twelve projects of 13 × 267 = 3471 bytes each stay below the minimum, but give Documents
    // 41,652 bytes in twelve equal parts. Mail reaches 40,050 by itself, while its Documents
    // folder has just two entries. In the last shape an area has ten entries and 13,350 bytes, and
    // Documents has three entries, so no folder meets the rules.
    const Case cases[] = {
        {"all files directly in Documents",
         [](TestTree &tree) { fill(tree, QStringLiteral("Documents"), 150, kSmall); },
         QStringLiteral("Documents"), QStringLiteral("150 items \u2014 no single dominant child")},
        {"twelve even project folders",
         [](TestTree &tree) {
             for (int p = 0; p < 12; ++p)
                 fill(tree, QStringLiteral("Documents/project%1").arg(p), 13, kSmall);
         },
         QStringLiteral("Documents"), QStringLiteral("12 items \u2014 no single dominant child")},
        {"one busy folder inside Documents",
         [](TestTree &tree) {
             fill(tree, QStringLiteral("Documents/Mail"), 150, kSmall);
             tree.file(QStringLiteral("Documents/letter.odt"), kSmall);
         },
         QStringLiteral("Documents/Mail"), QStringLiteral("150 items \u2014 no single dominant child")},
        {"three folders of ten small folders each",
         [](TestTree &tree) {
             for (int p = 0; p < 3; ++p)
                 for (int f = 0; f < 10; ++f)
                     fill(tree, QStringLiteral("Documents/area%1/folder%2").arg(p).arg(f), 5, kSmall);
         },
         QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        TestTree tree;
        c.make(tree);
        // This file gives a row in each case, so a shape without a Documents row can be told from
        // a walk that found nothing.
        tree.file(QStringLiteral("Pictures/big.jpg"), 60000);
        const QList<DiskHog> rows =
            walk({tree.path(QStringLiteral("Documents")), tree.path(QStringLiteral("Pictures"))}, {}, kScaledMin);
        // Pictures (60,000 bytes) is larger than any Documents row.
        QStringList expected{tree.path(QStringLiteral("Pictures"))};
        if (!c.row.isEmpty())
            expected.append(tree.path(c.row));
        EXPECT_EQ(paths(rows), expected);
        if (!c.row.isEmpty()) {
            // The two checks that follow dereference the result of rowAt, so a missing row has to
            // end the test here.
            ASSERT_NE(rowAt(rows, tree.path(c.row)), nullptr);
            EXPECT_EQ(rowAt(rows, tree.path(c.row))->rollupReason, c.reason);
            EXPECT_EQ(rowAt(rows, tree.path(c.row))->category, DiskHogCategory::documents);
        }
    }
}

TEST(DiskAnalysis, RollupReasonHasItsFortyTwoPercentEdge)
{
    struct Case {
        QList<int64_t> sizes;
        int64_t total;
        std::optional<QString> reason;
    };
    QList<int64_t> withDominant(11, 5);
    withDominant.append(42); // 11 × 5 + 42 = 97, but the total given is 100: threshold 42
    // These twelve will add up to 96, and 41 of 96 would be 42.7 %. The share is taken from the
    // total passed in, however: 41 of 100 is under the limit, so the folder rolls up.
    QList<int64_t> justBelow(11, 5);
    justBelow.append(41);
    const QList<Case> cases{
        {withDominant, 100, std::nullopt},
        {justBelow, 100, QStringLiteral("12 items \u2014 no single dominant child")},
        {QList<int64_t>(11, 9), 99, std::nullopt},
        {QList<int64_t>(12, 0), 0, std::nullopt},
        {QList<int64_t>(13, 1), 13, QStringLiteral("13 items \u2014 no single dominant child")},
    };
    // The remaining cases show that eleven entries are too few however even they are, that a total
    // of zero gives no reason even with twelve entries, and that thirteen equal ones do roll up.
    for (const Case &c : cases)
        EXPECT_EQ(rollupReason(c.sizes, c.total), c.reason) << c.sizes.size() << " entries of total " << c.total;
}

TEST(DiskAnalysis, BundlesAreKeptWholeByTheirCaseSensitiveName)
{
    TestTree tree;
    tree.file(QStringLiteral("Stuff/Photos Library.photoslibrary/db/a"), 4000);
    // The upper-case ending misses the bundle rule but still collapses as a media folder, so this
    // row has another reason, and it counts its one entry x where the application bundle reports
    // 0.
    tree.file(QStringLiteral("Stuff/Old.PHOTOSLIBRARY/x/a"), 3000);
    tree.file(QStringLiteral("Stuff/Tool.app/Contents/bin"), 2500);
    tree.file(QStringLiteral("Stuff/Thing.APP/Contents/bin"), 2000);
    // Stuff has four entries, too few to roll up, so the rows of its children stay visible.
    const QList<DiskHog> rows = walk({tree.root()});
    const DiskHog *library = rowAt(rows, tree.path(QStringLiteral("Stuff/Photos Library.photoslibrary")));
    const DiskHog *old = rowAt(rows, tree.path(QStringLiteral("Stuff/Old.PHOTOSLIBRARY")));
    const DiskHog *app = rowAt(rows, tree.path(QStringLiteral("Stuff/Tool.app")));
    // All three pointers are dereferenced below, so the test stops if one is null and prints the
    // rows it did get.
    ASSERT_TRUE(library && old && app) << paths(rows).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(library->rollupReason, QStringLiteral("Photos library bundle"));
    EXPECT_EQ(library->category, DiskHogCategory::photos);
    EXPECT_EQ(old->rollupReason, QStringLiteral("Media / library folder \u2014 albums kept collapsed"));
    EXPECT_EQ(old->immediateChildCount, 1);
    EXPECT_EQ(app->rollupReason, QStringLiteral("App / bundle kept whole"));
    EXPECT_EQ(app->immediateChildCount, 0);
    // "Thing.APP" is an ordinary folder: its file is listed on its own.
    EXPECT_NE(rowAt(rows, tree.path(QStringLiteral("Stuff/Thing.APP/Contents/bin"))), nullptr);
}

TEST(DiskAnalysis, ARolledUpFolderReplacesTheRowsFoundInsideIt)
{
    TestTree tree;
    // Inside "Outer": a sub-folder with a large file, and eleven more files, none dominant.
    tree.file(QStringLiteral("Outer/Inner/big"), 3000);
    // The twelve entries sum to 3000 + 11 × 2500 = 30,500 and the largest holds under 10 %, so
    // Outer rolls up. The file big passes the minimum on its own, yet its row gives way to the
    // folder that contains it.
    fill(tree, QStringLiteral("Outer"), 11, 2500);
    const QList<DiskHog> rows = walk({tree.root()});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().path, tree.path(QStringLiteral("Outer")));
    EXPECT_EQ(rows.first().byteSize, 30500);
    EXPECT_EQ(rows.first().immediateChildCount, 12);
}

TEST(DiskAnalysis, EntriesBelowTheDepthLimitAreSizedWhole)
{
    TestTree tree;
    // The folder e is on the fifth level, so f and large are both on the sixth. There a folder is
    // measured whole and gets one row for everything below it, while a file is still listed as a
    // file.
    const QString deep = QStringLiteral("a/b/c/d/e");
    tree.file(deep + QStringLiteral("/f/g/h/file"), 5000); // f is six levels below the root
    tree.file(deep + QStringLiteral("/large"), 4000);
    const QList<DiskHog> rows = walk({tree.root()});
    const DiskHog *folder = rowAt(rows, tree.path(deep + QStringLiteral("/f")));
    const DiskHog *file = rowAt(rows, tree.path(deep + QStringLiteral("/large")));
    ASSERT_TRUE(folder && file) << paths(rows).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(folder->rollupReason, QStringLiteral("Depth limit \u2014 folder sized whole"));
    EXPECT_EQ(folder->byteSize, 5000);
    EXPECT_EQ(file->rollupReason, QStringLiteral("Large file"));
}

TEST(DiskAnalysis, AtMostFiftyRowsTheLargestFirst)
{
    TestTree tree;
    // Six folders of ten files (never rolled up: ten entries), sizes 2000 … 2059.
    for (int i = 0; i < 60; ++i)
        tree.file(QStringLiteral("d%1/f%2").arg(i / 10).arg(i), 2000 + i);
    // All sixty files pass the minimum; the cut to fifty drops the ten smallest, 2000 to 2009,
    // which leaves 2010 as the last.
    const QList<DiskHog> rows = walk({tree.root()});
    ASSERT_EQ(rows.size(), 50);
    EXPECT_EQ(rows.first().byteSize, 2059);
    EXPECT_EQ(rows.last().byteSize, 2010);
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows.at(i - 1).byteSize, rows.at(i).byteSize);
}

TEST(DiskAnalysis, SelectionDropsRepeatsNestedRowsAndOwnFolders)
{
    DiskPlaces places;
    places.ownFolders = {QStringLiteral("/h/.local/share/Vellomar")};
    const auto row = [](const char *path, int64_t size) {
        return DiskHog{QString::fromUtf8(path), size, 0, QStringLiteral("Large file"), DiskHogCategory::other};
    };
    // The input is not sorted: Trip comes before the larger folder that contains it, and the
    // smaller dup before the larger one that has to win. "Photos 2" begins with the text of
    // "Photos" but is its sibling, so nesting has to be judged by whole path parts.
    const QList<DiskHog> rows{
        row("/A/Photos/Trip", 500),
        row("/A/Photos", 900),
        row("/A/Photos 2", 800),
        row("/A/dup", 100),
        row("/A/dup", 300),
        row("/h/.local/share/Vellomar/Quarantine", 5000),
        row("/h/.local/share/Vellomar", 6000),
        row("/u/Library/Containers/app.vellomar.Vellomar/Data/x", 7000),
        row("/u/Library/Containers/other.app/Data/x", 200),
    };
    const QList<DiskHog> selected = selectDiskHogs(rows, 50, places);
    EXPECT_EQ(paths(selected), (QStringList{QStringLiteral("/A/Photos"), QStringLiteral("/A/Photos 2"),
                                            QStringLiteral("/A/dup"), QStringLiteral("/u/Library/Containers/other.app/Data/x")}));
    EXPECT_EQ(selected.at(2).byteSize, 300);
    // The three largest rows, 7000, 6000 and 5000 bytes, belong to the application. Two rows still
    // come back, so dropped rows do not use up places in the limit.
    EXPECT_EQ(selectDiskHogs(rows, 2, places).size(), 2);
}

TEST(DiskAnalysis, CategoriesFollowTheirPrecedence)
{
    DiskPlaces places;
    places.mediaFolders.insert(QStringLiteral("/home/u/Bilder"), QStringLiteral("pictures"));
    places.documentFolders.insert(QStringLiteral("/home/u/Schreibtisch"), QStringLiteral("desktop"));
    places.libraryRoots = {QStringLiteral("/home/u/.local/share"), QStringLiteral("/home/u/.cache")};
    // Several paths fit more than one category and show which wins: developer before library,
    // music before videos, videos before downloads, and music before the library root .cache. A
    // folder name counts even where it is the user's own folder, as in /Users/music. Places match
    // by whole path parts, so Bilderrahmen is not taken for Bilder.
    const QList<std::pair<const char *, DiskHogCategory>> cases{
        {"/Users/a/Library/Developer/Xcode/DerivedData", DiskHogCategory::developer},
        {"/Users/a/Downloads/Movies/clip.mov", DiskHogCategory::videos},
        {"/Users/a/Music/Movies/x", DiskHogCategory::music},
        {"/Users/music/Documents/x", DiskHogCategory::music},
        {"/Users/a/Pictures/Trip", DiskHogCategory::photos},
        {"/Users/a/stuff/Lib.photoslibrary", DiskHogCategory::photos},
        {"/Users/a/Downloads/setup.iso", DiskHogCategory::downloads},
        {"/Users/a/Desktop/x", DiskHogCategory::documents},
        {"/Users/a/Library/Caches/x", DiskHogCategory::library},
        {"/Users/a/projects/x", DiskHogCategory::other},
        {"/home/u/Bilder/Urlaub", DiskHogCategory::photos},
        {"/home/u/Bilderrahmen", DiskHogCategory::other},
        {"/home/u/Schreibtisch/x", DiskHogCategory::documents},
        {"/home/u/.local/share/flatpak", DiskHogCategory::library},
        {"/home/u/.cache/thumbnails", DiskHogCategory::library},
        {"/home/u/.cache/Music", DiskHogCategory::music},
    };
    for (const auto &[path, category] : cases)
        EXPECT_EQ(diskHogCategory(QString::fromUtf8(path), places), category) << path;
}

TEST(DiskAnalysis, OwnContainerCoversTheApplicationsDataAndCacheFolders)
{
    DiskPlaces places;
    // An own folder covers itself and what lies below it, but not a sibling such as VellomarOld
    // that merely begins with the same text.
    places.ownFolders = {QStringLiteral("/h/.local/share/Vellomar"), QStringLiteral("/h/.cache/Vellomar")};
    EXPECT_TRUE(isOwnContainer(QStringLiteral("/h/Library/Containers/app.vellomar.Vellomar/Data"), places));
    EXPECT_TRUE(isOwnContainer(QStringLiteral("/h/.local/share/Vellomar"), places));
    EXPECT_TRUE(isOwnContainer(QStringLiteral("/h/.cache/Vellomar/tmp/x"), places));
    EXPECT_FALSE(isOwnContainer(QStringLiteral("/h/.cache/VellomarOld"), places));
    // For the container the match needs something after its name: with /Data the path is the
    // application's own, without it the path is not.
    EXPECT_FALSE(isOwnContainer(QStringLiteral("/h/Library/Containers/app.vellomar.Vellomar"), places));
}

// A link to the home folder inside Documents used to be walked again, listing its folders twice.
TEST(DiskAnalysis, LinksInsideARootAreNeverEnteredButALinkedRootIsFollowed)
{
    TestTree tree;
    fill(tree, QStringLiteral("home/Documents/Busy"), 12, 2000);
    tree.file(QStringLiteral("home/Documents/notes.txt"), 3000);
    // This link points to an ancestor of the folder it lies in. Entering it would lead back here
    // and list Busy and notes.txt again under longer paths.
    tree.link(QStringLiteral("home/Documents/Home link"), tree.path(QStringLiteral("home")));
    tree.link(QStringLiteral("home/Documents/big.link"), tree.path(QStringLiteral("home/Documents/notes.txt")));
    tree.link(QStringLiteral("linked root"), tree.path(QStringLiteral("home/Documents")));

    const QList<DiskHog> rows = walk({tree.path(QStringLiteral("home/Documents"))});
    EXPECT_EQ(paths(rows), (QStringList{tree.path(QStringLiteral("home/Documents/Busy")),
                                        tree.path(QStringLiteral("home/Documents/notes.txt"))}));

    // A link given as the root itself is followed, and the rows keep the link's path instead of
    // switching to the target's.
    const QList<DiskHog> viaLink = walk({tree.path(QStringLiteral("linked root"))});
    EXPECT_EQ(paths(viaLink), (QStringList{tree.path(QStringLiteral("linked root/Busy")),
                                           tree.path(QStringLiteral("linked root/notes.txt"))}));
}

TEST(DiskAnalysis, RootsThatAreMissingOrFilesAddNoRowsButDottedRootsAreMeasured)
{
    TestTree tree;
    tree.file(QStringLiteral("plain-file"), 50000);
    fill(tree, QStringLiteral(".cache/busy"), 12, 2000);
    QList<int64_t> totals;
    // Each root has its own outcome: the missing one is passed over, the plain file adds its bytes
    // to the running total without a row, and .cache is walked in spite of its leading dot.
    const auto rows = analyzeDiskRoots(
        {tree.path(QStringLiteral("missing")), tree.path(QStringLiteral("plain-file")), tree.path(QStringLiteral(".cache"))},
        kMin, [&totals](const QString &, int64_t bytes, double) { totals.append(bytes); }, never(), {});
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1);
    EXPECT_EQ(rows->first().path, tree.path(QStringLiteral(".cache/busy")));
    ASSERT_FALSE(totals.isEmpty());
    EXPECT_EQ(totals.last(), 50000 + 24000); // the plain file still counts in the running total
}

TEST(DiskAnalysis, ProgressFractionsStayWithinEachRootsShare)
{
    TestTree tree;
    fill(tree, QStringLiteral("one"), 3, 10);
    fill(tree, QStringLiteral("two"), 3, 10);
    QList<double> fractions;
    const auto rows = analyzeDiskRoots({tree.path(QStringLiteral("one")), tree.path(QStringLiteral("two"))}, kMin,
                                       [&](const QString &, int64_t, double f) { fractions.append(f); }, never(), {});
    ASSERT_TRUE(rows.has_value());
    // Six files give six updates, although none is large enough for a row. The two roots share the
    // range equally, so the second starts at 0.5; the first update is at about 0.083 and the last
    // at about 0.583, both a sixth of the way through their root's half.
    ASSERT_EQ(fractions.size(), 6);
    EXPECT_DOUBLE_EQ(fractions.first(), (1.0 / 6.0) / 2.0);
    EXPECT_DOUBLE_EQ(fractions.last(), 0.5 + (1.0 / 6.0) / 2.0);
}

TEST(DiskAnalysis, CancellingAtAnyCheckpointGivesNoRows)
{
    TestTree tree;
    fill(tree, QStringLiteral("Music"), 3, 5000);
    fill(tree, QStringLiteral("Busy"), 12, 2000);
    // Each round cancels at a different point, and none may hand back the rows found so far: sums
    // from a walk that was cut off would be too small, yet look complete.
    for (int n = 1; n <= 25; ++n) {
        CancelAfter cancel{n};
        EXPECT_FALSE(analyzeDiskRoots({tree.root()}, kMin, {}, cancel.test(), {}).has_value()) << n;
    }
}

TEST(DiskAnalysis, AFolderThatCannotBeListedCountsAsEmpty)
{
    TestTree tree;
    fill(tree, QStringLiteral("Busy"), 12, 2000);
    const QString busy = tree.path(QStringLiteral("Busy"));
    // Only reading Busy fails; the root can still be listed. Busy would otherwise give a row of
    // 24,000 bytes. The walk helper also expects a value, so one unreadable folder must not end
    // the whole analysis.
    vellomar::platform::ScopedFaultHandler faults([&busy](vellomar::platform::FileOperation operation, const QString &path) {
        return operation == vellomar::platform::FileOperation::Read && path == busy ? EACCES : 0;
    });
    EXPECT_TRUE(walk({tree.root()}).isEmpty());
}

TEST(DiskAnalysis, DefaultRootsDropTheHomeAndRootsInsideOtherRoots)
{
    const QString home = vellomar::testing::testHomeDirectory();
    for (const char *name : {"Documents/Musik", "Downloads", "Videos", "Pictures", "Applications"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(name));
    QDir().mkpath(home + QStringLiteral("/.config"));
    QFile dirs(home + QStringLiteral("/.config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // The desktop is set to the home folder itself, which as a root would take in all the others,
    // and the music folder lies inside Documents, whose walk covers it already. Neither may appear
    // in the result.
    dirs.write("XDG_DESKTOP_DIR=\"$HOME\"\nXDG_MUSIC_DIR=\"$HOME/Documents/Musik\"\n");
    dirs.close();
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    QDir().mkpath(home + QStringLiteral("/.cache"));

    const QStringList roots = diskAnalysisRoots(false);
    // Removed before the comparison, so that these settings do not stay behind in the test home if
    // it fails.
    dirs.remove();
    QStringList expected{home + QStringLiteral("/Documents"), home + QStringLiteral("/Downloads"),
                         home + QStringLiteral("/Videos"), home + QStringLiteral("/Pictures"),
                         home + QStringLiteral("/.local/share"), home + QStringLiteral("/.cache"),
                         home + QStringLiteral("/Applications")};
    // This root lies outside the test home, so whether it is expected depends on the machine.
    if (QFileInfo::exists(QStringLiteral("/Applications")))
        expected.append(QStringLiteral("/Applications"));
    EXPECT_EQ(roots, expected);
}

TEST(DiskAnalysis, RootsProbeNeedsOneListableFolder)
{
    TestTree tree;
    tree.folder(QStringLiteral("readable"));
    const QString readable = tree.path(QStringLiteral("readable"));
    EXPECT_TRUE(canReadDiskRoots(QStringList{tree.path(QStringLiteral("missing")), readable}));
    EXPECT_FALSE(canReadDiskRoots(QStringList{tree.path(QStringLiteral("missing"))}));
    // From here on reads are refused, so the folder that passed above now fails, and so do the
    // default roots that are probed when no list is given.
    vellomar::platform::ScopedFaultHandler faults([](vellomar::platform::FileOperation operation, const QString &) {
        return operation == vellomar::platform::FileOperation::Read ? EACCES : 0;
    });
    EXPECT_FALSE(canReadDiskRoots(QStringList{readable}));
    EXPECT_FALSE(canReadDiskRoots());
}

TEST(DiskAnalysis, HelperThreadsFindTheSameRowsInTheSameOrder)
{
    TestTree tree;
    fill(tree, QStringLiteral("Music/Album"), 3, 5000);
    fill(tree, QStringLiteral("Work/Busy"), 12, 2000);
    fill(tree, QStringLiteral("Work/Even"), 5, 3000); // ties of equal size
    fill(tree, QStringLiteral("Other/Even"), 5, 3000);
    tree.file(QStringLiteral("Stuff/Tool.app/bin"), 2500);
    tree.file(QStringLiteral("a/b/c/d/e/f/g/deep"), 4000);
    // Fourteen files of 1500 + i bytes make 21,000 + 91 = 21,091, the last term of the total
    // checked below.
    for (int i = 0; i < 14; ++i)
        tree.file(QStringLiteral("Spread/s%1/f").arg(i), 1500 + i); // rolls up over many sub-folders
    tree.link(QStringLiteral("Work/loop"), tree.root());
    const QStringList roots{tree.root(), tree.path(QStringLiteral("Work"))};
    QThreadPool helpers;
    helpers.setMaxThreadCount(4);
    const QList<DiskHog> alone = walk(roots);
    int64_t lastTotal = 0;
    const auto together = analyzeDiskRoots(roots, kMin, [&](const QString &, int64_t bytes, double) { lastTotal = bytes; },
                                           never(), {}, &helpers);
    ASSERT_TRUE(together.has_value());
    // Equality includes the order. The ten files of 3000 bytes tie on size, so an order that
    // depended on which thread finished first could show up here.
    EXPECT_EQ(*together, alone);
    EXPECT_GT(alone.size(), 10);
    // The second root lies inside the first: its folders were counted already and count once.
    EXPECT_EQ(lastTotal, 15000 + 24000 + 30000 + 2500 + 4000 + 21091);

    // The counter is atomic because helper threads may ask as well. The first twenty answers are
    // no and the later ones yes, so the cancellation falls in the middle of the work and is not
    // taken back.
    std::atomic<int> asked{0};
    EXPECT_FALSE(analyzeDiskRoots(roots, kMin, {}, [&asked] { return ++asked > 20; }, {}, &helpers).has_value());
}

// A chain far deeper than the depth limit is sized whole below it, on a worker's small stack.
TEST(DiskAnalysis, AThirtyThousandLevelChainIsAnalysedOnASmallStack)
{
    QTemporaryDir dir(vellomar::testing::chainParentFolder() + QStringLiteral("/vellomar-chain-XXXXXX"));
    const QString root = dir.filePath(QStringLiteral("chain"));
    ASSERT_TRUE(vellomar::testing::makeFolderChain(root, 30000, 4000));
    std::optional<QList<DiskHog>> rows;
    // The walk must not use stack for each level, since 30,000 nested calls could exhaust a small
    // one. The result goes into a variable outside the lambda so that it can be checked
    // afterwards.
    vellomar::testing::runOnSmallStack([&] { rows = analyzeDiskRoots({root}, kMin, {}, never(), {}); });
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1);
    // The levels are all named d, so six of them mark the sixth level, where the rest of the chain
    // is sized as one row with its 4000 bytes.
    EXPECT_EQ(rows->first().path.toStdString(), QString(root + QStringLiteral("/d/d/d/d/d/d")).toStdString());
    EXPECT_EQ(rows->first().byteSize, 4000);
    EXPECT_EQ(rows->first().rollupReason, DiskHogReason::depthLimit);
    // The chain is removed explicitly, ahead of QTemporaryDir's own clean-up, which then has
    // little left to delete.
    EXPECT_TRUE(vellomar::platform::removeTree(root).ok());
}

// A folder mounted a second time inside a root (a bind mount) is counted once.
TEST(DiskAnalysis, ABindMountInsideARootIsCountedOnce)
{
    TestTree tree;
    tree.file(QStringLiteral("Root/Work/data.bin"), 2 << 20);
    const QString again = tree.folder(QStringLiteral("Root/Again"));
    const QByteArray source = QFile::encodeName(tree.path(QStringLiteral("Root/Work")));
    // Bind mounts need privileges that a test run often lacks. Nothing is mounted yet if the call
    // fails, so skipping leaves nothing to undo.
    if (::mount(source.constData(), QFile::encodeName(again).constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "mount --bind is refused here";
    int64_t total = 0;
    const auto rows = analyzeDiskRoots({tree.path(QStringLiteral("Root"))}, kMin,
                                       [&total](const QString &, int64_t bytes, double) { total = bytes; }, never(), {});
    ::umount2(QFile::encodeName(again).constData(), MNT_DETACH);
    // The checks come after the unmount because a failed ASSERT returns at once and would leave
    // the mount in place while the tree is cleared away.
    ASSERT_TRUE(rows.has_value());
    // Unlike a symbolic link, a bind mount looks like an ordinary folder, with the same device and
    // inode as its source. Counted twice, the file would give 4,194,304 bytes. The path of the row
    // is not checked, so it may lie under either folder.
    EXPECT_EQ(total, 2 << 20);
    ASSERT_EQ(rows->size(), 1);
    EXPECT_EQ(rows->first().byteSize, 2 << 20);
}
