/*
 * Checks moveToTrash against real files: a test hands it a report of selected items together with
 * a CleanableScope, then compares the returned report, the progress log and what now lies in the
 * Trash folder. The scope has the last word on which paths may go, so some tests put paths into
 * the report that a scan would not have listed and expect them to stay where they are. What could
 * not be moved comes back in the result, while a cancelled run gives no result at all. The tests
 * share one Trash location, read through utilityTrashRoot(), and the fixture empties it before
 * each of them.
 */
#include "utilities/TrashMoves.h"

#include "UtilityTestTree.h"
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/ByteCountText.h"
#include "platform/FileIdentity.h"
#include "platform/LaunchArguments.h"
#include "platform/Trash.h"
#include "support/FaultPlan.h"
#include "utilities/ApplicationPlaces.h"
#include "utilities/DownloadsDust.h"
#include "utilities/JunkSweep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/mount.h>

using namespace vellomar::utilities;
using namespace vellomar::utilities::fixtures;
using vellomar::platform::formatByteCount;

namespace {

const vellomar::core::RemovalGate &gate()
{
    // Built on the first call and kept until the program ends, so the returned reference never
    // dangles. The tests share this one gate; none may count on a fresh one.
    static const vellomar::core::RemovalGate shared;
    return shared;
}

UtilityItem selectedItem(const QString &path, int64_t size)
{
    // The values are matched to UtilityItem's members by position, so a member added or reordered
    // there has to be followed here. The size is the caller's claim and is not read from the file,
    // which lets a test report a wrong one.
    return {path, size, {}, {}, true, {}, std::nullopt};
}

UtilityReport reportOf(const QList<UtilityItem> &items)
{
    UtilityReport report;
    // Only the report says downloadsDust; moveToTrash is told its kind separately, and the two may
    // differ.
    report.kind = UtilityKind::downloadsDust;
    report.items = items;
    // Unselected items count towards the total too: 1000, 2000 and an unselected 500 give a
    // bytesFound of 3500.
    for (const UtilityItem &item : items)
        report.bytesFound += item.byteSize;
    report.itemCount = int(items.size());
    return report;
}

CleanableScope downloadsScope(const QString &folder)
{
    UtilityEngineSettings settings;
    // Points the tool at the test's own folder instead of the user's Downloads; what the scope
    // allows is then judged relative to this folder.
    settings.downloadsDirectoryOverride = folder;
    return CleanableScope::forTool(UtilityKind::downloadsDust, settings);
}

QStringList trashedNames()
{
    // Lists the top level only, so a trashed folder counts as one name. Hidden entries are
    // included so that a stray dot file cannot go unnoticed, and a missing folder gives an empty
    // list.
    return QDir(utilityTrashRoot() + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

class TrashMoves : public ::testing::Test {
protected:
    // The Trash outlives a single test, and trashedNames() is compared with exact lists, so
    // leftovers from an earlier test would break the next one.
    void SetUp() override { QDir(utilityTrashRoot()).removeRecursively(); }
};

} // namespace

TEST_F(TrashMoves, MovesLandInTheFreedesktopTrashWithTheirRecords)
{
    // Pins the location once; the other tests look wherever utilityTrashRoot() points.
    EXPECT_EQ(utilityTrashRoot(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash"));
    TestTree tree;
    const QString a = tree.file(QStringLiteral("a.zip"), 1000);
    const QString b = tree.file(QStringLiteral("b folder/inner"), 2000);
    ProgressLog log;
    // The second item is the folder itself, not the file inside it: a selected folder moves as a
    // whole and its contents go with it.
    const auto result = moveToTrash(reportOf({selectedItem(a, 1000), selectedItem(tree.path(QStringLiteral("b folder")), 2000)}),
                                    UtilityKind::downloadsDust, downloadsScope(tree.root()), gate(), log.sink(), never());
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->items.isEmpty());
    // 1000 + 2000 bytes left. bytesFound describes what remains, so it falls to 0 once both items
    // are gone.
    EXPECT_EQ(result->bytesFreed, 3000);
    EXPECT_EQ(result->bytesFound, 0);
    EXPECT_EQ(result->note, QStringLiteral("Moved %1 to Trash \u2014 recoverable from the file manager.").arg(formatByteCount(3000)));
    EXPECT_EQ(log.values.last(), (UtilityProgress{UtilityPhase::finished, 1.0, 0, 3000, {},
                                                  QStringLiteral("Moved %1 to Trash").arg(formatByteCount(3000))}));
    // The first value comes before anything has moved: all 3000 bytes still to go and 0 freed, the
    // mirror image of the last value with 0 and 3000.
    EXPECT_EQ(log.values.first(), (UtilityProgress{UtilityPhase::cleaning, 0.0, 3000, 0, {}, QStringLiteral("Moving to Trash\u2026")}));
    EXPECT_FALSE(QFileInfo::exists(a));
    QStringList trashed = trashedNames();
    // Sorted so that the comparison does not depend on the order in which the directory is read.
    trashed.sort();
    EXPECT_EQ(trashed, (QStringList{"a.zip", "b folder"}));
    // The freedesktop Trash keeps a .trashinfo record under info for each entry under files;
    // without it a file manager cannot restore the item to its old place.
    EXPECT_TRUE(QFileInfo::exists(utilityTrashRoot() + QStringLiteral("/info/a.zip.trashinfo")));
    EXPECT_TRUE(QFileInfo::exists(utilityTrashRoot() + QStringLiteral("/files/b folder/inner")));
    Q_UNUSED(b);
}

// One item moves, one fails and one was never selected. A single failure neither stops the run nor
// turns it into an error: the result still has a value and carries what is left.
TEST_F(TrashMoves, AFailedMoveStaysListedAndSelected)
{
    TestTree tree;
    const QString first = tree.file(QStringLiteral("first"), 1000);
    const QString second = tree.file(QStringLiteral("second"), 2000);
    const QString unselected = tree.file(QStringLiteral("kept"), 500);
    vellomar::platform::FaultPlan faults;
    // Makes the rename of this one path fail with an input/output error; the moves of other paths
    // are untouched.
    faults.failOperation(vellomar::platform::FileOperation::Rename, second, EIO);
    UtilityItem keptItem = selectedItem(unselected, 500);
    keptItem.isSelected = false;
    ProgressLog log;
    const auto result = moveToTrash(reportOf({selectedItem(first, 1000), selectedItem(second, 2000), keptItem}),
                                    UtilityKind::junkSweep, downloadsScope(tree.root()), gate(), log.sink(), never());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, UtilityKind::junkSweep);
    EXPECT_EQ(result->bytesFreed, 1000);
    // The failed item and the unselected one both remain, 2000 + 500 = 2500 bytes. Only the 1000
    // bytes that really moved count as freed.
    ASSERT_EQ(result->items.size(), 2);
    EXPECT_EQ(result->items[0].path, second); // largest first
    EXPECT_TRUE(result->items[0].isSelected);
    EXPECT_EQ(result->itemCount, 2);
    EXPECT_EQ(result->bytesFound, 2500);
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(result->note, QStringLiteral("Moved %1 to Trash. 2 remaining from this scan \u2014 select more or Scan again.")
                                .arg(formatByteCount(1000)));
    // The phase goes back to ready rather than finished because items remain, although the
    // fraction is 1.0: the run is over, the list is not empty.
    EXPECT_EQ(log.values.last(), (UtilityProgress{UtilityPhase::ready, 1.0, 2500, 1000, {},
                                                  QStringLiteral("Moved %1 to Trash \u00b7 2 remaining").arg(formatByteCount(1000))}));
    EXPECT_EQ(trashedNames(), QStringList{"first"});
}

TEST_F(TrashMoves, CancelAfterTheFirstOfThreeKeepsItInTheTrash)
{
    TestTree tree;
    QList<UtilityItem> items;
    for (const char *name : {"one", "two", "three"})
        items.append(selectedItem(tree.file(QString::fromLatin1(name), 100), 100));
    // With 2, the first ask lets "one" go and the second, before "two", cancels.
    CancelAfter cancel{2};
    ProgressLog log;
    // A cancelled run returns no report, so the caller does not learn from it what had already
    // moved. That item is not put back either, as the Trash listing below shows.
    EXPECT_FALSE(moveToTrash(reportOf(items), UtilityKind::downloadsDust, downloadsScope(tree.root()), gate(), log.sink(),
                             cancel.test())
                     .has_value());
    EXPECT_EQ(trashedNames(), QStringList{"one"});
    EXPECT_TRUE(QFileInfo::exists(tree.path(QStringLiteral("two"))));
}

// Leaving Utilities while a large download goes to a Trash on another disk: the copy stops
// between chunks, the download stays where it was and nothing of it is in the Trash.
TEST_F(TrashMoves, CancelDuringACopyToATrashOnAnotherDiskLeavesTheItemInPlace)
{
    const QString trashRoot = utilityTrashRoot();
    // SetUp has just removed the folder, and mount needs an existing directory to mount on.
    ASSERT_TRUE(QDir().mkpath(trashRoot));
    // Mounting needs privileges that many test environments lack, hence a skip and not a failure.
    // The 8 MiB hold the 3 MiB file easily, so running out of space cannot be what stops the copy.
    if (::mount("tmpfs", QFile::encodeName(trashRoot).constData(), "tmpfs", 0, "size=8m") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    // Created only after the mount succeeded, so it never unmounts something else. MNT_DETACH
    // takes the mount out of the tree even if a file on it is still open; left in place, it would
    // sit under the Trash of the tests that follow.
    const auto unmount = qScopeGuard([trashRoot] { ::umount2(QFile::encodeName(trashRoot).constData(), MNT_DETACH); });
    TestTree tree;
    const QString big = tree.path(QStringLiteral("disk-image.iso"));
    const QByteArray contents(3 * 1024 * 1024, 'd');
    vellomar::testing::writeFileContents(big, contents);
    const QString next = tree.file(QStringLiteral("next.zip"), 100);
    CancelAfter cancel{2}; // the first ask is before the item, the second before its first chunk
    ProgressLog log;
    EXPECT_FALSE(moveToTrash(reportOf({selectedItem(big, contents.size()), selectedItem(next, 100)}),
                             UtilityKind::downloadsDust, downloadsScope(tree.root()), gate(), log.sink(), cancel.test())
                     .has_value());
    // Compares the full contents, since a source that was cut short would still pass a check for
    // existence.
    EXPECT_EQ(vellomar::testing::readFileContents(big), contents);
    EXPECT_TRUE(QFileInfo::exists(next));
    EXPECT_EQ(trashedNames(), QStringList());
    // The record must be gone as well: a .trashinfo left behind would describe an item that is not
    // in the Trash.
    EXPECT_EQ(QDir(utilityTrashRoot() + QStringLiteral("/info")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(TrashMoves, OnlyWhatTheToolListsCanMove)
{
    TestTree tree;
    const QString downloads = tree.folder(QStringLiteral("Downloads"));
    const QString nested = tree.file(QStringLiteral("Downloads/folder/nested"), 10);
    const QString outside = tree.file(QStringLiteral("outside"), 10);
    const QString hidden = tree.file(QStringLiteral("Downloads/.hidden"), 10);
    const QString link = tree.link(QStringLiteral("Downloads/link"), outside);
    // This folder belongs to the application itself. Its parent is tried below, because moving a
    // parent would take the application's folder along.
    const QString support = ApplicationPlaces().folders().first();
    QDir().mkpath(support);
    const QString holdsSupport = QFileInfo(support).path();
    const CleanableScope scope = downloadsScope(downloads);
    // Refused in turn: a file two levels down, a file outside the folder, a dot file, a symbolic
    // link, the Downloads folder itself and the parent of an application folder.
    for (const QString &path : {nested, outside, hidden, link, downloads, holdsSupport}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(scope.allows(path));
    }
    // The direct child folder may move as a whole even though "nested" inside it may not be picked
    // on its own.
    EXPECT_TRUE(scope.allows(tree.path(QStringLiteral("Downloads/folder"))));

    ProgressLog log;
    // The same refusals seen through moveToTrash: the run still returns a report, with the three
    // items kept in it and 0 bytes freed.
    const auto result = moveToTrash(reportOf({selectedItem(nested, 10), selectedItem(outside, 10), selectedItem(link, 10)}),
                                    UtilityKind::downloadsDust, scope, gate(), log.sink(), never());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->items.size(), 3);
    EXPECT_EQ(result->bytesFreed, 0);
    EXPECT_TRUE(trashedNames().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(outside));
    // Asks about the link itself; exists() would follow it and report on the target.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST_F(TrashMoves, StabilityAndOtherToolsMoveNothing)
{
    TestTree tree;
    const QString file = tree.file(QStringLiteral("x"), 10);
    // The file is an ordinary one, so it is the kind of tool that leads to the refusal here.
    EXPECT_FALSE(CleanableScope::forTool(UtilityKind::stability, {}).allows(file));
    EXPECT_FALSE(CleanableScope::forTool(UtilityKind::diskAnalysis, {}).allows(file));
}

TEST_F(TrashMoves, AutomatedSweepAndCleanNeverTouchTheRealCacheHome)
{
    const QString realCache = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString survivor = realCache + QStringLiteral("/real-cache-entry");
    writeFileOfSize(survivor, 200000);
    // From here until the override is cleared, cachesRoot() and utilityTrashRoot() lead to fixture
    // folders. Both therefore have to be read in between.
    vellomar::platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"), QStringLiteral("--uitesting")});
    const QString fixtureCache = JunkCatalog::cachesRoot();
    writeFileOfSize(fixtureCache + QStringLiteral("/fixture-entry"), 200000);
    ProgressLog log;
    UtilityEngineSettings automated;
    automated.automatedRun = true;
    const auto report = scanJunk(std::nullopt, true, log.sink(), never());
    ASSERT_TRUE(report.has_value());
    UtilityReport tampered = *report;
    // Slips the real cache entry into the report after the scan, so that the scope given to
    // moveToTrash has to keep it out, not just the scan.
    tampered.items.append(selectedItem(survivor, 200000));
    const auto cleaned = moveToTrash(tampered, UtilityKind::junkSweep, CleanableScope::forTool(UtilityKind::junkSweep, automated),
                                     gate(), log.sink(), never());
    // Read before the override is cleared; afterwards the call would name the ordinary Trash and
    // the checks below would look in the wrong place.
    const QString trashRoot = utilityTrashRoot();
    vellomar::platform::clearLaunchArgumentsOverride();

    QStringList found;
    for (const UtilityItem &item : report->items)
        found.append(item.path);
    EXPECT_TRUE(found.contains(fixtureCache + QStringLiteral("/fixture-entry")));
    EXPECT_FALSE(found.contains(survivor));
    ASSERT_TRUE(cleaned.has_value());
    EXPECT_TRUE(QFileInfo::exists(survivor));
    EXPECT_FALSE(QFileInfo::exists(fixtureCache + QStringLiteral("/fixture-entry")));
    EXPECT_TRUE(trashRoot.contains(QStringLiteral("/UITestHomes/")));
    EXPECT_TRUE(QFileInfo::exists(trashRoot + QStringLiteral("/files/fixture-entry")));
    QFile::remove(survivor);
}

TEST_F(TrashMoves, ApplicationFoldersInTheCacheHomeAreNeverListed)
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    writeFileOfSize(cache + QStringLiteral("/Vellomar/own-data/blob"), 100000);
    // Same size as the application's own blob, so the size cannot explain why one folder is listed
    // and the other is not.
    writeFileOfSize(cache + QStringLiteral("/someapp/blob"), 100000);
    const auto items = scanCachesRoot(JunkCatalog::cachesRoot(), JunkCatalog::RootKind::caches, never());
    ASSERT_TRUE(items.has_value());
    QStringList found;
    for (const UtilityItem &item : *items)
        found.append(item.name());
    EXPECT_TRUE(found.contains(QStringLiteral("someapp")));
    EXPECT_FALSE(found.contains(QStringLiteral("Vellomar")));
    // Leaving the folder out of the list is not enough: the scope has to refuse it too, in case a
    // report names it anyway.
    EXPECT_FALSE(CleanableScope::forTool(UtilityKind::junkSweep, {}).allows(cache + QStringLiteral("/Vellomar")));
    QDir(cache + QStringLiteral("/someapp")).removeRecursively();
}

// A file saved anew after the scan is not the one the user chose: it stays, and the figures
// are what really left, not what the report claimed.
TEST_F(TrashMoves, AFileSavedAnewAfterTheScanStaysAndTheBytesAreMeasured)
{
    TestTree tree;
    const QString saved = tree.file(QStringLiteral("draft.odt"), 100);
    const QString old = tree.file(QStringLiteral("old.iso"), 100);
    UtilityItem savedItem = selectedItem(saved, 100);
    savedItem.identity = vellomar::platform::fileIdentity(saved);
    // 50 << 30 is 53687091200 bytes, beyond a 32-bit int, so the value is widened before the
    // shift.
    UtilityItem oldItem = selectedItem(old, int64_t(50) << 30); // the report's figure, not the file's
    oldItem.identity = vellomar::platform::fileIdentity(old);
    // The replacement is written while the old file still exists, so the two cannot share an inode
    // number. The old one is removed before the rename because QFile::rename does not overwrite.
    writeFileOfSize(saved + QStringLiteral(".new"), 300);
    ASSERT_TRUE(QFile::remove(saved));
    ASSERT_TRUE(QFile::rename(saved + QStringLiteral(".new"), saved));

    ProgressLog log;
    const auto result = moveToTrash(reportOf({savedItem, oldItem}), UtilityKind::downloadsDust,
                                    downloadsScope(tree.root()), gate(), log.sink(), never());
    ASSERT_TRUE(result.has_value());
    // The 100 bytes measured on disk, not the 50 GiB the report claimed for old.iso.
    EXPECT_EQ(result->bytesFreed, 100);
    ASSERT_EQ(result->items.size(), 1);
    EXPECT_EQ(result->items.first().path, saved);
    EXPECT_TRUE(result->note.contains(QStringLiteral("“draft.odt” changed since the scan — scan again")));
    EXPECT_EQ(QFileInfo(saved).size(), 300);
    EXPECT_EQ(trashedNames(), QStringList{"old.iso"});
}

// Quarantined files are the Quarantine's: a store folder inside Downloads and a recorded file
// lying directly in Downloads are neither listed nor moved.
TEST_F(TrashMoves, QuarantinedFilesAreNeitherListedNorMoved)
{
    TestTree tree;
    const QString downloads = tree.folder(QStringLiteral("Downloads"));
    const QString storeFolder = tree.folder(QStringLiteral("Downloads/Quarantine here"));
    tree.file(QStringLiteral("Downloads/Quarantine here/stored.jpg"), 100);
    EXPECT_TRUE(vellomar::core::QuarantineStore::registerStoreFolder(storeFolder).ok());
    // An ordinary file by its place and name; only the manifest record written below marks it as
    // quarantined.
    const QString recorded = tree.file(QStringLiteral("Downloads/moved-out.jpg"), 100);
    const QString mine = tree.file(QStringLiteral("Downloads/old.zip"), 100);
    vellomar::core::QuarantineRecord record;
    record.id = QUuid::createUuid();
    record.fileName = QStringLiteral("moved-out.jpg");
    record.originalPath = tree.path(QStringLiteral("Pictures/moved-out.jpg"));
    record.quarantinePath = recorded;
    record.byteSize = 100;
    record.quarantinedAt = QDateTime::currentDateTimeUtc();
    const QString manifest = vellomar::core::QuarantineStore::defaultRoot() + QStringLiteral("/manifest.json");
    QDir().mkpath(vellomar::core::QuarantineStore::defaultRoot());
    ASSERT_TRUE(vellomar::core::QuarantineManifest::write({record}, manifest).ok());
    // The manifest lies in the default store, outside the test tree, so it has to be removed here
    // or later tests would read it.
    const auto dropManifest = qScopeGuard([manifest] { QFile::remove(manifest); });
    // At 100 days old all three pass the 30-day filter, so age cannot be why two are missing from
    // the list. This comes after stored.jpg was written, since adding a file renews its folder's
    // modification time.
    for (const QString &path : {storeFolder, recorded, mine})
        setModified(path, QDateTime::currentDateTimeUtc().addDays(-100));

    ProgressLog log;
    const auto report = scanDownloads(DownloadsAgeFilter::days30, downloads, false, log.sink(), never());
    ASSERT_TRUE(report.has_value());
    QStringList listed;
    for (const UtilityItem &item : report->items)
        listed.append(item.path);
    EXPECT_EQ(listed, QStringList{mine});

    // Names the quarantined paths directly, bypassing the scan, so the move has to refuse them by
    // its own check.
    const auto result = moveToTrash(reportOf({selectedItem(storeFolder, 100), selectedItem(recorded, 100), selectedItem(mine, 100)}),
                                    UtilityKind::downloadsDust, downloadsScope(downloads), gate(), log.sink(), never());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(trashedNames(), QStringList{"old.zip"});
    EXPECT_TRUE(QFileInfo::exists(recorded));
    EXPECT_TRUE(QFileInfo::exists(storeFolder + QStringLiteral("/stored.jpg")));
}
