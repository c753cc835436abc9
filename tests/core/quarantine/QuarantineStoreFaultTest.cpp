// Every step of every store operation is made to fail in turn; disk and manifest must agree
// afterwards, and a failed operation must leave both as they were.
#include "core/files/FolderAccess.h"
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineBulk.h"
#include "core/quarantine/QuarantineStore.h"
#include "core/quarantine/QuarantineStoreError.h"
#include "support/FaultPlan.h"

#include "core/files/QuarantineTestSupport.h"

#include <QTest>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <unistd.h>

using namespace vellomar;
using namespace vellomar::core;
using quarantine_test::readFile;
using quarantine_test::snapshot;
using quarantine_test::writeFile;

namespace {

// Gives each run a fresh folder tree with a store in "store" and sources under "user". The folder
// is declared before the store, so the store is destroyed first, while its files still exist. A
// run that injects a fault uses its own World, because a half-done operation would spoil the
// starting point of the next step.
struct World {
    quarantine_test::MadeTemporaryDir dir;
    std::unique_ptr<QuarantineStore> store;
    QList<QuarantineRecord> records;
    QList<MediaItem> items; // files waiting to be quarantined

    World()
    {
        // The configured folder is set through the class, not through one store, so it is cleared
        // before the store is built; a value left by an earlier test could otherwise carry over.
        EXPECT_TRUE(QuarantineStore::setConfiguredFolderPath(std::nullopt).ok());
        store = std::make_unique<QuarantineStore>(path("store"));
    }
    QString path(const QString &relative) const { return dir.filePath(relative); }
    // Quarantines one file at once and keeps its record in records, so tests can pick it by
    // position. The file's content is its own name, which makes contents tell files apart after
    // they have been moved or renamed; byteSize is the UTF-8 length and so matches what was
    // written.
    QuarantineRecord add(const QString &name, const std::optional<QString> &keeper = std::nullopt)
    {
        writeFile(path("user/" + name), name.toUtf8());
        MediaItem item;
        item.path = path("user/" + name);
        item.byteSize = name.toUtf8().size();
        auto made = store->quarantineItems({item}, "r", keeper, QuarantineSource::duplicates);
        EXPECT_TRUE(made.ok());
        records.append(made.value().front());
        return made.value().front();
    }
    // Writes the file and queues it, but moves nothing. The move waits for quarantineItems(), so a
    // test can install its faults between the two and count only the steps of the operation under
    // test.
    void addItem(const QString &name)
    {
        writeFile(path("user/" + name), name.toUtf8());
        MediaItem item;
        item.path = path("user/" + name);
        item.byteSize = name.toUtf8().size();
        items.append(item);
    }
    bool quarantineItems()
    {
        return store->quarantineItems(items, "r", std::nullopt, QuarantineSource::duplicates).ok();
    }
    // Reads the manifest from disk instead of asking the store, so the checks see what a later
    // start would see. An unreadable manifest fails the test and yields an empty list, which lets
    // the remaining checks run.
    QList<QuarantineRecord> manifest() const
    {
        auto read = QuarantineManifest::read(store->manifestPath());
        EXPECT_TRUE(read.ok());
        return read.ok() ? read.value() : QList<QuarantineRecord>{};
    }
    // Maps paths to contents without the two bookkeeping files, so two snapshots are equal when
    // the user's and the stored files have the same places and bytes. The manifest is compared
    // separately, by its records.
    QMap<QString, QByteArray> files() const { return snapshot(dir.path(), {"manifest.json", "manifest-intent.json"}); }
};

// Drops the paths and keeps duplicates, so a legitimate move leaves the list unchanged while a
// lost or doubled file changes it. With a.jpg moved from user to store the list still holds one
// "a.jpg"; a copy left behind would make it two.
QStringList sortedContents(const QMap<QString, QByteArray> &files)
{
    QStringList contents;
    for (const QByteArray &bytes : files)
        contents.append(QString::fromUtf8(bytes));
    contents.sort();
    return contents;
}

// Every file in the store folders has a record (none lies there unseen).
void expectEveryStoredFileListed(const World &world, const QList<QuarantineRecord> &records)
{
    // Canonical paths are compared so that a record and a directory entry match however each path
    // was spelled. For a file that no longer exists Qt returns an empty string, so a record of a
    // removed file matches nothing here and does no harm.
    QStringList named;
    for (const QuarantineRecord &record : records)
        named.append(QFileInfo(record.quarantinePath).canonicalFilePath());
    // These are the folders the scenarios store files in. One that a scenario never created lists
    // no entries and passes. A test that stores files under another name must add it here, or
    // files there go unchecked.
    for (const QString &folder : {QString("store"), QString("chosen"), QString("away")}) {
        const QDir dir(world.path(folder));
        // Hidden files are included so that a temporary file left behind under a dot name counts
        // as unlisted too. Subfolders are not searched.
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
            if (info.fileName() == "manifest.json" || info.fileName() == "manifest-intent.json")
                continue;
            EXPECT_TRUE(named.contains(info.canonicalFilePath()))
                << "file without record: " << info.filePath().toStdString();
        }
    }
}

// The manifest names exactly the files in the store folders, and every named file exists.
void expectDiskAndManifestAgree(const World &world)
{
    // One read of the manifest serves both directions: first from record to file, then from file
    // to record. Either alone would miss half of the failures, a record without a file or a file
    // without a record.
    const auto records = world.manifest();
    for (const QuarantineRecord &record : records)
        EXPECT_TRUE(QFileInfo::exists(record.quarantinePath)) << record.quarantinePath.toStdString();
    expectEveryStoredFileListed(world, records);
}

// prepare builds the starting state before any fault is installed, so its own file operations are
// never counted or failed; act is the single operation examined. The two flags default to false
// and relax the checks that a deletion cannot meet.
struct Scenario {
    const char *name;
    std::function<void(World &)> prepare;
    std::function<bool(World &)> act; // true when the operation reported success
    // Set when success takes contents away on purpose, which makes a comparison of contents before
    // and after meaningless.
    bool removesFiles = false;
    bool deletesAll = false; // stops part-way: what was removed stays removed
};

// Each act picks its record by position, first or last, so adding a record in a prepare step can
// change which file the operation works on.
const Scenario kScenarios[] = {
    {"quarantine items",
     [](World &w) {
         // An earlier record makes the manifest non-empty, so undoing a failed operation has to
         // bring back a manifest with one entry and not merely an empty one.
         w.add("old.jpg");
         for (const char *name : {"a.jpg", "b.jpg", "c.mov"})
             w.addItem(name);
     },
     [](World &w) { return w.quarantineItems(); }},
    {"quarantine into a chosen folder",
     [](World &w) {
         w.store->setFilesRootPath(w.path("chosen"));
         w.addItem("a.jpg");
         w.addItem("b.jpg");
     },
     [](World &w) { return w.quarantineItems(); }},
    {"swap",
     [](World &w) {
         // A record that takes no part in the swap; it must come through both a success and an
         // undone failure.
         w.add("other.jpg");
         writeFile(w.path("user/keep.jpg"), "keep");
         w.add("dup.jpg", w.path("user/keep.jpg"));
     },
     [](World &w) { return w.store->swapWithKeeper(w.records.last()).ok(); }},
    {"swap onto a taken original into a chosen folder",
     [](World &w) {
         // dup.jpg is stored before the files folder is changed, so its record points into "store"
         // while the swap runs with "chosen" as the folder for files. The occupant at the original
         // path must survive: "keep", "dup.jpg" and "occupant" are all expected afterwards.
         writeFile(w.path("user/keep.jpg"), "keep");
         w.add("dup.jpg", w.path("user/keep.jpg"));
         writeFile(w.path("user/dup.jpg"), "occupant");
         w.store->setFilesRootPath(w.path("chosen"));
     },
     [](World &w) { return w.store->swapWithKeeper(w.records.last()).ok(); }},
    {"restore",
     [](World &w) {
         // The last record's original folder is removed, so the restore has to succeed although
         // the parent of its path is gone.
         w.add("a.jpg");
         w.add("deep/b.jpg");
         QDir(w.path("user/deep")).removeRecursively();
     },
     [](World &w) { return w.store->restore(w.records.last()).ok(); }},
    {"restore beside a taken original",
     [](World &w) {
         // The original path is taken again by other content. Since contents are compared
         // afterwards, "a.jpg" and "occupant" must both still exist, which rules out overwriting
         // the occupant.
         w.add("a.jpg");
         writeFile(w.path("user/a.jpg"), "occupant");
     },
     [](World &w) { return w.store->restore(w.records.last()).ok(); }},
    {"relocate to another folder",
     [](World &w) {
         w.add("a.jpg");
         w.add("b.jpg");
     },
     [](World &w) { return w.store->relocate(w.records.first(), w.path("away")).ok(); }},
    {"relocate back into the store",
     [](World &w) {
         // The file is first moved out to "away", and the list entry is replaced with the returned
         // record, so the operation under test starts from the file's current place.
         w.add("a.jpg");
         auto moved = w.store->relocate(w.records.first(), w.path("away"));
         ASSERT_TRUE(moved.ok());
         w.records.first() = moved.value();
     },
     [](World &w) { return w.store->relocate(w.records.first(), w.path("store")).ok(); }},
    {"delete permanently",
     [](World &w) {
         w.add("a.jpg");
         w.add("b.jpg");
     },
     [](World &w) { return w.store->deletePermanently(w.records.first()).ok(); },
     true},
    {"delete all",
     [](World &w) {
         w.add("a.jpg");
         w.add("b.jpg");
         w.add("c.jpg");
     },
     [](World &w) { return w.store->deleteAll().ok(); },
     true, true},
};

// The parameter chooses whether moves between folders behave as if they crossed file systems:
// false for plain renames, true for renames that fail with EXDEV and have to be done as copies.
class StoreFaultTest : public ::testing::TestWithParam<bool> {};

// Runs each scenario once without a failure to learn its number of steps, then once more per step
// with just that step failing. An operation of 7 steps therefore takes 8 runs, each in a new
// World.
TEST_P(StoreFaultTest, AFailureAtAnyStepLeavesDiskAndManifestAgreeing)
{
    const bool crossDevice = GetParam();
    for (const Scenario &scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        int steps = 0;
        {
            World world;
            scenario.prepare(world);
            platform::FaultPlan plan;
            plan.simulateCrossDevice(crossDevice);
            ASSERT_TRUE(scenario.act(world));
            // The count is taken before the check below, so nothing the check does on the file
            // system can be added to it.
            steps = plan.operationCount();
            expectDiskAndManifestAgree(world);
        }
        // With zero steps the loop below would not run and the scenario would pass without testing
        // anything.
        ASSERT_GT(steps, 0);
        // Steps are numbered from 1, and the last one is included.
        for (int failing = 1; failing <= steps; ++failing) {
            SCOPED_TRACE("failing step " + std::to_string(failing));
            World world;
            scenario.prepare(world);
            const auto filesBefore = world.files();
            const auto manifestBefore = world.manifest();
            platform::FaultPlan plan;
            plan.simulateCrossDevice(crossDevice);
            plan.failNth(failing);
            const bool succeeded = scenario.act(world);
            if (scenario.deletesAll) // records of removed files may stay when the last write fails
                expectEveryStoredFileListed(world, world.manifest());
            else
                expectDiskAndManifestAgree(world);
            // An operation may report success in spite of a failed step, for instance when the
            // step was not essential. Its new state is then valid, so comparison with the state
            // before applies only to a reported failure.
            if (!succeeded && !scenario.deletesAll) {
                // A failed move, swap, restore, relocate or deletion is undone completely.
                EXPECT_EQ(world.files(), filesBefore);
                EXPECT_EQ(world.manifest(), manifestBefore);
            }
            if (!scenario.removesFiles) { // nothing lost, nothing doubled
                EXPECT_EQ(sortedContents(world.files()), sortedContents(filesBefore));
            }
        }
    }
}

// The process ends at step N of an operation: from then on nothing it asks of the file system
// happens. The next start must repair the Quarantine from what was written down before each
// move: every file in a store folder has a record, every record has its file, nothing is lost.
TEST_P(StoreFaultTest, AnInterruptionAtAnyStepIsRepairedAtTheNextStart)
{
    const bool crossDevice = GetParam();
    for (const Scenario &scenario : kScenarios) {
        if (scenario.deletesAll) // keeps records of removed files by design; see the Empty tests
            continue;
        SCOPED_TRACE(scenario.name);
        // The loop has no bound of its own and stops when a run ends before reaching step end. For
        // an operation of 7 steps, end goes from 1, where nothing at all happens, to 8, where it
        // finishes and the loop breaks.
        for (int end = 1;; ++end) {
            SCOPED_TRACE("ended at step " + std::to_string(end));
            World world;
            scenario.prepare(world);
            const auto contentsBefore = sortedContents(world.files());
            int steps = 0;
            bool ended = false;
            {
                platform::ScopedFaultHandler dead([&](platform::FileOperation operation, const QString &path) {
                    // Using >= makes every later step fail as well, unlike the single failure of
                    // the test above, so the operation's own attempts to undo its work fail too
                    // and the half-done state stays on disk.
                    if (++steps >= end) {
                        ended = true;
                        return EIO;
                    }
                    // Renames of paths with the ".vellomar-" marker still work, so only moves of
                    // ordinary files are forced to become copies. A rename refused with EXDEV has
                    // already been counted as a step.
                    if (crossDevice && operation == platform::FileOperation::Rename && !path.contains(".vellomar-"))
                        return EXDEV;
                    return 0;
                });
                // The result is ignored: a process that ended would report nothing, and only the
                // state left on disk matters.
                scenario.act(world);
            }
            if (!ended)
                break; // the operation finished before this step: every step has been tried
            // The old store is destroyed before the new one is built. Assigning directly would
            // construct the second store while the first still had the same folder open.
            world.store.reset();
            world.store = std::make_unique<QuarantineStore>(world.path("store"));
            ASSERT_TRUE(world.store->recoverInterruptedChanges().ok());
            expectDiskAndManifestAgree(world);
            // A finished repair leaves no intent behind, so a later start does not find the same
            // change to repair again.
            EXPECT_FALSE(QFileInfo::exists(world.path("store/manifest-intent.json")));
            if (scenario.removesFiles)
                continue;
            // Only loss is checked here, not equality: an interrupted copy may legitimately leave
            // the same content in two places, as long as each copy in a store folder has its
            // record.
            const auto contentsAfter = sortedContents(world.files());
            for (const QString &content : contentsBefore)
                EXPECT_TRUE(contentsAfter.contains(content)) << "lost: " << content.toStdString();
        }
    }
}

// Tries one way after another of pointing a deletion at something other than a stored file, then
// shows that a real move makes a folder a valid place to delete from.
TEST(StoreDeletionSafetyTest, DeletesOnlyRegularFilesInsideQuarantineFolders)
{
    World world;
    const QuarantineRecord inStore = world.add("a.jpg");
    writeFile(world.path("user/precious.jpg"), "precious");
    writeFile(world.path("elsewhere/x.jpg"), "x");

    QuarantineRecord outside = inStore;
    outside.id = QUuid::createUuid();
    outside.fileName = "precious.jpg";
    outside.quarantinePath = world.path("user/precious.jpg");

    // The text of this path starts inside the store but resolves to the user folder, so a
    // comparison of path prefixes would accept it.
    QuarantineRecord traversal = outside;
    traversal.id = QUuid::createUuid();
    traversal.quarantinePath = world.path("store/../user/precious.jpg");

    // The entry itself lies in the store but is a symbolic link to a user's file, so it is not a
    // regular file.
    QuarantineRecord link = outside;
    link.id = QUuid::createUuid();
    link.fileName = "link.jpg";
    link.quarantinePath = world.path("store/link.jpg");
    ASSERT_EQ(::symlink(QFile::encodeName(world.path("user/precious.jpg")).constData(),
                        QFile::encodeName(link.quarantinePath).constData()), 0);

    // Here the last part of the path is a regular file, but its parent is a link out of the store;
    // looking only at the file would not reveal that.
    QuarantineRecord linkedFolder = outside;
    linkedFolder.id = QUuid::createUuid();
    linkedFolder.quarantinePath = world.path("store/sub/precious.jpg");
    ASSERT_EQ(::symlink(QFile::encodeName(world.path("user")).constData(),
                        QFile::encodeName(world.path("store/sub")).constData()), 0);

    // A regular file directly in the store, which must still be refused because it holds the
    // records.
    QuarantineRecord manifestItself = outside;
    manifestItself.id = QUuid::createUuid();
    manifestItself.quarantinePath = world.store->manifestPath();

    QuarantineRecord storedElsewhere = outside;
    storedElsewhere.id = QUuid::createUuid();
    storedElsewhere.fileName = "x.jpg";
    storedElsewhere.quarantinePath = world.path("elsewhere/x.jpg");
    storedElsewhere.storedFolderPath = world.path("elsewhere");

    const QList<QuarantineRecord> all{inStore, outside, traversal, link, linkedFolder, manifestItself, storedElsewhere};
    ASSERT_TRUE(QuarantineManifest::write(all, world.store->manifestPath()).ok());

    // A damaged record naming a user folder as its stored folder does not make it one.
    for (const QuarantineRecord &refused : {outside, traversal, link, linkedFolder, manifestItself, storedElsewhere}) {
        SCOPED_TRACE(refused.quarantinePath.toStdString());
        const platform::Status deleted = world.store->deletePermanently(refused);
        ASSERT_FALSE(deleted.ok());
        // The refusal must not look like missing access to a folder, which callers can tell apart
        // through this function.
        EXPECT_FALSE(FolderAccess::isPermissionError(deleted.error()));
        EXPECT_EQ(world.manifest(), all);
    }
    EXPECT_EQ(readFile(world.path("user/precious.jpg")), "precious");
    EXPECT_TRUE(QFileInfo(link.quarantinePath).isSymLink());

    EXPECT_EQ(readFile(world.path("elsewhere/x.jpg")), "x");

    // A folder that quarantined files were moved to is one.
    auto moved = world.store->relocate(inStore, world.path("elsewhere"));
    // relocate makes "elsewhere" a quarantine folder, which the stored folder path in a record
    // could not do by itself. The deletion then removes the moved file and leaves x.jpg beside it
    // alone.
    ASSERT_TRUE(moved.ok());
    ASSERT_TRUE(world.store->deletePermanently(moved.value()).ok());
    EXPECT_FALSE(QFileInfo::exists(moved.value().quarantinePath));
    EXPECT_EQ(readFile(world.path("elsewhere/x.jpg")), "x");
    // Seven records were written; the move keeps the number and the deletion takes one, which
    // leaves six.
    EXPECT_EQ(world.manifest().size(), 6);
}

TEST(StoreDeletionSafetyTest, EmptySkipsWhatItCannotRemoveAndGoesOn)
{
    World world;
    const QuarantineRecord a = world.add("a.jpg");
    const QuarantineRecord b = world.add("b.jpg");
    const QuarantineRecord c = world.add("c.jpg");
    QuarantineRecord foreign = c;
    foreign.id = QUuid::createUuid();
    foreign.fileName = "precious.jpg";
    foreign.quarantinePath = world.path("user/precious.jpg");
    writeFile(foreign.quarantinePath, "precious");

    // A removal that fails keeps its record; the others go.
    {
        platform::FaultPlan plan;
        // Only the removal of b fails, and b stands between a and c, so c shows that the run goes
        // on after an error.
        plan.failOperation(platform::FileOperation::Remove, b.quarantinePath, EIO);
        const platform::Status emptied = world.store->deleteAll();
        ASSERT_FALSE(emptied.ok());
        EXPECT_EQ(emptied.error().code, EIO);
    }
    EXPECT_FALSE(QFileInfo::exists(a.quarantinePath));
    EXPECT_FALSE(QFileInfo::exists(c.quarantinePath));
    EXPECT_EQ(world.manifest(), QList<QuarantineRecord>{b});
    expectDiskAndManifestAgree(world);

    // A record pointing outside the store is skipped and reported with the others that stay.
    const QuarantineRecord d = world.add("d.jpg");
    // The manifest is replaced by one that lists the foreign record first, so the refusal comes
    // before both a failing and a working removal. Only d goes, and the two that stay keep their
    // order.
    ASSERT_TRUE(QuarantineManifest::write({foreign, b, d}, world.store->manifestPath()).ok());
    {
        platform::FaultPlan plan;
        plan.failOperation(platform::FileOperation::Remove, b.quarantinePath, EIO);
        const platform::Status emptied = world.store->deleteAll();
        ASSERT_FALSE(emptied.ok());
        EXPECT_TRUE(emptied.error().message.contains("precious.jpg"));
        EXPECT_TRUE(emptied.error().message.contains("b.jpg"));
    }
    EXPECT_EQ(readFile(foreign.quarantinePath), "precious");
    EXPECT_FALSE(QFileInfo::exists(d.quarantinePath));
    EXPECT_EQ(world.manifest(), (QList<QuarantineRecord>{foreign, b}));
}

// Were the process to end at any removal, the manifest on disk must still name every file
// that is left in the store.
TEST(StoreDeletionSafetyTest, EmptyNeverLeavesAnUnlistedFileAtAnyMoment)
{
    World world;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        world.add(name);
    int removals = 0;
    // The handler is asked before each operation takes place, so at every removal it reads the
    // manifest as it would be found if the process ended right there. Returning 0 lets the
    // operation go on.
    platform::ScopedFaultHandler watch([&world, &removals](platform::FileOperation operation, const QString &) {
        if (operation == platform::FileOperation::Remove) {
            ++removals;
            expectEveryStoredFileListed(world, world.manifest());
        }
        return 0;
    });
    ASSERT_TRUE(world.store->deleteAll().ok());
    // One removal per file; this also proves that the check in the handler ran.
    EXPECT_EQ(removals, 3);
    EXPECT_TRUE(world.manifest().isEmpty());
}

TEST(StoreStaleRecordTest, AnOlderCopyOfARecordActsWhereTheManifestSaysTheFileIs)
{
    struct Case {
        const char *name;
        std::function<bool(World &, const QuarantineRecord &stale)> act;
        // A deletion or restore leaves no record. A swap leaves one, because the kept copy takes
        // the duplicate's place in the quarantine, and a relocation only changes where its record
        // points.
        qsizetype recordsAfter;
        bool putBack; // the quarantined file is at its original path afterwards
    };
    const Case cases[] = {
        {"delete permanently", [](World &w, const QuarantineRecord &r) { return w.store->deletePermanently(r).ok(); },
         0, false},
        {"restore", [](World &w, const QuarantineRecord &r) { return w.store->restore(r).ok(); }, 0, true},
        {"swap", [](World &w, const QuarantineRecord &r) { return w.store->swapWithKeeper(r).ok(); }, 1, true},
        {"relocate", [](World &w, const QuarantineRecord &r) { return w.store->relocate(r, w.path("chosen")).ok(); },
         1, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        World world;
        writeFile(world.path("user/keep.jpg"), "keep");
        const QuarantineRecord stale = world.add("a.jpg", world.path("user/keep.jpg"));
        // Another operation moved the file after the caller took its copy of the record.
        ASSERT_TRUE(world.store->relocate(stale, world.path("away")).ok());

        // stale still names the path in "store" although the file is now in "away". Success
        // therefore requires the store to look up the current record instead of trusting the path
        // it was handed.
        EXPECT_TRUE(testCase.act(world, stale));
        expectDiskAndManifestAgree(world);
        EXPECT_EQ(world.manifest().size(), testCase.recordsAfter);
        EXPECT_EQ(QFileInfo::exists(world.path("user/a.jpg")), testCase.putBack);
    }
}

TEST(StoreStrandedFileTest, AFileThatCannotBePutBackKeepsItsRecord)
{
    World world;
    world.addItem("a.jpg");
    world.addItem("b.jpg");
    platform::FaultPlan plan;
    // b cannot be moved in, and a, already in the store, cannot go back.
    plan.failOperation(platform::FileOperation::Rename, world.path("user/b.jpg"), EIO);
    // The rename is matched by its source. The stored name of a contains "_a.jpg" but "user/a.jpg"
    // does not, so the move in succeeds and only the way back fails. a must be queued before b, or
    // it would not be in the store when b fails.
    plan.failOperation(platform::FileOperation::Rename, QStringLiteral("_a.jpg"), EIO);
    EXPECT_FALSE(world.quarantineItems());

    const auto records = world.manifest();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.front().fileName, "a.jpg");
    EXPECT_EQ(readFile(records.front().quarantinePath), "a.jpg");
    EXPECT_EQ(readFile(world.path("user/b.jpg")), "b.jpg");
    expectDiskAndManifestAgree(world);
}

TEST(StoreBulkFaultTest, ABulkRestoreWithAFailureAtAnyStepLeavesDiskAndManifestAgreeing)
{
    int steps = 0;
    // Round 0 runs without a failure and sets steps; the first half of the condition lets it
    // through while steps is still 0. The rounds after it fail steps 1 to steps.
    for (int failing = 0; failing == 0 || failing <= steps; ++failing) {
        SCOPED_TRACE("failing step " + std::to_string(failing));
        World world;
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            world.add(name);
        const auto contentsBefore = sortedContents(world.files());
        platform::FaultPlan plan;
        plan.failNth(failing);
        // The work runs through futures that use this plain pointer, so the World has to outlive
        // them; the wait below ensures that before the results are read.
        QuarantineStore *store = world.store.get();
        auto outcome = runQuarantineBulk(
            QuarantineBulkProgress::Kind::restoring, world.records, [] { return false; },
            [](const QuarantineBulkProgress &) {},
            [store](const QuarantineRecord &record) {
                return store->submit([record](QuarantineStore &worker) {
                    const auto back = worker.restore(record);
                    return back.ok() ? platform::Status() : platform::Status(back.error());
                });
            });
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.isFinished(); }));
        const QuarantineBulkOutcome result = outcome.result();
        if (failing == 0) {
            steps = plan.operationCount();
            EXPECT_EQ(result.succeededIDs.size(), 4);
        }
        // Each of the four records ends up either restored or named as failed. If one restore
        // fails, 3 + 1 = 4 and the manifest keeps 4 - 3 = 1 record.
        EXPECT_EQ(result.succeededIDs.size() + result.failedNames.size(), 4);
        EXPECT_EQ(world.manifest().size(), 4 - result.succeededIDs.size());
        expectDiskAndManifestAgree(world);
        EXPECT_EQ(sortedContents(world.files()), contentsBefore);
    }
}

// A bulk restore in batches writes the manifest late. The process ends at step N (nothing it
// asks of the file system happens any more, not even the write when the store goes): the next
// start repairs from what was written down, so the restored files lose their records, the
// others keep theirs, and no file is lost.
TEST(StoreBatchTest, AnInterruptionAtAnyStepOfABatchedRestoreIsRepairedAtTheNextStart)
{
    for (int end = 1;; ++end) {
        SCOPED_TRACE("ended at step " + std::to_string(end));
        World world;
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            world.add(name);
        const auto contentsBefore = sortedContents(world.files());
        bool ended = false;
        {
            int steps = 0;
            platform::ScopedFaultHandler dead([&](platform::FileOperation, const QString &) {
                if (++steps >= end) {
                    ended = true;
                    return EIO;
                }
                return 0;
            });
            // The second argument holds the records still to come: b, c and d while a is restored,
            // and an empty list for d. Results are ignored because the calls are expected to fail
            // once the process has "ended".
            for (qsizetype i = 0; i < world.records.size(); ++i)
                (void)world.store->restoreInBatch(world.records.at(i), world.records.mid(i + 1));
            (void)world.store->settleBatch();
            // The store is destroyed while the handler is still active; outside this block its
            // last write would reach the disk and hide the interruption.
            world.store.reset();
        }
        world.store = std::make_unique<QuarantineStore>(world.path("store"));
        ASSERT_TRUE(world.store->recoverInterruptedChanges().ok());
        expectDiskAndManifestAgree(world);
        EXPECT_FALSE(QFileInfo::exists(world.path("store/manifest-intent.json")));
        // A record whose original path exists again would offer the same file for restoring twice.
        for (const QuarantineRecord &record : world.manifest())
            EXPECT_FALSE(QFileInfo::exists(record.originalPath)) << "listed and restored: " << record.fileName.toStdString();
        EXPECT_EQ(sortedContents(world.files()), contentsBefore);
        // The round without an interruption goes through the same repair and checks before the
        // loop ends, so recovery is also shown to leave a completed batch alone.
        if (!ended) {
            EXPECT_TRUE(world.manifest().isEmpty());
            break;
        }
    }
}

// The point of the batches: a bulk restore does not rewrite the manifest for every record, and
// another operation sees the batch's changes.
TEST(StoreBatchTest, ABatchWritesTheManifestOnceAndOtherOperationsSeeItsChanges)
{
    World world;
    for (int i = 0; i < 12; ++i)
        world.add(QStringLiteral("f%1.jpg").arg(i));
    platform::FaultPlan plan;
    // Ten of the twelve are restored, and the list of those to come always includes the last two,
    // so the batch is still open when the loop ends.
    for (qsizetype i = 0; i < 10; ++i)
        ASSERT_TRUE(world.store->restoreInBatch(world.records.at(i), world.records.mid(i + 1)).ok());
    // Removing no records serves as the other operation: it changes nothing itself but returns the
    // current list, which must already lack the ten restored files.
    auto remaining = world.store->removeRecords({});
    ASSERT_TRUE(remaining.ok());
    EXPECT_EQ(remaining.value().size(), 2);
    int manifestWrites = 0;
    for (const auto &[operation, path] : plan.log())
        if (operation == platform::FileOperation::Write && path.endsWith("/manifest.json"))
            ++manifestWrites;
    // Writing once per record would give at least ten. The leading slash and full name in the
    // filter keep writes of the intent file out of the count.
    EXPECT_LE(manifestWrites, 2);
    EXPECT_EQ(world.manifest().size(), 2);
    expectDiskAndManifestAgree(world);
}

// Runs both parameterized tests for each value and gives the runs readable names in place of an
// index.
INSTANTIATE_TEST_SUITE_P(SameAndCrossFileSystem, StoreFaultTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "CrossFileSystem" : "SameFileSystem"; });

} // namespace
