/*
 * Tests AppState's work on many quarantined files at once: restoring, deleting, moving and
 * emptying, and clearing all data while a run or a scan is still going. Each test quarantines
 * small files, starts an operation that returns a future and waits for it with the event loop
 * running. Where timing matters, the operation passed in for each record returns the future of a
 * Deferred, which holds the run in the middle of that record until the test finishes it. A
 * FaultPlan makes one kind of file operation fail for one path, so a test can choose which record
 * goes wrong.
 */
#include "AppStateTestSupport.h"

#include "state/SupportFiles.h"
#include "stability/StabilityHistoryStore.h"
#include "stability/StabilityMonitorController.h"
#include "platform/LoginItem.h"
#include "support/StabilityMonitorFakes.h"
#include "support/FaultPlan.h"

#include <cerrno>

namespace vellomar::testing {
namespace {

using Kind = core::QuarantineBulkProgress::Kind;

// Adds to the shared fixture what bulk runs need: a filled quarantine, the set of ids a run is
// started with and the real restore step.
class AppStateBulkTest : public AppStateFixture {
protected:
    // Quarantines `count` files and returns their records.
    QList<core::QuarantineRecord> quarantineFiles(int count)
    {
        // Each file gets its own name and content and is waited for before the next, so the record
        // at index 1 belongs to f1.mp3. Tests rely on that order when they pick a record to fail.
        for (int i = 0; i < count; ++i) {
            const core::MediaItem item = makeItem(QStringLiteral("f%1.mp3").arg(i), QByteArray::number(i));
            EXPECT_TRUE(waitFor(state->quarantineItem(item, QStringLiteral("Exact duplicate"), std::nullopt)));
        }
        // Returned by value: the caller keeps the records as they were before the run, with the
        // paths to check afterwards.
        return state->quarantine();
    }

    // A run is started with ids, not records. A set keeps no order, so a test cannot choose
    // through it which record comes first.
    static QSet<QUuid> idsOf(const QList<core::QuarantineRecord> &records)
    {
        QSet<QUuid> ids;
        for (const auto &record : records)
            ids.insert(record.id);
        return ids;
    }

    app::AppState::BulkOperation restoreOperation()
    {
        // Looks up state when a record's turn comes, so the fixture's state must still be alive
        // then.
        return [this](const core::QuarantineRecord &record) { return state->restoreForBulk(record); };
    }
};

TEST_F(AppStateBulkTest, FullySuccessfulRunRaisesNoAlert)
{
    auto &appState = makeState();
    const auto records = quarantineFiles(4);
    QList<core::QuarantineBulkProgress> reports;
    // Copies the progress at each change, since by the end of the run the state has gone back to
    // an empty one.
    QObject::connect(&appState, &app::AppState::quarantineBulkChanged, [&] { reports.append(appState.quarantineBulk()); });
    ASSERT_TRUE(waitFor(appState.runQuarantineBulk(Kind::restoring, idsOf(records), restoreOperation())));

    EXPECT_FALSE(appState.lastError().has_value());
    EXPECT_TRUE(appState.quarantine().isEmpty());
    EXPECT_EQ(appState.quarantineBulk(), core::QuarantineBulkProgress{});
    ASSERT_GE(reports.size(), 2);
    // The last report is the reset to empty progress, so the full count of 4 is in the one before
    // it.
    EXPECT_EQ(reports.at(reports.size() - 2).succeeded, 4);
    for (const auto &record : records)
        EXPECT_TRUE(QFileInfo::exists(record.originalPath));
    expectAgreement();
}

TEST_F(AppStateBulkTest, FailuresAreSummedUpAndTheRestIsDone)
{
    auto &appState = makeState();
    const auto records = quarantineFiles(5);
    platform::FaultPlan faults;
    // Restoring takes the file out of quarantine by a rename, so failing that step leaves this
    // record's file where it was.
    faults.failOperation(platform::FileOperation::Rename, records.at(1).quarantinePath, EIO);
    faults.failOperation(platform::FileOperation::Rename, records.at(3).quarantinePath, EIO);
    ASSERT_TRUE(waitFor(appState.runQuarantineBulk(Kind::restoring, idsOf(records), restoreOperation())));

    ASSERT_TRUE(appState.lastError().has_value());
    // Five records with two failing renames leave 3 restored, and the failures in the middle did
    // not stop the ones after them.
    EXPECT_TRUE(appState.lastError()->startsWith(QStringLiteral("Finished restore: 3 ok, 2 failed.")));
    ASSERT_EQ(appState.quarantine().size(), 2);
    // The two that failed keep their places relative to each other in the list.
    EXPECT_EQ(appState.quarantine().at(0).id, records.at(1).id);
    EXPECT_EQ(appState.quarantine().at(1).id, records.at(3).id);
    expectAgreement();
}

TEST_F(AppStateBulkTest, SecondRequestAndUnknownIdsAreIgnored)
{
    auto &appState = makeState();
    const auto records = quarantineFiles(2);
    // None of the ids is in the quarantine, so there is nothing to run and the future comes back
    // already finished.
    EXPECT_TRUE(appState.runQuarantineBulk(Kind::deleting, {QUuid::createUuid()}, restoreOperation()).isFinished());

    // An operation that waits for the test, so the first run stays busy.
    Deferred<platform::Status> gate;
    int calls = 0;
    const QFuture<void> first = appState.runQuarantineBulk(Kind::deleting, idsOf(records),
                                                           [&](const core::QuarantineRecord &) {
                                                               ++calls;
                                                               return gate.future();
                                                           });
    // Refused because a run is already going: the future is finished at once, and the progress
    // below still shows the first run's kind.
    const QFuture<void> second = appState.runQuarantineBulk(Kind::restoring, idsOf(records), restoreOperation());
    EXPECT_TRUE(second.isFinished());
    // Runs the event loop until the first record's operation has been entered; from here the run
    // is held by the gate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 30000));
    EXPECT_EQ(appState.quarantineBulk().kind, Kind::deleting);
    // Takes effect between records. The one in hand is still completed, and the second is never
    // started.
    appState.cancelQuarantineBulk();
    gate.finish(platform::Status());
    ASSERT_TRUE(waitFor(first));
    EXPECT_EQ(calls, 1);
    // The operation reported success for the first record, so that record left the list, while the
    // cancelled one stays. A cancel is not reported as an error either.
    EXPECT_EQ(appState.quarantine().size(), 1);
    EXPECT_FALSE(appState.lastError().has_value());
}

// A run outlives a state destroyed in the middle of a record; it must not touch the state or
// start another record afterwards (a sanitizer build sees any use of the freed state).
TEST_F(AppStateBulkTest, AStateDestroyedMidRunProcessesNoFurtherRecord)
{
    auto &appState = makeState();
    const auto records = quarantineFiles(3);
    Deferred<platform::Status> gate;
    int calls = 0;
    (void)appState.runQuarantineBulk(Kind::deleting, idsOf(records), [&](const core::QuarantineRecord &) {
        ++calls;
        return gate.future();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 30000));
    // Frees the state while a record is held open. The reference appState dangles from here on and
    // must not be used again.
    state.reset();
    gate.finish(platform::Status());
    bool drained = false;
    // A marker placed behind whatever finishing the gate has queued. Queued calls for one receiver
    // run in order, so once it has run, the run had its chance to go on.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&drained] { drained = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drained; }, 30000));
    EXPECT_EQ(calls, 1);
}

TEST_F(AppStateBulkTest, SettleTimeKeepsTheFinalProgressShownFirst)
{
    // The argument gives the run a settle time, during which the final count stays up before the
    // progress is cleared.
    auto &appState = makeState(50'000'000);
    const auto records = quarantineFiles(1);
    const QFuture<void> run = appState.runQuarantineBulk(Kind::deleting, idsOf(records),
                                                         [this](const core::QuarantineRecord &record) {
                                                             return state->deleteForBulk(record);
                                                         });
    ASSERT_TRUE(QTest::qWaitFor([&] { return appState.quarantineBulk().succeeded == 1; }, 30000));
    // The only record is done and counted, yet the future is still open: it finishes after the
    // settle time, not with the last record.
    EXPECT_FALSE(run.isFinished());
    ASSERT_TRUE(waitFor(run));
    EXPECT_EQ(appState.quarantineBulk(), core::QuarantineBulkProgress{});
    expectAgreement();
}

TEST_F(AppStateBulkTest, MoveReplacesRecordsInPlace)
{
    auto &appState = makeState();
    const auto records = quarantineFiles(3);
    const QString destination = m_root.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(destination);
    ASSERT_TRUE(waitFor(appState.moveQuarantinedFiles({records.at(1).id}, destination)));
    ASSERT_EQ(appState.quarantine().size(), 3);
    const auto moved = appState.quarantine().at(1);
    // The id and the place in the list stay the same; only the folder and the file's path change.
    EXPECT_EQ(moved.id, records.at(1).id);
    EXPECT_EQ(moved.storedFolderPath, destination);
    EXPECT_TRUE(moved.quarantinePath.startsWith(destination));
    EXPECT_TRUE(QFileInfo::exists(moved.quarantinePath));
    // The list in memory and the one in the manifest must agree after the move, or the next launch
    // would look for the file in the old folder.
    EXPECT_EQ(appState.quarantine(), manifest());
    EXPECT_TRUE(appState.missingQuarantineIDs().isEmpty());
}

TEST_F(AppStateBulkTest, EmptyQuarantineThatFailsShowsWhatRemains)
{
    auto &appState = makeState();
    const auto records = quarantineFiles(3);
    {
        platform::FaultPlan faults;
        // Only this file refuses to be removed, and the block's end lifts the fault so that the
        // second attempt can succeed.
        faults.failOperation(platform::FileOperation::Remove, records.at(1).quarantinePath, EIO);
        ASSERT_TRUE(waitFor(appState.emptyQuarantine()));
    }
    EXPECT_TRUE(appState.lastError().has_value());
    EXPECT_FALSE(appState.quarantine().isEmpty());
    expectAgreement();
    // Cleared by hand, so that the check after the second attempt speaks of that attempt alone.
    appState.setLastError(std::nullopt);
    ASSERT_TRUE(waitFor(appState.emptyQuarantine()));
    EXPECT_TRUE(appState.quarantine().isEmpty());
    EXPECT_FALSE(appState.lastError().has_value());
    expectAgreement();
}

// The reset lets a running bulk run end first, so nothing is published into the erased state.
TEST_F(AppStateBulkTest, ClearAllDataStopsARunningBulkRunAndErasesEverything)
{
    auto &appState = makeState();
    const auto records = quarantineFiles(3);
    // A file the erase deletes, used below to tell whether the erase has begun.
    writeFile(app::SupportFiles::diskAnalysisSnapshotPath(), "{}");
    writeFile(app::SupportFiles::stabilityFolderPath() + QStringLiteral("/samples.jsonl"), "{}\n");

    Deferred<platform::Status> gate;
    bool released = false;
    const QFuture<void> bulk = appState.runQuarantineBulk(Kind::restoring, idsOf(records),
                                                          [&](const core::QuarantineRecord &record) {
                                                              // Only the first record is held. Any later one would
                                                              // really be restored, so a run that ignored the
                                                              // cancel would put a file back at its original path.
                                                              if (released)
                                                                  return state->restoreForBulk(record);
                                                              released = true;
                                                              return gate.future();
                                                          });
    ASSERT_TRUE(QTest::qWaitFor([&] { return released; }, 30000));
    const QFuture<void> reset = appState.clearAllData();
    // What must not happen is the erase starting before the bulk run ends. The reset reaches
    // its wait for the run through queued steps only (no timer, no worker): a few passes over
    // the posted events take it there, and the erase would delete the saved analysis first.
    for (int pass = 0; pass < 5; ++pass)
        QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(QFileInfo::exists(app::SupportFiles::diskAnalysisSnapshotPath()));
    // The reset waits for the run, and the run waits for the gate, so neither can end until the
    // test lets go.
    EXPECT_FALSE(reset.isFinished());
    gate.finish(platform::Status());
    ASSERT_TRUE(waitFor(reset));
    // The bulk future was not waited for itself: that it is finished now shows the reset did not
    // overtake it.
    ASSERT_TRUE(bulk.isFinished());

    EXPECT_TRUE(appState.quarantine().isEmpty());
    EXPECT_TRUE(manifest().isEmpty());
    EXPECT_EQ(appState.indexEntryCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(app::SupportFiles::diskAnalysisSnapshotPath()));
    EXPECT_TRUE(QDir(app::SupportFiles::stabilityFolderPath()).isEmpty());
    // The cancel came after the first record: the others were neither restored nor left behind.
    EXPECT_FALSE(QFileInfo::exists(records.at(1).originalPath));
    EXPECT_FALSE(QFileInfo::exists(records.at(1).quarantinePath));
    expectAgreement();
}

// A file quarantined while the reset runs would be moved and recorded, then hidden by the list
// the reset publishes: such actions are refused until the reset is over.
TEST_F(AppStateBulkTest, QuarantineActionsWhileClearingAllDataMoveNothing)
{
    auto &appState = makeState();
    const auto records = quarantineFiles(2);
    Deferred<platform::Status> gate;
    bool held = false;
    // Holding this one record keeps the reset waiting, which leaves time to ask for a quarantine
    // in the middle of it.
    const QFuture<void> bulk = appState.runQuarantineBulk(Kind::restoring, {records.at(0).id},
                                                          [&](const core::QuarantineRecord &) {
                                                              held = true;
                                                              return gate.future();
                                                          });
    ASSERT_TRUE(QTest::qWaitFor([&] { return held; }, 30000));
    const QFuture<void> reset = appState.clearAllData();

    const core::MediaItem late = makeItem(QStringLiteral("late.mp3"), "late");
    // Asked for while the reset is under way. The refusal still gives a future that finishes, so a
    // caller waiting on it is not left hanging.
    const QFuture<void> quarantined = appState.quarantineItem(late, QStringLiteral("Exact duplicate"), std::nullopt);
    gate.finish(platform::Status());
    ASSERT_TRUE(waitFor(reset));
    ASSERT_TRUE(waitFor(quarantined));
    ASSERT_TRUE(bulk.isFinished());

    // Still at its own path, so the refusal came before the file was moved.
    EXPECT_TRUE(QFileInfo::exists(late.path));
    EXPECT_TRUE(appState.quarantine().isEmpty());
    EXPECT_TRUE(manifest().isEmpty());
    expectAgreement();
}

TEST_F(AppStateBulkTest, ClearAllDataStopsTheStabilityMonitorWithoutQuitting)
{
    auto &appState = makeState();
    platform::LoginItem loginItem(platform::LoginItem::defaultEntryPath(), QStringLiteral("/usr/bin/vellomar"));
    stability::testing::FakeStatusItem tray;
    stability::testing::FakeShell shell;
    shell.visibleWindow = false; // even with no window left the application stays
    // Runs on a default environment and without a sleep and wake source; this test is only about
    // the stop.
    stability::StabilityMonitorController monitor({}, {&loginItem, &tray, &shell, nullptr});
    // Makes the monitor known to the state, so that clearAllData can stop it before it erases the
    // history.
    appState.setStabilityMonitor(&monitor);
    monitor.start();
    ASSERT_TRUE(monitor.isMonitoring());

    ASSERT_TRUE(waitFor(appState.clearAllData()));
    EXPECT_FALSE(monitor.isMonitoring());
    EXPECT_FALSE(tray.installed);
    EXPECT_FALSE(loginItem.isRegistered());
    EXPECT_EQ(shell.quits, 0);
    // The stop was written before the reset: nothing is left, so the monitor stays off.
    EXPECT_TRUE(QDir(app::SupportFiles::stabilityFolderPath()).isEmpty());
    EXPECT_FALSE(stability::StabilityHistoryStore::loadPrefs());
}

TEST_F(AppStateBulkTest, ClearAllDataDuringAScanMovesNothingAndShowsRemainingRecordsOnFailure)
{
    auto &appState = makeState();
    const auto records = quarantineFiles(2);
    // Two files with the same 2000 bytes, which a finished scan would report as an exact group.
    writeFile(userFolder + QStringLiteral("/dup.mp3"), QByteArray(2000, 'd'));
    writeFile(userFolder + QStringLiteral("/dup copy.mp3"), QByteArray(2000, 'd'));
    platform::FaultPlan faults;
    faults.failOperation(platform::FileOperation::Remove, records.at(1).quarantinePath, EIO);

    // Not waited for: the reset is asked for before control returns to the event loop, so it meets
    // a scan that has only just begun.
    const QFuture<void> scan = appState.startScan({userFolder});
    const QFuture<void> reset = appState.clearAllData();
    ASSERT_TRUE(waitFor(reset));
    // The reset ends after the scan does, so no late result can fill the library again.
    ASSERT_TRUE(scan.isFinished());

    EXPECT_FALSE(appState.isScanning());
    EXPECT_TRUE(appState.library().isEmpty());
    EXPECT_TRUE(appState.exactGroups().isEmpty());
    // The scan's duplicate is a user's file outside the quarantine, and clearing the data leaves
    // it alone.
    EXPECT_TRUE(QFileInfo::exists(userFolder + QStringLiteral("/dup copy.mp3")));
    ASSERT_TRUE(appState.lastError().has_value());
    // The first record went with its file. The second stays listed because its file could not be
    // removed and would otherwise lie there unseen.
    ASSERT_EQ(appState.quarantine().size(), 1);
    EXPECT_EQ(appState.quarantine().first().id, records.at(1).id);
    expectAgreement();
}

} // namespace
} // namespace vellomar::testing
