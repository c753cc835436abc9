/*
 * Checks how old entries in a Downloads folder are found, ranked and reported, using temporary
 * trees whose modification times are set by hand. Cases with an explicit folder mostly go through
 * a helper that fixes the current time, so ages are exact. The others pass no folder, so the scan
 * resolves it from the test home, the launch arguments or the user-dirs configuration. Those cases
 * change state shared by the whole process and put back the arguments and the configuration file
 * before they end.
 */
#include "utilities/DownloadsDust.h"

#include "platform/LaunchArguments.h"
#include "utilities/TrashMoves.h"
#include "support/TestEnvironment.h"
#include "UtilityTestTree.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace vellomar::utilities;
using namespace vellomar::utilities::fixtures;

namespace {

// Read once for the whole run, so the file times set below and the time handed to the scan come
// from the same instant. An age of exactly 30 days can then be tested to the second.
const QDateTime kNow = QDateTime::currentDateTimeUtc();
constexpr qint64 kDay = 86400;

QStringList names(const QList<UtilityItem> &items)
{
    QStringList result;
    for (const UtilityItem &item : items)
        result.append(item.name());
    return result;
}

// Runs an uncancelled scan at kNow. A missing report is recorded as a failure but replaced by an
// empty one, so the caller's later checks still run. Without a log, progress goes to a local one
// that lives until the scan returns.
UtilityReport scan(const QString &folder, DownloadsAgeFilter filter, ProgressLog *log = nullptr)
{
    ProgressLog ignored;
    const auto report = scanDownloads(filter, folder, false, (log ? log : &ignored)->sink(), never(), kNow);
    EXPECT_TRUE(report.has_value());
    return report.value_or(UtilityReport{});
}

} // namespace

TEST(DownloadsDust, ListsOnlyEntriesOlderThanTheCutoffLargestFirst)
{
    TestTree tree;
    const QDateTime cutoff = kNow.addSecs(-30 * kDay);
    // The age test is strict: an entry modified exactly at the cutoff is left out, and one second
    // earlier is enough to be listed.
    setModified(tree.file(QStringLiteral("at-cutoff"), 500), cutoff);
    setModified(tree.file(QStringLiteral("second-before"), 500), cutoff.addSecs(-1));
    setModified(tree.file(QStringLiteral("sixty-days"), 2000), kNow.addSecs(-60 * kDay));
    // Old enough to qualify, so only its zero size keeps it out of the result; the hidden file
    // below likewise fails on its name alone.
    setModified(tree.file(QStringLiteral("empty"), 0), kNow.addSecs(-60 * kDay));
    setModified(tree.file(QStringLiteral(".hidden"), 900), kNow.addSecs(-60 * kDay));
    tree.file(QStringLiteral("fresh"), 900);
    tree.file(QStringLiteral("old-folder/.inside"), 30);
    tree.file(QStringLiteral("old-folder/visible"), 40);
    // The folder is dated after its files are created, because adding an entry updates a
    // directory's own modification time. Its files stay fresh, which shows that the folder's date
    // decides, not the dates of its contents.
    setModified(tree.path(QStringLiteral("old-folder")), kNow.addSecs(-40 * kDay));
    setModified(tree.folder(QStringLiteral("empty-folder")), kNow.addSecs(-40 * kDay));

    ProgressLog log;
    const UtilityReport report = scan(tree.root(), DownloadsAgeFilter::days30, &log);
    EXPECT_EQ(names(report.items), (QStringList{"sixty-days", "second-before", "old-folder"}));
    // 30 + 40: a hidden file inside a listed folder counts towards its size, although a hidden
    // entry at the top level is not listed.
    EXPECT_EQ(report.items.last().byteSize, 70);
    // 2000 + 500 + 70, the three listed entries only; the 500 bytes at the cutoff and the two
    // 900-byte files are not counted.
    EXPECT_EQ(report.bytesFound, 2570);
    EXPECT_EQ(report.itemCount, 3);
    for (const UtilityItem &item : report.items) {
        EXPECT_FALSE(item.isSelected);
        EXPECT_TRUE(item.detail.isEmpty());
        EXPECT_FALSE(item.junkRisk.has_value());
    }
    EXPECT_EQ(report.note, QStringLiteral("Select files to move to Trash. Default: none selected."));
    ASSERT_GE(log.values.size(), 2);
    EXPECT_EQ(log.values.first(),
              (UtilityProgress{UtilityPhase::scanning, 0.05, 0, 0, {}, QStringLiteral("Scanning Downloads\u2026")}));
    EXPECT_EQ(log.values.last(), (UtilityProgress{UtilityPhase::ready, 1.0, 2570, 0, {}, QStringLiteral("3 old downloads")}));
    // The opening and closing values, plus three between them, as many as there are listed items.
    EXPECT_EQ(log.values.size(), 2 + 3);

    // The oldest entry is 60 days old, so the 90-day filter finds nothing in the same tree.
    EXPECT_EQ(names(scan(tree.root(), DownloadsAgeFilter::days90).items), QStringList{});
}

TEST(DownloadsDust, EqualSizesKeepListingOrderAndOneEntryIsStillPlural)
{
    TestTree tree;
    setModified(tree.file(QStringLiteral("only"), 10), kNow.addSecs(-31 * kDay));
    ProgressLog log;
    EXPECT_EQ(scan(tree.root(), DownloadsAgeFilter::days30, &log).itemCount, 1);
    EXPECT_EQ(log.values.last().message, QStringLiteral("1 old downloads"));

    TestTree equal;
    for (const char *name : {"a", "b", "c"})
        setModified(equal.file(QString::fromLatin1(name), 10), kNow.addSecs(-31 * kDay));
    QStringList listed;
    // The listing order is read back instead of being assumed to be a, b, c, since a directory may
    // return its names in any order. Ranking by size must then leave equal sizes in that order.
    for (const DownloadsEntry &entry : downloadsItemSizes(equal.root(), kNow.addSecs(-30 * kDay), never()))
        listed.append(QFileInfo(entry.path).fileName());
    EXPECT_EQ(names(scan(equal.root(), DownloadsAgeFilter::days30).items), listed);
}

TEST(DownloadsDust, LinksAreNeverListed)
{
    TestTree tree;
    // The target sits in a second tree, so the scanned root holds nothing but two links, one to a
    // file and one to a folder.
    const QString target = tree.file(QStringLiteral("elsewhere/big"), 5000000);
    TestTree downloads;
    const QString link = downloads.link(QStringLiteral("shortcut"), target);
    setModified(link, kNow.addSecs(-100 * kDay));
    const QString folderLink = downloads.link(QStringLiteral("folder-shortcut"), tree.path(QStringLiteral("elsewhere")));
    setModified(folderLink, kNow.addSecs(-100 * kDay));
    EXPECT_TRUE(scan(downloads.root(), DownloadsAgeFilter::days30).items.isEmpty());
}

TEST(DownloadsDust, MissingOverrideFolderIsAnOrdinaryEmptyResult)
{
    TestTree tree;
    // A folder passed in explicitly is taken as given: if it does not exist, the result is empty
    // and no access is asked for. The next test shows the other outcome when no folder is passed.
    const UtilityReport report = scan(tree.path(QStringLiteral("missing")), DownloadsAgeFilter::days30);
    EXPECT_FALSE(report.needsFolderAccess);
    EXPECT_EQ(report.itemCount, 0);
    EXPECT_EQ(report.note, QStringLiteral("Select files to move to Trash. Default: none selected."));
}

TEST(DownloadsDust, MissingDownloadsFolderNeedsAccessOutsideAutomatedRuns)
{
    const QString downloads = downloadsFolder().value_or(QString());
    EXPECT_EQ(downloads, vellomar::testing::testHomeDirectory() + QStringLiteral("/Downloads"));
    QDir(downloads).removeRecursively();
    ProgressLog log;
    const auto report = scanDownloads(DownloadsAgeFilter::days30, std::nullopt, false, log.sink(), never());
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->needsFolderAccess);
    EXPECT_TRUE(report->items.isEmpty());
    EXPECT_TRUE(report->note.startsWith(QStringLiteral("Vellomar can\u2019t see your Downloads folder")));
    EXPECT_EQ(log.values.last(),
              (UtilityProgress{UtilityPhase::ready, 1.0, 0, 0, {}, QStringLiteral("Downloads access needed")}));

    // Automated runs make no probe and read the fixture home's Downloads.
    vellomar::platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"), QStringLiteral("--uitesting")});
    // Resolved while the override is active, as the path depends on the launch arguments.
    const QString fixture = downloadsFolder().value_or(QString());
    const auto automated = scanDownloads(DownloadsAgeFilter::days30, std::nullopt, true, log.sink(), never());
    // Cleared before the checks, because a failing ASSERT_TRUE returns from the test and would
    // leave the override in place for later tests.
    vellomar::platform::clearLaunchArgumentsOverride();
    EXPECT_TRUE(fixture.contains(QStringLiteral("/UITestHomes/")));
    EXPECT_TRUE(fixture.endsWith(QStringLiteral("/Downloads")));
    ASSERT_TRUE(automated.has_value());
    EXPECT_FALSE(automated->needsFolderAccess);
}

// xdg-user-dirs writes "$HOME/" for a Downloads folder the user removed: the home is then no
// Downloads, so nothing in it (Documents, Pictures…) is ever offered as an old download.
TEST(DownloadsDust, ADownloadFolderSetToTheHomeOffersNothing)
{
    const QString home = vellomar::testing::testHomeDirectory();
    const QString documents = home + QStringLiteral("/Documents");
    ASSERT_TRUE(QDir().mkpath(documents));
    // At 400 days this folder would pass the 30-day filter if the home were scanned, so an empty
    // result means that the home was not used.
    setModified(documents, kNow.addSecs(-400 * kDay));
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_TRUE(QDir().mkpath(config));
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/\"\n");
    dirs.close();
    // Runs on every way out, including a failed assertion, so later tests do not read this
    // setting. The guard is destroyed before the file object it refers to.
    const auto removeDirs = qScopeGuard([&dirs] { dirs.remove(); });

    EXPECT_EQ(downloadsFolder(), std::nullopt);
    ProgressLog log;
    const auto report = scanDownloads(DownloadsAgeFilter::days30, std::nullopt, false, log.sink(), never(), kNow);
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->items.isEmpty());
    EXPECT_TRUE(report->needsFolderAccess);
    // The cleaning scope must refuse the path too, not only the scan.
    EXPECT_FALSE(CleanableScope::forTool(UtilityKind::downloadsDust, {}).allows(documents));
}

TEST(DownloadsDust, CancelDuringTheListingReturnsNoReport)
{
    TestTree tree;
    for (int i = 0; i < 4; ++i)
        setModified(tree.file(QStringLiteral("f%1").arg(i), 10), kNow.addSecs(-40 * kDay));
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        // A new counter for each pass, since it keeps state between calls. With four entries,
        // stopping at any of the five positions must discard the whole result, not return a
        // partial list.
        CancelAfter cancel{n};
        ProgressLog log;
        EXPECT_FALSE(scanDownloads(DownloadsAgeFilter::days30, tree.root(), false, log.sink(), cancel.test(), kNow).has_value());
    }
}
