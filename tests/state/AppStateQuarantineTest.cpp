/*
 * Drives AppState through quarantine, restore, swap, deletion and keeper changes on files in
 * temporary folders, then compares its published list with the manifest and the disk. A test
 * usually builds the state, makes or scans some files, waits for the future an action returns and
 * checks the outcome. The start-up tests turn this round: they lay out the leftovers of an ended
 * run first, because building the state is what repairs them. Failures come from a fault plan that
 * has to be alive while the action runs, and they show in lastError, not in the wait. Records and
 * groups are copied out before an action, since the action changes the lists they come from.
 */
#include "AppStateTestSupport.h"

#include "core/files/GateJournal.h"
#include "core/quarantine/QuarantineIntent.h"
#include "core/scan/KeeperRanking.h"
#include "support/FaultPlan.h"
#include "support/TestTree.h"

#include <QThread>

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace vellomar::testing {
namespace {

class AppStateQuarantineTest : public AppStateFixture {};

TEST_F(AppStateQuarantineTest, QuarantineRestoreSwapAndDeleteKeepListManifestAndDiskInStep)
{
    auto &appState = makeState();
    core::DuplicateGroup group = makeGroup({QStringLiteral("keep.mp3"), QStringLiteral("x.mp3"), QStringLiteral("y.mp3")}, "same");
    core::DuplicateGroup likely = group;
    likely.id = QUuid::createUuid();
    likely.confidence = core::DuplicateConfidence::likely;

    // The first file, keep.mp3, is the keeper and stays. The other two move, and their records
    // carry its path, which the swap further down relies on.
    ASSERT_TRUE(waitFor(appState.quarantineDuplicates(group)));
    ASSERT_EQ(appState.quarantine().size(), 2);
    for (const auto &record : appState.quarantine()) {
        EXPECT_EQ(record.reason, QStringLiteral("Exact duplicate"));
        EXPECT_EQ(record.keeperPath, group.items.first().path);
    }
    EXPECT_FALSE(QFileInfo::exists(group.items.at(1).path));
    expectAgreement();

    // A copy, because the restore takes this record out of the list and its original path is still
    // needed afterwards.
    const auto first = appState.quarantine().at(0);
    ASSERT_TRUE(waitFor(appState.restore(first)));
    EXPECT_TRUE(QFileInfo::exists(first.originalPath));
    EXPECT_EQ(appState.quarantine().size(), 1);
    expectAgreement();

    const auto second = appState.quarantine().at(0);
    // A swap brings the copy back and sends the keeper into quarantine in its place. The list
    // therefore still has one record, but that record now names keep.mp3.
    ASSERT_TRUE(waitFor(appState.swapWithKeeper(second)));
    ASSERT_EQ(appState.quarantine().size(), 1);
    EXPECT_EQ(appState.quarantine().last().originalPath, group.items.first().path);
    EXPECT_TRUE(QFileInfo::exists(second.originalPath));
    EXPECT_FALSE(QFileInfo::exists(group.items.first().path));
    expectAgreement();

    // Deletes the former keeper. Both copies are back in the user's folder by now, so the list
    // ends up empty without an error.
    ASSERT_TRUE(waitFor(appState.deletePermanently(appState.quarantine().last())));
    EXPECT_TRUE(appState.quarantine().isEmpty());
    EXPECT_FALSE(appState.lastError().has_value());
    expectAgreement();
}

// A failure at the second of three moves leaves the first recorded and published, the others
// where they were, and the message shown.
// The previous run ended between moving a file into the store and writing the manifest, and
// in the middle of a copy: the start-up shows the file with its record and clears the partial
// copy.
TEST_F(AppStateQuarantineTest, StartUpRepairsWhatAnEndedRunLeftHalfDone)
{
    core::QuarantineRecord arrived;
    arrived.originalPath = userFolder + "/a.mp3";
    arrived.fileName = "a.mp3";
    // The store name is built from the record's own id, so the file on disk and the record in the
    // intent belong together.
    arrived.quarantinePath = storeFolder + "/" + core::QuarantineStore::defaultStoreName(arrived.id, "a.mp3");
    arrived.kindRaw = "audio";
    arrived.byteSize = 5;
    arrived.quarantinedAt = QDateTime::currentDateTimeUtc();
    arrived.reason = "Exact duplicate";
    // The file is put straight into the store and nothing is written at its original path, which
    // is how things stand once the move is done but the manifest isn't.
    writeFile(arrived.quarantinePath, "aaaaa");
    const QString partial = storeFolder + "/.vellomar-move-" + QUuid::createUuid().toString(QUuid::Id128);
    writeFile(partial, "half");
    // The intent is the one place that knows this record, as no manifest has been written. Without
    // it the start-up would have a file but no origin, reason or date for it.
    ASSERT_TRUE(core::QuarantineIntent::write({{core::PendingChange::Kind::arrive, arrived}},
                                              storeFolder + "/" + core::QuarantineIntent::kFileName)
                    .ok());

    // Has to come after the leftovers are in place, as the repair happens while the state is being
    // built.
    app::AppState &appState = makeState();
    ASSERT_EQ(appState.quarantine().size(), 1);
    EXPECT_EQ(appState.quarantine().front().id, arrived.id);
    EXPECT_EQ(appState.quarantine().front().quarantinePath, arrived.quarantinePath);
    EXPECT_FALSE(QFileInfo::exists(partial));
    // The intent must be gone once it has been carried out, so that the next start finds nothing
    // pending.
    EXPECT_FALSE(QFileInfo::exists(storeFolder + "/" + core::QuarantineIntent::kFileName));
    expectAgreement();
}

// The previous run was killed inside a permanent deletion, after the file was renamed aside:
// the start-up removes the hidden copy the user had chosen to delete.
TEST_F(AppStateQuarantineTest, StartUpRemovesWhatAKilledDeletionSetAside)
{
    // The set-aside copy lies in the user's own folder, not in the store, so the start-up can find
    // it through the journal but not by looking through the store.
    const QString aside = userFolder + "/.vellomar-delete-" + QUuid::createUuid().toString(QUuid::Id128);
    writeFile(aside, QByteArray(4096, 'v'));
    core::GateStep step;
    step.original = userFolder + "/holiday.mov";
    step.aside = aside;
    // Read from the set-aside file because nothing exists at the original path any more. A rename
    // keeps a file's identity, so this stands for what was checked before the deletion.
    step.checked = *platform::fileIdentity(aside);
    // Written through one journal object and read back through another below, so the steps live
    // outside the object and the state can find them too.
    ASSERT_TRUE(core::GateJournal().note(step).ok());

    makeState();
    EXPECT_FALSE(QFileInfo::exists(aside));
    // The deletion has to be finished, not undone: the file must not come back under its old name.
    EXPECT_FALSE(QFileInfo::exists(step.original));
    const auto steps = core::GateJournal().steps();
    ASSERT_TRUE(steps.ok());
    // The step is dropped once it is dealt with, so a later start doesn't act on it again.
    EXPECT_TRUE(steps.value().isEmpty());
}

TEST_F(AppStateQuarantineTest, FailureMidwayKeepsWhatMovedRecorded)
{
    auto &appState = makeState();
    const core::DuplicateGroup group =
        makeGroup({QStringLiteral("keep.mp3"), QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")}, "same");
    platform::FaultPlan faults;
    // Index 0 is the keeper, so index 2 is the second of the three moves: a.mp3 goes first, b.mp3
    // fails and c.mp3 would be next.
    faults.failOperation(platform::FileOperation::Rename, group.items.at(2).path, EIO);
    ASSERT_TRUE(waitFor(appState.quarantineDuplicates(group)));

    EXPECT_TRUE(appState.lastError().has_value());
    ASSERT_EQ(appState.quarantine().size(), 1);
    EXPECT_EQ(appState.quarantine().first().originalPath, group.items.at(1).path);
    EXPECT_TRUE(QFileInfo::exists(group.items.at(2).path));
    // No fault was set for c.mp3, yet it stays: a group's moves stop at the first failure. A bulk
    // deletion, by contrast, goes on with the records that remain.
    EXPECT_TRUE(QFileInfo::exists(group.items.at(3).path));
    expectAgreement();
}

// After the user grants access, the second attempt carries on with the files not yet moved
// instead of starting again at a file that is already gone.
TEST_F(AppStateQuarantineTest, RetryAfterAccessPanelMovesOnlyWhatIsLeft)
{
    auto &appState = makeState();
    const core::DuplicateGroup group =
        makeGroup({QStringLiteral("keep.mp3"), QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")}, "same");
    // A panel that answers with the user's folder, which counts as access granted.
    FakePanel panel({userFolder});
    platform::FaultPlan faults;
    // The two trailing arguments limit the fault to the first attempt. The second rename of the
    // same path has to succeed, or three records could never appear.
    faults.failOperation(platform::FileOperation::Rename, group.items.at(2).path, EACCES, 1, 1);
    ASSERT_TRUE(waitFor(appState.quarantineDuplicates(group)));

    // One panel is enough for the whole group, and a failure that the retry makes good leaves no
    // message behind.
    EXPECT_EQ(panel.shown, 1);
    EXPECT_FALSE(appState.lastError().has_value());
    // Counts a.mp3 from the first attempt together with b.mp3 and c.mp3 from the second, so a
    // retry neither loses nor repeats the earlier record.
    EXPECT_EQ(appState.quarantine().size(), 3);
    expectAgreement();
}

TEST_F(AppStateQuarantineTest, PermissionFailureOfARestoreNamesTheFile)
{
    auto &appState = makeState();
    const core::MediaItem item = makeItem(QStringLiteral("song.mp3"), "tune");
    // Without a keeper the record has no keeper path at all, rather than an empty one.
    ASSERT_TRUE(waitFor(appState.quarantineItem(item, QStringLiteral("Near duplicate"), std::nullopt)));
    ASSERT_EQ(appState.quarantine().size(), 1);
    EXPECT_FALSE(appState.quarantine().first().keeperPath.has_value());
    const auto record = appState.quarantine().first();

    // Both cases end in the same refusal and the same message. They differ in whether a panel is
    // shown, as an automated run has nobody to answer it.
    const struct {
        const char *name;
        bool uiTesting;
        int panels;
    } cases[] = {{"panel cancelled", false, 1}, {"automated run, no panel", true, 0}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        platform::setLaunchArgumentsForTesting(testCase.uiTesting ? QStringList{QStringLiteral("vellomar"), QStringLiteral("--uitesting")}
                                                                  : QStringList{QStringLiteral("vellomar")});
        // Cleared so that the message left by the first case can't satisfy the check in the
        // second.
        appState.setLastError(std::nullopt);
        // Made without folders, the panel acts as if the user cancelled. A new one for each case
        // starts its count at zero.
        FakePanel cancelling;
        platform::FaultPlan faults;
        // A restore moves the file out of the store, so the fault is set on the quarantine path,
        // not on the original one.
        faults.failOperation(platform::FileOperation::Rename, record.quarantinePath, EACCES);
        ASSERT_TRUE(waitFor(appState.restore(record)));
        EXPECT_EQ(cancelling.shown, testCase.panels);
        EXPECT_EQ(appState.lastError(),
                  QStringLiteral("Couldn’t restore “song.mp3” because Vellomar doesn’t have permission to that folder. "
                                 "Click Restore again and choose Allow Access on the folder picker."));
        // The record stays after a refused restore, which is what lets the user click Restore
        // again as the message says.
        EXPECT_EQ(appState.quarantine().size(), 1);
    }
    expectAgreement();
}

TEST_F(AppStateQuarantineTest, SetKeeperAcceptsOnlyAMemberOfTheGroup)
{
    auto &appState = makeState();
    writeFile(userFolder + QStringLiteral("/a.mp3"), "a");
    writeFile(userFolder + QStringLiteral("/a copy.mp3"), "a");
    // With automatic cleaning off, the scan leaves the exact group in place for the test to work
    // on.
    appState.setAutoCleanExact(false);
    ASSERT_TRUE(waitFor(appState.startScan({userFolder})));
    ASSERT_EQ(appState.exactGroups().size(), 1);
    const auto group = appState.exactGroups().first();
    const QUuid other = group.extras().first().id;

    // The two refused calls come first, while the scan's keeper is still set, so a change by
    // either of them would show. This one passes an id that belongs to no item in the group.
    appState.setKeeper(group.id, QUuid::createUuid(), true);
    EXPECT_EQ(appState.exactGroups().first().keeperID, group.keeperID);
    // Here the id is a real member, but the call is still turned down because of the last
    // argument. The same id with true goes through next.
    appState.setKeeper(group.id, other, false);
    EXPECT_EQ(appState.exactGroups().first().keeperID, group.keeperID);
    appState.setKeeper(group.id, other, true);
    EXPECT_EQ(appState.exactGroups().first().keeperID, other);
}

TEST_F(AppStateQuarantineTest, QuarantiningAKeeperRanksANewOneAndPrunesSmallGroups)
{
    auto &appState = makeState();
    // Gives two exact groups, three files of two bytes and two files of three bytes, so that one
    // group can lose a file and survive while the other can't.
    writeFile(userFolder + QStringLiteral("/p.mp3"), "pp");
    writeFile(userFolder + QStringLiteral("/p copy.mp3"), "pp");
    writeFile(userFolder + QStringLiteral("/p (1).mp3"), "pp");
    writeFile(userFolder + QStringLiteral("/q.mp3"), "qqq");
    writeFile(userFolder + QStringLiteral("/q copy.mp3"), "qqq");
    appState.setAutoCleanExact(false);
    ASSERT_TRUE(waitFor(appState.startScan({userFolder})));
    ASSERT_EQ(appState.exactGroups().size(), 2);
    // Finds a group by one of its files and returns a copy, which stays as it was when the app's
    // list changes. The names are passed with their leading slash so that only a full file name
    // matches. If no group has the file, the result is an empty group, which the checks that
    // follow would catch.
    auto groupOf = [&](const QString &name) {
        for (const auto &group : appState.exactGroups())
            for (const auto &item : group.items)
                if (item.path.endsWith(name))
                    return group;
        return core::DuplicateGroup{};
    };
    const auto three = groupOf(QStringLiteral("/p.mp3"));
    ASSERT_EQ(three.keeper().path, userFolder + QStringLiteral("/p.mp3"));
    // Moves the keeper itself, so the group is left with two files and no keeper until a new one
    // is ranked.
    ASSERT_TRUE(waitFor(appState.quarantineItem(three.keeper(), QStringLiteral("Exact duplicate"), std::nullopt)));
    const auto rest = groupOf(QStringLiteral("/p copy.mp3"));
    // Taken from the copy made before the move, so it gives the order the two remaining files had
    // then.
    const auto others = three.extras();
    ASSERT_EQ(rest.items.size(), 2);
    // The two keep their order; the keeper is the better of them by the keeper order.
    EXPECT_EQ(rest.items.at(0).id, others.at(0).id);
    EXPECT_EQ(rest.items.at(1).id, others.at(1).id);
    // The second file becomes keeper only if it strictly precedes the first. On a tie the first
    // one is expected.
    EXPECT_EQ(rest.keeperID, core::keeperPrecedes(others.at(1), others.at(0)) ? others.at(1).id : others.at(0).id);

    const auto two = groupOf(QStringLiteral("/q.mp3"));
    ASSERT_TRUE(waitFor(appState.quarantineDuplicates(two)));
    // Moving one of the two q files leaves a group of one, which is no longer a duplicate and is
    // dropped, so two groups become one.
    EXPECT_EQ(appState.exactGroups().size(), 1);
    // Five files were scanned and two were quarantined, p.mp3 and one of the q files, which leaves
    // three.
    EXPECT_EQ(appState.library().size(), 3);
    expectAgreement();
}

TEST_F(AppStateQuarantineTest, ForgetRecordsTouchesNoFile)
{
    auto &appState = makeState();
    const core::MediaItem item = makeItem(QStringLiteral("a.mp3"), "a");
    ASSERT_TRUE(waitFor(appState.quarantineItem(item, QStringLiteral("Exact duplicate"), std::nullopt)));
    const auto record = appState.quarantine().first();
    // The record leaves both the list and the manifest, but the file stays in the store folder
    // without one.
    ASSERT_TRUE(waitFor(appState.forgetRecords({record.id})));
    EXPECT_TRUE(appState.quarantine().isEmpty());
    EXPECT_TRUE(manifest().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(record.quarantinePath));
}

TEST_F(AppStateQuarantineTest, DropScanCatalogsReleasesWhatItIsAskedTo)
{
    auto &appState = makeState();
    writeFile(userFolder + QStringLiteral("/a.mp3"), "a");
    writeFile(userFolder + QStringLiteral("/a copy.mp3"), "a");
    appState.setAutoCleanExact(false);
    ASSERT_TRUE(waitFor(appState.startScan({userFolder})));
    ASSERT_EQ(appState.selectedSection(), app::AppSection::exact);

    // With false, just the library is let go. The groups stay, and so does the section that shows
    // them.
    appState.dropScanCatalogs(false);
    EXPECT_TRUE(appState.library().isEmpty());
    EXPECT_EQ(appState.exactGroups().size(), 1);
    EXPECT_EQ(appState.selectedSection(), app::AppSection::exact);

    // Moves away from the section that shows the groups before they are dropped, so the last check
    // can tell that the full drop leaves the user where they are.
    appState.setSelectedSection(app::AppSection::quarantine);
    appState.dropScanCatalogs(true);
    EXPECT_TRUE(appState.exactGroups().isEmpty());
    EXPECT_TRUE(appState.scannedFolders().isEmpty());
    // Compared with a default-made value: the progress goes back to its starting state and doesn't
    // keep the finished scan's figures.
    EXPECT_EQ(appState.scanProgress(), core::ScanProgress{});
    EXPECT_EQ(appState.selectedSection(), app::AppSection::quarantine);
}

} // namespace
} // namespace vellomar::testing

namespace vellomar::testing {
namespace {

class AppStateStaleGroupTest : public AppStateFixture {};

// A group is acted on only while its files are the ones the scan saw: the keeper deleted or
// edited (even with its old size and times restored), or the copy edited, refuses the move
// with a message and leaves the copy where it is, for a rescan.
TEST_F(AppStateStaleGroupTest, MovesAreRefusedWhenTheKeeperOrTheCopyChangedSinceTheScan)
{
    // Rewrites a file with the same size and puts its old access and modification times back. What
    // still gives the edit away is the change time, which the system sets itself and utimensat
    // can't restore. The checks in here end just this function on failure, not the whole test.
    const auto editKeepingTimes = [](const QString &path) {
        struct stat before;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        // File systems record times in steps. Without the wait, the edit could get the same change
        // time as the scanned version and go unnoticed.
        vellomar::testing::waitUntilChangeTimeWouldDiffer(path);
        writeFile(path, QByteArray(3000, 'e'));
        // utimensat expects the access time first and the modification time second, both with
        // their nanoseconds.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    // The unchanged case is the control: it shows that the same set-up does move the copy, so the
    // refusals come from the change and not from the set-up.
    const struct {
        const char *trace;
        std::function<void(const core::MediaItem &keeper, const core::MediaItem &copy)> change;
        bool moved;
    } cases[] = {
        {"nothing changed", [](const core::MediaItem &, const core::MediaItem &) {}, true},
        {"keeper deleted", [](const core::MediaItem &keeper, const core::MediaItem &) { QFile::remove(keeper.path); }, false},
        {"keeper edited, times restored", [&](const core::MediaItem &keeper, const core::MediaItem &) { editKeepingTimes(keeper.path); }, false},
        {"copy edited, times restored", [&](const core::MediaItem &, const core::MediaItem &copy) { editKeepingTimes(copy.path); }, false},
    };
    int run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        // The previous case's state goes before the store folder is changed, so two states never
        // run side by side.
        state.reset();
        storeFolder = m_root.path() + QStringLiteral("/store-%1").arg(run);
        // The number goes up here, after the store folder has used it, so store-0 goes with tree-0
        // and no case sees files from another.
        const QString tree = m_root.path() + QStringLiteral("/tree-%1").arg(run++);
        writeFile(tree + QStringLiteral("/song.mp3"), QByteArray(3000, 's'));
        writeFile(tree + QStringLiteral("/song copy.mp3"), QByteArray(3000, 's'));
        auto &appState = makeState();
        appState.setAutoCleanExact(false);
        ASSERT_TRUE(waitFor(appState.startScan({tree})));
        ASSERT_EQ(appState.exactGroups().size(), 1);
        const core::DuplicateGroup group = appState.exactGroups().first();
        const core::MediaItem copy = group.extras().first();
        // The change falls between the scan and the move, and the group passed on below is still
        // the one the scan produced.
        c.change(group.keeper(), copy);

        ASSERT_TRUE(waitFor(appState.quarantineDuplicates(group)));
        EXPECT_EQ(appState.quarantine().size(), c.moved ? 1 : 0);
        // The copy leaves its place only when the move is allowed: it is gone in the first case
        // and still there in the other three.
        EXPECT_EQ(QFileInfo::exists(copy.path), !c.moved);
        EXPECT_EQ(appState.lastError().has_value(), !c.moved);
        if (!c.moved) {
            EXPECT_TRUE(appState.lastError()->contains(QStringLiteral("since the scan")));
            // The refused group stays listed, so the user still sees it until a rescan brings it
            // up to date.
            EXPECT_EQ(appState.exactGroups().size(), 1);
        }
        expectAgreement();
    }
}

} // namespace
} // namespace vellomar::testing
