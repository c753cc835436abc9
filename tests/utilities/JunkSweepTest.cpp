/*
 * Exercises the junk sweep from single root scanners up to the full report. A sweep goes through
 * the given roots in order, reports progress for each root and item, then ranks what it found and
 * writes a summary and a note. The tests build small trees and cover size limits, risk order,
 * default selection, links, protected paths and unreadable folders. A scanner's missing result
 * stands for a cancelled scan, while an empty list means that nothing was found.
 */
#include "utilities/JunkSweep.h"

#include "platform/ByteCountText.h"
#include "support/FaultPlan.h"
#include "UtilityTestTree.h"

#include <gtest/gtest.h>

using namespace vellomar::utilities;
using namespace vellomar::utilities::fixtures;
using RootKind = JunkCatalog::RootKind;

namespace {

QStringList names(const QList<UtilityItem> &items)
{
    QStringList result;
    for (const UtilityItem &item : items)
        result.append(item.name());
    return result;
}

// Sweeps the roots without cancelling. A missing report fails the test but becomes an empty one,
// so the caller can go on checking.
UtilityReport sweep(const QList<JunkCatalog::Root> &roots, ProgressLog *log = nullptr)
{
    ProgressLog ignored;
    const auto report = scanJunk(roots, false, (log ? log : &ignored)->sink(), never());
    EXPECT_TRUE(report.has_value());
    return report.value_or(UtilityReport{});
}

} // namespace

TEST(JunkSweep, ReportsEachRootAndItemThenTheSummary)
{
    TestTree tree;
    tree.file(QStringLiteral("cache/a"), 100000);
    tree.file(QStringLiteral("Library/Logs/b"), 200000);
    // The middle root does not exist, which makes its effect on the progress fractions visible.
    const QList<JunkCatalog::Root> roots{{RootKind::caches, tree.path(QStringLiteral("cache"))},
                                         {RootKind::derivedData, tree.path(QStringLiteral("missing"))},
                                         {RootKind::logs, tree.path(QStringLiteral("Library/Logs"))}};
    ProgressLog log;
    const UtilityReport report = sweep(roots, &log);

    using P = UtilityPhase;
    const QString caches = QStringLiteral("Scanning Caches\u2026");
    const QString logs = QStringLiteral("Scanning Logs\u2026");
    // Each of the three roots owns a third of the range. The first starts at 0 and its only item
    // ends at 1/3; the third starts at 2/3. Its item would end at 3/3 but shows 0.96, so that 1.0
    // appears only with the ready phase. The byte count grows from 100000 to 300000 as items are
    // added.
    const QList<UtilityProgress> expected{
        {P::scanning, 0.02, 0, 0, {}, QStringLiteral("Starting junk sweep\u2026")},
        {P::scanning, 0.0, 0, 0, QStringLiteral("cache"), caches},
        {P::scanning, 1.0 / 3.0, 100000, 0, QStringLiteral("a"), caches},
        // The missing root reports nothing but still counts in the fractions.
        {P::scanning, 2.0 / 3.0, 100000, 0, QStringLiteral("Logs"), logs},
        {P::scanning, 0.96, 300000, 0, QStringLiteral("b"), logs},
        {P::ready, 1.0, 300000, 0, {},
         QStringLiteral("Found 2 junk items \u00b7 ") + vellomar::platform::formatByteCount(300000)},
    };
    EXPECT_EQ(log.values, expected);
    EXPECT_EQ(report.kind, UtilityKind::junkSweep);
    EXPECT_EQ(report.itemCount, 2);
    EXPECT_EQ(report.bytesFound, 300000);
    EXPECT_FALSE(report.needsFolderAccess);
    ASSERT_EQ(report.items.size(), 2);
    // The log file comes first although its root was scanned last: both items are safe, so the
    // larger one, 200000 against 100000 bytes, leads.
    EXPECT_EQ(report.items[0].detail, QStringLiteral("Logs"));
    EXPECT_TRUE(report.items[0].isSelected);
    EXPECT_TRUE(report.items[0].modifiedAt.has_value());
}

TEST(JunkSweep, SmallItemsAreDroppedOnlyFromLongLists)
{
    // Eight items are kept whatever their size, and from nine on the small ones go. In the last
    // case 65536 bytes stays and 65535 is dropped, so the limit itself is included. The rest are
    // ordered largest first, with equal sizes in input order, which puts f0 at the end.
    struct Case {
        QList<int64_t> sizes;
        QStringList kept;
    } cases[] = {
        {{1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"}},
        {{1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, {}},
        {{65536, 65535, 100000, 100000, 100000, 100000, 100000, 100000, 100000, 100000},
         {"f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f0"}},
    };
    for (const Case &c : cases) {
        // The lists have 8, 9 and 10 entries, so the size alone identifies a failing case.
        SCOPED_TRACE(c.sizes.size());
        QList<UtilityItem> items;
        for (qsizetype i = 0; i < c.sizes.size(); ++i)
            items.append({QStringLiteral("/c/f%1").arg(i), c.sizes[i], {}, {}, true, QStringLiteral("Caches"), JunkRisk::safe});
        EXPECT_EQ(names(rankedJunkItems(items)), c.kept);
    }
}

TEST(JunkSweep, NineTinyItemsGiveTheEmptyResult)
{
    TestTree tree;
    for (int i = 0; i < 9; ++i)
        tree.file(QStringLiteral("cache/f%1").arg(i), 1000);
    ProgressLog log;
    // The nine files hold 9000 bytes, yet the report and the closing message both say zero: totals
    // are taken after the small items are dropped.
    const UtilityReport report = sweep({{RootKind::caches, tree.path(QStringLiteral("cache"))}}, &log);
    EXPECT_EQ(report.itemCount, 0);
    EXPECT_EQ(report.bytesFound, 0);
    EXPECT_EQ(log.values.last().message,
              QStringLiteral("Found 0 junk items \u00b7 ") + vellomar::platform::formatByteCount(0));
    EXPECT_TRUE(report.note.startsWith(QStringLiteral("No cleanable junk in the folders Vellomar can see.")));
}

TEST(JunkSweep, SafeItemsComeFirstWhateverTheirSize)
{
    TestTree tree;
    tree.file(QStringLiteral("support/big"), 10000000);
    tree.file(QStringLiteral("cache/small"), 1000000);
    // The larger item also comes from the earlier root, so neither size nor scan order can explain
    // why the small one is first. Only its lower risk does.
    const UtilityReport report = sweep({{RootKind::deviceSupport, tree.path(QStringLiteral("support"))},
                                        {RootKind::caches, tree.path(QStringLiteral("cache"))}});
    ASSERT_EQ(names(report.items), (QStringList{"small", "big"}));
    EXPECT_EQ(report.items[1].junkRisk, JunkRisk::caution);
    EXPECT_FALSE(report.items[1].isSelected);
    EXPECT_EQ(report.items[1].detail, QStringLiteral("iOS DeviceSupport"));
}

TEST(JunkSweep, NoteNamesWhatNeedsCare)
{
    // Keeps the selection in step with the risk, as in a real sweep: only safe items start out
    // selected.
    const auto make = [](JunkRisk risk) {
        return UtilityItem{QStringLiteral("/x"), 1, {}, {}, risk == JunkRisk::safe, {}, risk};
    };
    const QString fixed = QStringLiteral("Safe items are selected; suggested and backups stay off until you choose "
                                         "them. Clean moves to Trash (recoverable from the file manager).");
    // With no safe item the note gets an opening warning, and one critical item adds the sentence
    // about backups. Two caution items add no count.
    EXPECT_EQ(junkSweepNote({make(JunkRisk::caution), make(JunkRisk::caution), make(JunkRisk::critical)}),
              QStringLiteral("Nothing marked fully safe \u2014 review suggested items carefully. ") + fixed
                  + QStringLiteral(" iOS backups are listed separately \u2014 deleting them loses that backup forever."));
    // Three caution items do bring the count sentence, and the one safe item removes the opening
    // warning.
    EXPECT_EQ(junkSweepNote({make(JunkRisk::safe), make(JunkRisk::caution), make(JunkRisk::caution),
                             make(JunkRisk::caution)}),
              fixed + QStringLiteral(" 3 suggested item(s) may slow rebuilds if cleaned."));
    EXPECT_EQ(junkSweepNote({make(JunkRisk::safe)}), fixed);
}

TEST(JunkSweep, TemporaryEntriesWaitTwelveHours)
{
    TestTree tree;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // One hour on each side of the limit. The same instant dates the files and is passed to the
    // scanner, so a slow run cannot change the outcome.
    setModified(tree.file(QStringLiteral("tmp/recent"), 100), now.addSecs(-11 * 3600));
    setModified(tree.file(QStringLiteral("tmp/old"), 100), now.addSecs(-13 * 3600));
    const auto items = scanTemporaryRoot(tree.path(QStringLiteral("tmp")), never(), now);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(names(*items), QStringList{"old"});
    EXPECT_TRUE(items->at(0).isSelected);
    EXPECT_EQ(items->at(0).detail, QStringLiteral("Vellomar temporary files"));
}

TEST(JunkSweep, CancelAtAnyCheckpointReturnsNoReport)
{
    TestTree tree;
    for (int i = 0; i < 3; ++i) {
        tree.file(QStringLiteral("cache/c%1").arg(i), 100000);
        tree.file(QStringLiteral("logs/l%1").arg(i), 100000);
        // Dated a day back because newer temporary entries are skipped; they would never be taken
        // over as items and the checkpoint count below would fall short.
        setModified(tree.file(QStringLiteral("tmp/t%1").arg(i), 100000), QDateTime::currentDateTimeUtc().addDays(-1));
    }
    const QList<JunkCatalog::Root> roots{{RootKind::caches, tree.path(QStringLiteral("cache"))},
                                         {RootKind::logs, tree.path(QStringLiteral("logs"))},
                                         {RootKind::temporary, tree.path(QStringLiteral("tmp"))}};
    CancelAfter counting;
    ProgressLog log;
    // Used only as a counter here: the callback records each question and always answers no, so
    // the sweep runs to the end and shows how often it asks.
    ASSERT_TRUE(scanJunk(roots, false, log.sink(), [&] { ++counting.asked; return false; }).has_value());
    const int checkpoints = counting.asked;
    // Before each root, inside each scanner before each entry, and before each item taken over.
    EXPECT_EQ(checkpoints, 3 + 9 + 9);
    // Repeats the sweep once for each of the 21 checkpoints, so a cancel that is ignored at a
    // single one is found, and the trace names its position.
    for (int n = 1; n <= checkpoints; ++n) {
        SCOPED_TRACE(n);
        CancelAfter cancel{n};
        ProgressLog ignored;
        EXPECT_FALSE(scanJunk(roots, false, ignored.sink(), cancel.test()).has_value());
    }
}

TEST(JunkSweep, UnlistableRootGivesNoItems)
{
    // A Logs root whose listing fails used to become one preselected item for the whole root,
    // carrying the protected crash reports inside it into the Trash.
    TestTree tree;
    const QString logs = tree.folder(QStringLiteral("Library/Logs"));
    tree.file(QStringLiteral("Library/Logs/DiagnosticReports/app.crash"), 5000);
    tree.file(QStringLiteral("Library/Logs/app.log"), 5000);
    vellomar::platform::FaultPlan faults;
    faults.failOperation(vellomar::platform::FileOperation::Read, logs, EACCES);
    // The same unreadable folder is scanned as three different kinds, as the rule must not depend
    // on the kind of root.
    for (const RootKind kind : {RootKind::logs, RootKind::derivedData, RootKind::mobileBackups}) {
        SCOPED_TRACE(JunkCatalog::rawValue(kind).toStdString());
        const auto items = scanJunkRoot(logs, kind, never());
        // A failed listing still returns a list, an empty one, so one unreadable root does not
        // look like a cancelled sweep.
        ASSERT_TRUE(items.has_value());
        EXPECT_TRUE(items->isEmpty());
    }
    EXPECT_TRUE(sweep({{RootKind::logs, logs}}).items.isEmpty());
}

TEST(JunkSweep, ProtectedPlacesInsideARootAreLeftOut)
{
    TestTree tree;
    // The Library/Logs part of the path matters: protection is decided on the path text, so a
    // differently named folder would not trigger it.
    const QString logs = tree.folder(QStringLiteral("Library/Logs"));
    tree.file(QStringLiteral("Library/Logs/DiagnosticReports/app.crash"), 5000);
    tree.file(QStringLiteral("Library/Logs/app.log"), 5000);
    const auto items = scanJunkRoot(logs, RootKind::logs, never());
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(names(*items), QStringList{"app.log"});
}

TEST(JunkSweep, RootHoldingOnlyHiddenEntriesIsOneItem)
{
    TestTree tree;
    const QString derived = tree.folder(QStringLiteral("DerivedData"));
    tree.file(QStringLiteral("DerivedData/.index"), 700);
    const auto items = scanJunkRoot(derived, RootKind::derivedData, never());
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 1);
    // When entries exist but all are hidden, the root itself becomes the item, with the hidden 700
    // bytes as its size. A root that is really empty, as below, gives no item.
    EXPECT_EQ(items->at(0).path, derived);
    EXPECT_EQ(items->at(0).byteSize, 700);
    EXPECT_EQ(items->at(0).junkRisk, JunkRisk::caution);
    EXPECT_EQ(items->at(0).detail, QStringLiteral("Xcode DerivedData"));

    const QString empty = tree.folder(QStringLiteral("EmptyDerived"));
    EXPECT_TRUE(scanJunkRoot(empty, RootKind::derivedData, never())->isEmpty());
}

TEST(JunkSweep, LinksInARootAreNeverListed)
{
    // A link to a large folder used to be listed, preselected, at its target's size.
    TestTree tree;
    // Placed beside the scanned roots, so its 3000000 bytes can enter the result only if a link is
    // followed.
    const QString outside = tree.folder(QStringLiteral("precious"));
    tree.file(QStringLiteral("precious/photo.jpg"), 3000000);
    tree.link(QStringLiteral("cache/linked"), outside);
    tree.link(QStringLiteral("logs/linked"), outside);
    tree.file(QStringLiteral("cache/real"), 100);
    tree.link(QStringLiteral("cache/real-folder/inner-link"), outside + QStringLiteral("/photo.jpg"));
    tree.file(QStringLiteral("cache/real-folder/data"), 10);

    const UtilityReport report = sweep({{RootKind::caches, tree.path(QStringLiteral("cache"))},
                                        {RootKind::logs, tree.path(QStringLiteral("logs"))}});
    QStringList found = names(report.items);
    found.sort();
    EXPECT_EQ(found, (QStringList{"real", "real-folder"}));
    // 100 + 10: the link inside real-folder adds nothing to that folder's size, neither its own
    // length nor its target's.
    EXPECT_EQ(report.bytesFound, 110);
}

TEST(JunkSweep, CachesRootSkipsSystemAndProtectedCaches)
{
    TestTree tree;
    // Among the com.apple names only the Xcode one survives. CloudKit is skipped by its exact case
    // while cloudkit is kept, so this tree needs a file system that tells the two apart.
    for (const char *name : {"com.apple.dt.Xcode", "com.apple.Music", "com.apple.Safari", "CloudKit", "cloudkit", ".hidden"})
        tree.file(QStringLiteral("cache/%1/data").arg(QLatin1String(name)), 100);
    const auto items = scanCachesRoot(tree.path(QStringLiteral("cache")), RootKind::caches, never());
    ASSERT_TRUE(items.has_value());
    QStringList found = names(*items);
    // The items have equal sizes, so their order depends on the directory listing; sorting makes
    // the comparison stable.
    found.sort();
    EXPECT_EQ(found, (QStringList{"cloudkit", "com.apple.dt.Xcode"}));
}
