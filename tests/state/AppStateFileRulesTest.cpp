#include "FileRulesFixture.h"

#include "core/files/FolderChoosers.h"
#include "filerules/FileRuleTexts.h"
#include "filerules/FileRulesController.h"
#include "filerules/FileRulesStore.h"
#include "filerules/KeptFolders.h"
#include "filerules/OwnWrites.h"
#include "filerules/TrashAutoEmpty.h"
#include "platform/AppPaths.h"
#include "platform/FileIdentity.h"
#include "platform/Trash.h"
#include "state/FileRulesSinks.h"
#include "support/FaultPlan.h"
#include "support/HeldFileOperation.h"

#include <QSemaphore>
#include <QTest>

#include <thread>

using namespace vellomar;
using namespace vellomar::testing;
using filerules::FileRule;
using filerules::FileRuleAction;
using filerules::FileRuleCondition;

namespace {

using AppStateFileRules = FileRulesFixture;

TEST_F(AppStateFileRules, AnAutomaticPassWhileNotWatchingDoesNothing)
{
    auto &state = makeState();
    auto &rules = useTextFilesRule(FileRuleAction::quarantine());
    download(QStringLiteral("a.txt"));
    rules.publishPreview({});
    ASSERT_TRUE(waitFor(state.runFileRulesPass(false, true)));
    EXPECT_TRUE(rules.preview().isEmpty());
    EXPECT_FALSE(rules.lastNotice());
    EXPECT_TRUE(QFile::exists(downloads + QStringLiteral("/a.txt")));
}

TEST_F(AppStateFileRules, NoticesOfEmptyAndDryRunPasses)
{
    auto &state = makeState();
    auto &rules = useTextFilesRule(FileRuleAction::quarantine());
    ASSERT_TRUE(waitFor(state.runFileRulesPass(false, false)));
    EXPECT_EQ(rules.lastNotice(), QStringLiteral("Nothing to file."));
    rules.setLastNotice(QStringLiteral("earlier"));
    rules.setWatching(true);
    ASSERT_TRUE(waitFor(state.runFileRulesPass(false, true)));
    EXPECT_EQ(rules.lastNotice(), QStringLiteral("earlier"));
    rules.setWatching(false);

    download(QStringLiteral("a.txt"));
    download(QStringLiteral("b.txt"));
    auto trust = rules.trust();
    trust.dryRunOnly = true;
    rules.setTrust(trust);
    ASSERT_TRUE(waitFor(state.runFileRulesPass(false, false)));
    EXPECT_EQ(rules.lastNotice(), QStringLiteral("Dry run · 2 files would be filed."));
    ASSERT_TRUE(waitFor(state.runFileRulesPass(true, false)));
    EXPECT_EQ(rules.lastNotice(), QStringLiteral("2 files would be filed."));
    EXPECT_TRUE(state.quarantine().isEmpty());
    EXPECT_EQ(rules.preview().size(), 2);
}

TEST_F(AppStateFileRules, AnAppliedPassQuarantinesLogsAndCounts)
{
    auto &state = makeState();
    auto &rules = useTextFilesRule(FileRuleAction::quarantine());
    const QString a = download(QStringLiteral("a.txt"));
    download(QStringLiteral("b.txt"));
    ASSERT_TRUE(waitFor(state.runFileRulesPass(false, false)));
    ASSERT_EQ(state.quarantine().size(), 2);
    const auto &record = state.quarantine().first();
    EXPECT_EQ(record.source, core::QuarantineSource::rules);
    EXPECT_EQ(record.originalPath, a);
    EXPECT_EQ(record.intendedDestination, QStringLiteral("Quarantine"));
    EXPECT_EQ(record.ruleName, QStringLiteral("Text files"));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(rules.lastNotice(), QStringLiteral("Quarantined 2"));
    ASSERT_EQ(rules.activity().size(), 2);
    EXPECT_EQ(rules.activity().first().summary, QStringLiteral("Quarantined"));
    EXPECT_EQ(rules.notifier().pendingCount(), 2);
    EXPECT_TRUE(rules.preview().isEmpty());
    EXPECT_FALSE(rules.isBusy());
    expectAgreement();
}

TEST_F(AppStateFileRules, AFailedQuarantineMoveIsShownAndNotCounted)
{
    auto &state = makeState();
    auto &rules = useTextFilesRule(FileRuleAction::quarantine());
    download(QStringLiteral("a.txt"));
    download(QStringLiteral("b.txt"));
    platform::FaultPlan faults;
    faults.failOperation(platform::FileOperation::Rename, QStringLiteral("a.txt"), EIO);
    ASSERT_TRUE(waitFor(state.runFileRulesPass(false, false)));
    EXPECT_EQ(state.quarantine().size(), 1);
    EXPECT_TRUE(state.lastError());
    EXPECT_EQ(rules.lastNotice(), QStringLiteral("Quarantined 1"));
    EXPECT_EQ(rules.activity().size(), 1);
}

// While watching, a pass runs at every tick: a rule that cannot file is said once, not as an
// alert back the moment it is dismissed. A pass the user starts says it again, and so does an
// automatic one once a pass went without it. The same for a move into the Quarantine that fails.
// A Preview files nothing: it is no pass without the failure, so the next tick says nothing.
TEST_F(AppStateFileRules, ARuleThatCannotFileIsToldOnceWhileWatching)
{
    struct Case {
        const char *name;
        FileRuleAction action;
        bool failQuarantineMove;
        const char *said;
    };
    const Case cases[] = {
        {"a folder it may not file into", FileRuleAction::moveToFolder(QStringLiteral("/proc/vellomar-nowhere")), false,
         "names no folder it can file into"},
        {"a move into the Quarantine that fails", FileRuleAction::quarantine(), true, "a.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        this->state.reset();
        auto &state = makeState();
        auto &rules = useTextFilesRule(c.action);
        const QString file = download(QStringLiteral("a.txt"));
        platform::FaultPlan faults;
        if (c.failQuarantineMove)
            faults.failOperation(platform::FileOperation::Rename, QStringLiteral("a.txt"), EIO);
        rules.setWatching(true);
        // Runs one pass and says whether it showed an alert, which it then dismisses.
        const auto alerts = [&state, &c](bool automatic, bool dryRun = false) {
            EXPECT_TRUE(waitFor(state.runFileRulesPass(dryRun, automatic)));
            const bool shown = state.lastError().has_value();
            if (shown) {
                EXPECT_TRUE(state.lastError()->contains(QLatin1String(c.said))) << state.lastError()->toStdString();
                state.setLastError(std::nullopt);
            }
            return shown;
        };
        // A watch pass takes a file only once a pass before saw it as it is.
        EXPECT_FALSE(alerts(true));
        EXPECT_TRUE(alerts(true));
        EXPECT_FALSE(alerts(true));
        EXPECT_FALSE(alerts(true));
        for (int press = 0; press < 3; ++press) {
            SCOPED_TRACE(press);
            EXPECT_FALSE(alerts(false, true)) << "Preview";
            EXPECT_FALSE(alerts(true)) << "told again after a Preview";
        }
        EXPECT_TRUE(alerts(false)) << "Run now says why nothing was filed";
        EXPECT_FALSE(alerts(true));
        ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".kept")));
        EXPECT_FALSE(alerts(true));
        ASSERT_TRUE(QFile::rename(file + QStringLiteral(".kept"), file));
        EXPECT_FALSE(alerts(true));
        EXPECT_TRUE(alerts(true)) << "failing again after a pass without the failure";
        EXPECT_TRUE(QFile::exists(file));
        rules.setWatching(false);
    }
}

// A Preview while an applied pass waits for its Quarantine moves must not end "busy": else the
// next tick starts a second applied pass on the same files.
TEST_F(AppStateFileRules, BusyLastsUntilTheLastPassEnds)
{
    auto &state = makeState();
    auto &rules = useTextFilesRule(FileRuleAction::quarantine());
    download(QStringLiteral("a.txt"));
    rules.setWatching(true);
    auto applied = state.runFileRulesPass(false, false);
    ASSERT_FALSE(applied.isFinished());
    // Looked at the moment each pass ends, never once a wait returns: the applied pass ends
    // with its preview planned anew, which the worker may hand back in the same turn of the
    // event loop as the Preview's result; and a tick may start a pass once it has ended.
    const QFuture<bool> busyAsAppliedEnds = applied.then([&rules] { return rules.isBusy(); });
    struct AsPreviewEnds {
        bool busy = false;
        bool automaticRefused = false;
    };
    const QFuture<AsPreviewEnds> asPreviewEnds = state.runFileRulesPass(true, false).then([&state, &rules] {
        // A refused automatic pass hands back a future that has finished already.
        return AsPreviewEnds{rules.isBusy(), state.runFileRulesPass(false, true).isFinished()};
    });
    ASSERT_TRUE(waitFor(asPreviewEnds));
    ASSERT_EQ(asPreviewEnds.resultCount(), 1);
    EXPECT_TRUE(asPreviewEnds.result().busy);
    EXPECT_TRUE(asPreviewEnds.result().automaticRefused) << "an automatic pass ran during the applied one";
    ASSERT_TRUE(waitFor(busyAsAppliedEnds));
    ASSERT_EQ(busyAsAppliedEnds.resultCount(), 1);
    EXPECT_FALSE(busyAsAppliedEnds.result());
    EXPECT_EQ(state.quarantine().size(), 1);
}

// What a pass hands to Review: one group only when there is something to compare, and never
// for a file in Review already, whether it was there when the pass began or sent by it.
TEST_F(AppStateFileRules, SendingToReviewAddsOneGroupOnlyWhenThereIsSomethingToCompare)
{
    filerules::FileRulePlanItem item;
    item.path = download(QStringLiteral("photo.txt"));
    item.fileName = QStringLiteral("photo.txt");
    item.action = FileRuleAction::sendToReview();
    QList<core::DuplicateGroup> added;
    const auto add = [&added](const core::DuplicateGroup &group) { added.append(group); };
    app::RuleReviewSink review({}, {}, add);
    EXPECT_FALSE(review.sendToReview(item));
    item.nearMatchPath = downloads + QStringLiteral("/gone.txt");
    EXPECT_FALSE(review.sendToReview(item));
    item.nearMatchPath = download(QStringLiteral("other.txt"));
    EXPECT_TRUE(review.sendToReview(item));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].items.size(), 2);
    EXPECT_EQ(added[0].confidence, core::DuplicateConfidence::likely);
    EXPECT_FALSE(review.sendToReview(item));
    app::RuleReviewSink nextPass({}, added, add);
    EXPECT_FALSE(nextPass.sendToReview(item));
    EXPECT_EQ(added.size(), 1);
}

// A Review rule ran every few seconds logs and counts its file once, not at every pass.
TEST_F(AppStateFileRules, ARepeatedReviewItemIsNeitherLoggedNorCountedAgain)
{
    auto &state = makeState();
    auto &rules = useTextFilesRule(FileRuleAction::sendToReview());
    download(QStringLiteral("a.txt"));
    ASSERT_TRUE(waitFor(state.runFileRulesPass(false, false)));
    // Nothing to compare with: no group, nothing logged.
    EXPECT_TRUE(state.reviewGroups().isEmpty());
    EXPECT_TRUE(rules.activity().isEmpty());
    EXPECT_EQ(rules.lastNotice(), QStringLiteral("Nothing to file."));
    EXPECT_EQ(rules.notifier().pendingCount(), 0);
}

// The keeper of an exact-duplicate rule comes from the last scan: after the user deleted it,
// a pass quarantined the only copy left, with a record saying "kept" the deleted file.
// An exact-duplicate rule is taken only while the copy it keeps is still the one the scan
// saw: with the keeper in place the download goes to the Quarantine, with it gone it stays.
TEST_F(AppStateFileRules, AnExactDuplicateIsTakenOnlyWhileItsKeeperIsAsScanned)
{
    for (const bool keeperGone : {false, true}) {
        SCOPED_TRACE(keeperGone ? "keeper gone" : "keeper in place");
        const QString library = userFolder + (keeperGone ? QStringLiteral("/Music") : QStringLiteral("/Songs"));
        const QByteArray song(4000, keeperGone ? 's' : 't');
        writeFile(library + QStringLiteral("/a.mp3"), song);
        writeFile(library + QStringLiteral("/b.mp3"), song);
        auto &state = makeState();
        ASSERT_TRUE(waitFor(state.startScan({library})));
        FileRule rule;
        rule.id = QUuid::createUuid();
        rule.name = QStringLiteral("Duplicates");
        rule.conditions = {FileRuleCondition::bare(filerules::FileRuleConditionKind::exactDuplicate)};
        rule.action = FileRuleAction::quarantine();
        state.fileRules().importDocument({rule}, {});
        const QString copy = download(keeperGone ? QStringLiteral("c.mp3") : QStringLiteral("d.mp3"), song);
        ASSERT_TRUE(waitFor(state.fileRules().refreshPreview()));
        ASSERT_EQ(state.fileRules().preview().size(), 1);
        const QString keeper = state.fileRules().preview().first().keeperPath.value_or(QString());
        ASSERT_FALSE(keeper.isEmpty());
        const qsizetype before = state.quarantine().size();
        if (keeperGone) {
            ASSERT_TRUE(QFile::remove(keeper));
        }
        state.setLastError(std::nullopt);
        ASSERT_TRUE(waitFor(state.runFileRulesPass(false, false)));
        EXPECT_EQ(QFile::exists(copy), keeperGone);
        EXPECT_EQ(state.quarantine().size(), keeperGone ? before : before + 1);
        if (keeperGone) {
            ASSERT_TRUE(state.lastError());
            EXPECT_TRUE(state.lastError()->contains(QStringLiteral("changed or is gone since the scan")))
                << state.lastError()->toStdString();
        } else {
            EXPECT_FALSE(state.lastError()) << state.lastError().value_or(QString()).toStdString();
        }
    }
}

// A file the user restored from a rule's quarantine was quarantined again by the same rule
// within seconds.
TEST_F(AppStateFileRules, ARestoredFileIsNotTakenAgainByItsRule)
{
    auto &state = makeState();
    auto &rules = useTextFilesRule(FileRuleAction::quarantine());
    const QString file = download(QStringLiteral("keep-me.txt"));
    const core::QuarantineRecord record = quarantinedByOnePass();
    ASSERT_TRUE(record.ruleID);
    ASSERT_TRUE(waitFor(state.restore(record)));
    ASSERT_TRUE(QFile::exists(file));
    rules.setWatching(true);
    for (int pass = 0; pass < 3; ++pass)
        ASSERT_TRUE(waitFor(state.runFileRulesPass(false, true)));
    ASSERT_TRUE(waitFor(state.runFileRulesPass(false, false)));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(state.quarantine().isEmpty());
    rules.setWatching(false);
}

// When a new file took the place of one a rule quarantined, restoring it puts it back beside
// under its "-restored-" name. The hold went to the new file at the old place, and the rule took
// the restored file again at its next pass.
TEST_F(AppStateFileRules, AFileRestoredBesideOneThatTookItsPlaceIsTheOneHeldBack)
{
    auto &state = makeState();
    auto &rules = useTextFilesRule(FileRuleAction::quarantine());
    const QString file = download(QStringLiteral("keep-me.txt"));
    const core::QuarantineRecord record = quarantinedByOnePass();
    ASSERT_TRUE(record.ruleID);
    download(QStringLiteral("keep-me.txt"), "a newer keep-me");
    ASSERT_TRUE(waitFor(state.restore(record)));
    const QString putBack = downloads + QStringLiteral("/keep-me-restored-1.txt");
    ASSERT_TRUE(QFile::exists(putBack));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rules.heldBack().isRestoredFor(putBack, *record.ruleID); }, 20000));
    EXPECT_FALSE(rules.heldBack().isRestoredFor(file, *record.ruleID));

    ASSERT_TRUE(waitFor(state.runFileRulesPass(false, false)));
    EXPECT_TRUE(QFile::exists(putBack)) << "the restored file stays where it was put back";
    ASSERT_EQ(state.quarantine().size(), 1);
    EXPECT_EQ(state.quarantine().first().originalPath, file) << "the newer file is the rule's as any other";
}

// The hold on a file restored from a rule's quarantine was read and stored on the window's
// thread: a look at the file and a preferences write with its sync at every restore. It is
// made on the rules' worker, ahead of the passes asked for after the restore.
TEST_F(AppStateFileRules, ARestoredFileIsHeldBackOffTheWindowsThread)
{
    auto &state = makeState();
    auto &rules = useTextFilesRule(FileRuleAction::quarantine());
    const QString file = download(QStringLiteral("keep-me.txt"));
    const core::QuarantineRecord record = quarantinedByOnePass();
    ASSERT_TRUE(record.ruleID);
    HeldFileOperation hold([](platform::FileOperation operation, const QString &path) {
        return operation == platform::FileOperation::Write && path.endsWith(QStringLiteral("/file-rules-restored.json"));
    });
    ASSERT_TRUE(waitFor(state.restore(record)));
    ASSERT_TRUE(hold.waitUntilHeld());
    EXPECT_TRUE(servesAQueuedEvent());
    hold.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rules.heldBack().isRestoredFor(file, *record.ruleID); }, 20000));
    EXPECT_FALSE(hold.onMainThread());
    EXPECT_TRUE(hold.releasedInTime()) << "the hold gave up: the main thread was inside the write";
}

// The preview listed work the pass would not do: a file the Copy rule had already copied,
// offered again as "<name> 2.txt"; a file the user restored from its rule's quarantine; and a
// Quarantine record's file in a watched folder, which the pass then tried, the gate refused,
// and the user read "1 failed". The preview is the plan the pass applies: none is in either.
TEST_F(AppStateFileRules, ThePreviewListsOnlyWhatThePassDoes)
{
    const QString archive = userFolder + QStringLiteral("/Archive");
    const struct {
        const char *name;
        FileRuleAction action;
        // Leaves Downloads with the file the rule matches and the pass must leave; returns its name.
        std::function<QString()> arrange;
    } cases[] = {
        {"copied by its rule at an earlier pass", FileRuleAction::copyToFolder(archive),
         [this, &archive] {
             // As an earlier pass left it (a copy waits a minute for its file to be quiet).
             download(QStringLiteral("disk.txt"));
             writeFile(archive + QStringLiteral("/disk.txt"), "disk.txt");
             return QStringLiteral("disk.txt");
         }},
        {"restored from its rule's quarantine", FileRuleAction::quarantine(),
         [this] {
             download(QStringLiteral("keep-me.txt"));
             const core::QuarantineRecord record = quarantinedByOnePass();
             EXPECT_TRUE(waitFor(state->restore(record)));
             EXPECT_TRUE(QTest::qWaitFor(
                 [&] { return state->fileRules().heldBack().isRestoredFor(downloads + QStringLiteral("/keep-me.txt"),
                                                                                record.ruleID.value_or(QUuid())); },
                 20000));
             return QStringLiteral("keep-me.txt");
         }},
        {"a Quarantine record's file", FileRuleAction::moveToFolder(archive),
         [this] {
             const core::MediaItem item = makeItem(QStringLiteral("kept.txt"), "kept");
             EXPECT_TRUE(waitFor(state->quarantineItem(item, QStringLiteral("Exact duplicate"), std::nullopt)));
             EXPECT_EQ(state->quarantine().size(), 1);
             const QUuid id = state->quarantine().value(0).id;
             EXPECT_TRUE(waitFor(state->moveQuarantinedFiles({id}, downloads)));
             EXPECT_EQ(state->quarantine().value(0).quarantinePath, downloads + QStringLiteral("/kept.txt"));
             return QStringLiteral("kept.txt");
         }},
    };
    int run = 0;
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        state.reset();
        storeFolder = m_root.path() + QStringLiteral("/store-%1").arg(run++);
        QDir(downloads).removeRecursively();
        QDir().mkpath(downloads);
        QDir(archive).removeRecursively();
        auto &appState = makeState();
        auto &rules = useTextFilesRule(each.action);
        const bool failedEarlier = HasFailure();
        const QString name = each.arrange();
        if (!failedEarlier) {
            ASSERT_FALSE(HasFailure()) << "the case was not set up";
        }
        appState.setLastError(std::nullopt);

        ASSERT_TRUE(waitFor(rules.refreshPreview()));
        for (const filerules::FileRulePlanItem &item : rules.preview())
            EXPECT_NE(item.fileName, name) << "listed as " << item.reason.toStdString();
        const qsizetype recorded = appState.quarantine().size();
        ASSERT_TRUE(waitFor(appState.runFileRulesPass(false, false)));
        EXPECT_EQ(rules.lastNotice(), QStringLiteral("Nothing to file."));
        EXPECT_FALSE(appState.lastError()) << appState.lastError()->toStdString();
        EXPECT_EQ(appState.quarantine().size(), recorded);
        EXPECT_TRUE(QFile::exists(downloads + QLatin1Char('/') + name));
        EXPECT_FALSE(QFile::exists(archive + QStringLiteral("/disk 2.txt")));
        EXPECT_TRUE(rules.preview().isEmpty());
    }
}

// While the operation is held, the main thread must still serve a queued event; then the
// hold is released and `work` is waited for.
void expectTheWindowAnswersWhileHeld(HeldFileOperation &hold, const QFuture<void> &work)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold.isHeld() || work.isFinished(); }, 20000));
    EXPECT_TRUE(servesAQueuedEvent());
    hold.release();
    ASSERT_TRUE(waitFor(work));
    EXPECT_TRUE(hold.wasHeld());
    EXPECT_FALSE(hold.onMainThread());
    EXPECT_TRUE(hold.releasedInTime()) << "the hold gave up: the main thread was inside the file work";
}

// Matches the move (or copy across file systems) of a file called `name`.
std::function<bool(platform::FileOperation, const QString &)> movingFileNamed(const QString &name)
{
    return [suffix = QString(QLatin1Char('/') + name)](platform::FileOperation operation, const QString &path) {
        const bool move = operation == platform::FileOperation::Rename || operation == platform::FileOperation::Copy;
        return move && path.endsWith(suffix);
    };
}

// The rules pass planned, hashed and moved on the main thread: a slow disk froze the window
// for the whole pass.
TEST_F(AppStateFileRules, TheWindowAnswersWhileAPassMovesFiles)
{
    auto &state = makeState();
    const QString filed = userFolder + QStringLiteral("/Filed");
    auto &rules = useTextFilesRule(FileRuleAction::moveToFolder(filed));
    const QString file = download(QStringLiteral("a.txt"));
    ASSERT_TRUE(waitFor(rules.refreshPreview()));

    HeldFileOperation hold(movingFileNamed(QStringLiteral("a.txt")));
    const QFuture<void> pass = state.runFileRulesPass(false, false);
    EXPECT_TRUE(rules.isBusy());
    expectTheWindowAnswersWhileHeld(hold, pass);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(filed + QStringLiteral("/a.txt")));
    EXPECT_EQ(rules.lastNotice(), QStringLiteral("moved 1"));
    EXPECT_FALSE(rules.isBusy());
}

// A pass's log entries were made, and the log written, on the window's thread: a pass that
// filed thousands of files stalled it.
TEST_F(AppStateFileRules, TheWindowAnswersWhileAPassWritesItsLog)
{
    auto &state = makeState();
    auto &rules = useTextFilesRule(FileRuleAction::quarantine());
    download(QStringLiteral("a.txt"));
    download(QStringLiteral("b.txt"));
    HeldFileOperation hold([](platform::FileOperation, const QString &path) {
        return path.contains(QStringLiteral("file-rules-log"));
    });
    expectTheWindowAnswersWhileHeld(hold, state.runFileRulesPass(false, false));
    ASSERT_EQ(rules.activity().size(), 2);
    EXPECT_EQ(rules.activity().first().fileName, QStringLiteral("a.txt"));
    EXPECT_EQ(rules.activity().last().fileName, QStringLiteral("b.txt"));
    EXPECT_EQ(rules.activity().first().summary, QStringLiteral("Quarantined"));
    EXPECT_EQ(filerules::readActivityLog(filerules::activityLogPath()), rules.activity());
}

// The files a pass wrote were read on the main thread once the pass's result came back: a slow
// disk stalled the window there, and a change made in between passed for the rules' own write,
// so the rules left the changed file alone.
TEST_F(AppStateFileRules, TheRulesWritesAreNotedAsTheWorkerLeftThem)
{
    auto &state = makeState();
    const QString filed = userFolder + QStringLiteral("/Filed");
    auto &rules = useTextFilesRule(FileRuleAction::moveToFolder(filed));
    download(QStringLiteral("a.txt"));
    ASSERT_TRUE(waitFor(rules.refreshPreview()));

    HeldFileOperation hold(movingFileNamed(QStringLiteral("a.txt")));
    const QFuture<void> pass = state.runFileRulesPass(false, false);
    ASSERT_TRUE(hold.waitUntilHeld());
    // Queued on the rules' worker behind the move: the moved file changes before the window's
    // thread hears of the pass, as it waits here without delivering anything.
    const QString moved = filed + QStringLiteral("/a.txt");
    QSemaphore changed;
    rules.runner().run(
        &rules,
        [&] {
            QFile file(moved);
            const bool written = file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write("changed") == 7;
            changed.release();
            return written;
        },
        [](bool) {});
    hold.release();
    ASSERT_TRUE(changed.tryAcquire(1, 20000));
    ASSERT_TRUE(waitFor(pass));
    ASSERT_TRUE(hold.releasedInTime());
    ASSERT_EQ(rules.lastNotice(), QStringLiteral("moved 1"));

    // No longer what the rules wrote: a later pass may take it.
    filerules::FileRulePlanItem item;
    item.path = moved;
    item.fileName = QStringLiteral("a.txt");
    EXPECT_EQ(rules.heldBack().itemsToApply({item}, false).size(), 1);
}

// A pass stopped by quitting never hands its result over, so the files it had moved were not
// remembered as the rules' own writes: after the restart a loop could take one hop.
TEST_F(AppStateFileRules, TheWritesOfAPassStoppedByQuittingAreRemembered)
{
    auto &state = makeState();
    const QString filed = userFolder + QStringLiteral("/Filed");
    auto &rules = useTextFilesRule(FileRuleAction::moveToFolder(filed));
    download(QStringLiteral("a.txt"));
    download(QStringLiteral("b.txt"));
    ASSERT_TRUE(waitFor(rules.refreshPreview()));

    HeldFileOperation hold(movingFileNamed(QStringLiteral("b.txt")));
    (void)state.runFileRulesPass(false, false);
    ASSERT_TRUE(hold.waitUntilHeld());
    // Quitting while the second move is under way: it ends, and nothing is handed over.
    const platform::StopTest stopping = rules.runner().stopTest();
    std::thread letGo([&] {
        while (!stopping())
            std::this_thread::yield();
        hold.release();
    });
    rules.runner().stop();
    letGo.join();
    ASSERT_TRUE(hold.releasedInTime());

    const filerules::OwnWrites remembered = filerules::OwnWrites::load();
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")}) {
        const auto moved = platform::fileIdentity(filed + QLatin1Char('/') + name);
        ASSERT_TRUE(moved) << name.toStdString();
        EXPECT_NE(remembered.find(filerules::FileKey::of(*moved)), nullptr) << name.toStdString();
    }
}

// A stored rules file that names one of Vellomar's own folders: the folder is not watched, and
// the user hears of it once.
TEST_F(AppStateFileRules, AStoredFolderVellomarKeepsIsSkippedAndNamedOnce)
{
    filerules::FileRule rule;
    rule.id = QUuid::createUuid();
    rule.name = QStringLiteral("Text files");
    rule.conditions = {FileRuleCondition::extensionIn({QStringLiteral("txt")})};
    rule.action = FileRuleAction::quarantine();
    const QString own = platform::supportDirectory();
    const filerules::FileRulesDocument document{
        {rule},
        {filerules::downloadsWatchedFolder(filerules::FileRulePaths::current()),
         filerules::WatchedFolder{QUuid::createUuid(), own, true, false, true}}};
    ASSERT_TRUE(filerules::writeRulesDocument(filerules::rulesDocumentPath(), document).ok());
    auto &state = makeState();
    const QString text = filerules::keptByVellomarText(own, core::realHomeDirectoryPath());
    EXPECT_EQ(text, filerules::homeRelativePath(own, core::realHomeDirectoryPath())
                        + QStringLiteral(" is kept by Vellomar, so it cannot be watched."));
    EXPECT_EQ(state.lastError(), text);
    ASSERT_EQ(state.fileRules().folders().size(), 1);
    EXPECT_EQ(state.fileRules().folders()[0].id, filerules::kDownloadsFolderID);
}

class AppStateTrashPass : public AppStateFileRules {
protected:
    static void addOldEntry(const platform::Trash &trash, const QString &name)
    {
        writeFile(trash.filesFolder() + QLatin1Char('/') + name, "old");
        writeFile(trash.infoFolder() + QLatin1Char('/') + name + QStringLiteral(".trashinfo"),
                  "[Trash Info]\nPath=/x\nDeletionDate=2001-01-01T00:00:00\n");
    }
    static filerules::FileRulesTrustSettings autoEmpty(bool confirmed)
    {
        filerules::FileRulesTrustSettings trust;
        trust.autoEmptyTrash = true;
        trust.hasConfirmedTrashEmpty = confirmed;
        return trust;
    }
};

TEST_F(AppStateTrashPass, AskForConfirmationFirst)
{
    auto &state = makeState();
    state.fileRules().setTrust(autoEmpty(false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.fileRules().lastTrashNotice() == filerules::kConfirmTrashNotice; },
                                20000));
}

// An automated run must never delete from the user's own Trash.
TEST_F(AppStateTrashPass, AnAutomatedRunEmptiesOnlyTheFixtureHomesTrash)
{
    platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"), QStringLiteral("--uitesting")});
    const platform::Trash user = platform::Trash::userTrash();
    const platform::Trash fixture(core::realHomeDirectoryPath() + QStringLiteral("/.local/share/Trash"));
    ASSERT_NE(user.root(), fixture.root());
    addOldEntry(user, QStringLiteral("users-file"));
    addOldEntry(fixture, QStringLiteral("fixture-file"));
    auto &state = makeState();
    state.fileRules().setTrust(autoEmpty(true));
    // No timer and no pass of its own under automation; the screen's "Enable" runs one.
    EXPECT_FALSE(state.fileRules().lastTrashNotice());
    ASSERT_TRUE(waitFor(state.runTrashPass()));
    EXPECT_TRUE(QFile::exists(user.filesFolder() + QStringLiteral("/users-file")));
    EXPECT_FALSE(QFile::exists(fixture.filesFolder() + QStringLiteral("/fixture-file")));
    EXPECT_EQ(state.fileRules().lastTrashNotice(), QStringLiteral("Emptied 1 Trash item · 3 B"));
    QFile::remove(user.filesFolder() + QStringLiteral("/users-file"));
    QFile::remove(user.infoFolder() + QStringLiteral("/users-file.trashinfo"));
}

// Emptying a large Trash ran on the main thread at start and every 6 hours.
TEST_F(AppStateTrashPass, TheWindowAnswersWhileTheTrashIsEmptied)
{
    platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"), QStringLiteral("--uitesting")});
    const platform::Trash fixture(core::realHomeDirectoryPath() + QStringLiteral("/.local/share/Trash"));
    addOldEntry(fixture, QStringLiteral("old-file"));
    auto &state = makeState();
    state.fileRules().setTrust(autoEmpty(true));
    HeldFileOperation hold([](platform::FileOperation operation, const QString &path) {
        return operation == platform::FileOperation::Remove && path.contains(QStringLiteral("old-file"));
    });
    expectTheWindowAnswersWhileHeld(hold, state.runTrashPass());
    EXPECT_FALSE(QFile::exists(fixture.filesFolder() + QStringLiteral("/old-file")));
    EXPECT_EQ(state.fileRules().lastTrashNotice(), QStringLiteral("Emptied 1 Trash item · 3 B"));
}

} // namespace
