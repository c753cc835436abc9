#include "utilities/UtilityEngine.h"

#include "core/ScanProgress.h"
#include "UtilityTestTree.h"
#include "platform/FaultInjection.h"
#include "support/PostedEvents.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace vellomar::utilities;
using namespace vellomar::utilities::fixtures;
using vellomar::testing::deliverPostedEventsUntil;

namespace {

const QDateTime kOld = QDateTime::currentDateTimeUtc().addDays(-45);

// `count` files of 100 bytes, 45 days old.
void addOldDownloads(TestTree &downloads, int count)
{
    for (int i = 0; i < count; ++i)
        setModified(downloads.file(QStringLiteral("f%1").arg(i), 100), kOld);
}

UtilityEngineSettings downloadsAt(const QString &folder)
{
    UtilityEngineSettings settings;
    settings.downloadsDirectoryOverride = folder;
    return settings;
}

struct EngineRun {
    QList<UtilityProgress> progress;
    bool progressOffMainThread = false;
    bool finished = false;
    Cancellable<UtilityReport> outcome;
};

UtilityEngine::Caller callerFor(QObject *receiver, EngineRun &run, std::function<void(const UtilityProgress &)> extra = {})
{
    UtilityEngine::Caller caller;
    caller.receiver = receiver;
    caller.progress = [&run, extra](const UtilityProgress &value) {
        run.progressOffMainThread |= QThread::currentThread() != qApp->thread();
        run.progress.append(value);
        if (extra)
            extra(value);
    };
    return caller;
}

UtilityEngine::ReportHandler finishInto(EngineRun &run)
{
    return [&run](const Cancellable<UtilityReport> &outcome) {
        run.finished = true;
        run.outcome = outcome;
    };
}

} // namespace

TEST(UtilityEngine, WorkerWaitsUntilEachProgressValueIsPublished)
{
    TestTree downloads;
    setModified(downloads.file(QStringLiteral("first"), 100), kOld);
    UtilityEngine engine(downloadsAt(downloads.root()));
    QObject receiver;
    EngineRun run;
    // The first value arrives before the folder is listed; a file added while it is being
    // published is found only if the worker waited for the publication.
    engine.scanDownloads(DownloadsAgeFilter::days30, callerFor(&receiver, run, [&](const UtilityProgress &value) {
                             if (run.progress.size() == 1 && value.fraction == 0.05)
                                 setModified(downloads.file(QStringLiteral("added-while-publishing"), 300), kOld);
                         }),
                         finishInto(run));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.finished; }, 30000));
    ASSERT_TRUE(run.outcome.has_value());
    EXPECT_EQ(run.outcome->itemCount, 2);
    EXPECT_EQ(run.outcome->items.first().name(), QStringLiteral("added-while-publishing"));
    EXPECT_FALSE(run.progressOffMainThread);
    ASSERT_FALSE(run.progress.isEmpty());
    EXPECT_EQ(run.progress.last().message, QStringLiteral("2 old downloads"));
}

TEST(UtilityEngine, CancelIsAnOutcomeNotAReport)
{
    TestTree downloads;
    addOldDownloads(downloads, 3);
    UtilityEngine engine(downloadsAt(downloads.root()));
    QObject receiver;
    vellomar::core::CancelFlag flag;
    flag.set(true);
    EngineRun run;
    UtilityEngine::Caller caller = callerFor(&receiver, run);
    caller.isCancelled = [&flag] { return flag.value(); };
    engine.scanDownloads(DownloadsAgeFilter::days30, caller, finishInto(run));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.finished; }, 30000));
    EXPECT_FALSE(run.outcome.has_value());
}

TEST(UtilityEngine, AClosedReceiverNeverHoldsTheWorker)
{
    TestTree downloads;
    addOldDownloads(downloads, 5);
    UtilityEngine engine(downloadsAt(downloads.root()));
    auto *closing = new QObject;
    EngineRun closed;
    engine.scanDownloads(DownloadsAgeFilter::days30,
                         callerFor(closing, closed, [&](const UtilityProgress &) { closing->deleteLater(); }),
                         finishInto(closed));
    // The engine runs one operation after another, so the second finishing proves the first
    // was not left waiting on its vanished receiver.
    QObject receiver;
    EngineRun next;
    engine.scanDownloads(DownloadsAgeFilter::days30, callerFor(&receiver, next), finishInto(next));
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.finished; }, 30000));
    EXPECT_FALSE(closed.finished);
    EXPECT_EQ(closed.progress.size(), 1);
    ASSERT_TRUE(next.outcome.has_value());
    EXPECT_EQ(next.outcome->itemCount, 5);
}

TEST(UtilityEngine, AReceiverDestroyedAtOnceGetsNothing)
{
    TestTree downloads;
    addOldDownloads(downloads, 20);
    UtilityEngine engine(downloadsAt(downloads.root()));
    EngineRun gone;
    auto *receiver = new QObject;
    engine.scanDownloads(DownloadsAgeFilter::days30, callerFor(receiver, gone), finishInto(gone));
    delete receiver; // while the worker is already reporting to it
    QObject next;
    EngineRun after;
    engine.scanDownloads(DownloadsAgeFilter::days30, callerFor(&next, after), finishInto(after));
    ASSERT_TRUE(QTest::qWaitFor([&] { return after.finished; }, 30000));
    EXPECT_TRUE(gone.progress.isEmpty());
    EXPECT_FALSE(gone.finished);
}

TEST(UtilityEngine, DestroyingTheEngineMidRunNeitherHangsNorDelivers)
{
    TestTree downloads;
    addOldDownloads(downloads, 5);
    QObject receiver;
    EngineRun run;
    {
        UtilityEngine engine(downloadsAt(downloads.root()));
        engine.scanDownloads(DownloadsAgeFilter::days30, callerFor(&receiver, run), finishInto(run));
        engine.scanDownloads(DownloadsAgeFilter::days30, callerFor(&receiver, run), finishInto(run));
        // Serve the first progress value and nothing after it: the worker goes on to its next
        // value (or its outcome), which this thread does not serve until the engine is gone.
        ASSERT_TRUE(deliverPostedEventsUntil([&run] { return !run.progress.isEmpty(); }));
    }
    // What must not happen is a later delivery: whatever the worker had handed over went with
    // the engine, so delivering everything still posted here brings nothing.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(run.progress.size(), 1);
}

TEST(UtilityEngine, StorageIsReadOnTheWorkerAndDeliveredHere)
{
    UtilityEngine engine;
    QObject receiver;
    std::optional<StorageSnapshot> snapshot;
    bool onMainThread = false;
    engine.readStorage(&receiver, [&](const StorageSnapshot &value) {
        snapshot = value;
        onMainThread = QThread::currentThread() == qApp->thread();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshot.has_value(); }, 30000));
    EXPECT_TRUE(onMainThread);
    EXPECT_GT(snapshot->totalBytes, 0);
}

TEST(UtilityEngine, DiskAnalysisRunsOffTheWorkerAndDeliversHere)
{
    TestTree tree;
    for (int i = 0; i < 12; ++i)
        writeFileOfSize(tree.path(QStringLiteral("busy/f%1").arg(i)), 2000);
    UtilityEngineSettings settings;
    settings.diskRootsOverride = QStringList{tree.root()};
    settings.diskMinBytesOverride = 1000;
    UtilityEngine engine(settings);
    QObject receiver;
    EngineRun run;
    engine.analyzeDisk(callerFor(&receiver, run), finishInto(run));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.finished; }, 30000));
    ASSERT_TRUE(run.outcome.has_value());
    ASSERT_EQ(run.outcome->diskHogs.size(), 1);
    EXPECT_EQ(run.outcome->diskHogs.first().rollupReason, QStringLiteral("12 items \u2014 no single dominant child"));
    EXPECT_FALSE(run.progressOffMainThread);
    EXPECT_EQ(run.progress.last().message, QStringLiteral("1 space hogs \u00b7 24.0 kB"));
}

TEST(UtilityEngine, DestroyingTheEngineStopsADiskWalkAndNothingArrives)
{
    TestTree tree;
    for (int i = 0; i < 400; ++i)
        writeFileOfSize(tree.path(QStringLiteral("d%1/e%2/f").arg(i % 20).arg(i)), 10);
    QObject receiver;
    EngineRun run;
    std::atomic<bool> walking = false;
    {
        UtilityEngineSettings settings;
        // The same tree many times over: a walk that outlasts the engine.
        settings.diskRootsOverride = QStringList(200, tree.root());
        UtilityEngine engine(settings);
        UtilityEngine::Caller caller = callerFor(&receiver, run);
        // The walk asks whether it is cancelled as it goes: proof that it is under way.
        caller.isCancelled = [&walking] {
            walking = true;
            return false;
        };
        engine.analyzeDisk(caller, finishInto(run));
        ASSERT_TRUE(deliverPostedEventsUntil([&walking] { return walking.load(); }));
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(run.finished);
}

TEST(UtilityEngine, LeavingNeverWaitsForAnOperationStuckInTheFileSystem)
{
    TestTree downloads;
    addOldDownloads(downloads, 3);
    // The first look at Downloads hangs (a stalled network folder, say) until the test lets go.
    QSemaphore entered;
    QSemaphore letGo;
    std::atomic<bool> hanging{false};
    std::atomic<bool> once{false};
    vellomar::platform::ScopedFaultHandler stalled([&](vellomar::platform::FileOperation, const QString &path) {
        if (path.startsWith(downloads.root()) && !once.exchange(true)) {
            hanging = true;
            entered.release();
            (void)letGo.tryAcquire(1, 60000);
            hanging = false;
        }
        return 0;
    });
    QObject receiver;
    EngineRun run;
    {
        UtilityEngine engine(downloadsAt(downloads.root()));
        engine.scanDownloads(DownloadsAgeFilter::days30, callerFor(&receiver, run), finishInto(run));
        // Served here meanwhile: the worker hands its progress to this thread and waits for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return entered.available() > 0; }, 10000))
            << "the scan never looked at Downloads";
    }
    // The engine is gone while its operation is still stuck: the window did not wait for it.
    EXPECT_TRUE(hanging);
    letGo.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hanging; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(run.finished);
}
