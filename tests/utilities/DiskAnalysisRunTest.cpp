/*
 * Runs a disk walk on a thread pool while its latest progress is polled and passed to a sink, and
 * checks what the sink sees from the opening message to the closing summary. Three tests pass in
 * lambdas as walks, so that they can hold a walk at a known point, let it finish early or have it
 * run until told to stop. The other two go through analyzeDisk, where the settings decide the
 * roots and an access probe can end the run before a walk.
 */
#include "utilities/DiskAnalysisRun.h"

#include "UtilityTestTree.h"
#include "platform/FaultInjection.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>

using namespace vellomar::utilities;
using namespace vellomar::utilities::fixtures;
using namespace std::chrono_literals;

namespace {

DiskHog row(const char *path, int64_t size)
{
    return {QString::fromUtf8(path), size, 0, QStringLiteral("Large file"), DiskHogCategory::other};
}

} // namespace

TEST(DiskAnalysisRun, RunningProgressIsClampedAndNamesHomeFoldersBeforeTheFirstUpdate)
{
    QThreadPool pool;
    // The walk moves on only once the poller has shown its last update.
    std::atomic<int> shown{0};
    // Without this wait the walk could post Trip and tiny between two polls, and Trip would be
    // replaced before the sink saw it.
    const auto waitUntilShown = [&shown](int stage) {
        while (shown.load() < stage)
            QThread::msleep(1);
    };
    const DiskWalk walk = [&](const DiskWalkProgress &update, const CancelTest &) -> Cancellable<QList<DiskHog>> {
        waitUntilShown(1);
        update(QStringLiteral("Trip"), 1234, 0.99);
        waitUntilShown(2);
        update(QStringLiteral("tiny"), 1300, 0.01);
        waitUntilShown(3);
        return QList<DiskHog>{row("/a/b", 1300)};
    };
    ProgressLog log;
    const ProgressSink sink = [&](const UtilityProgress &value) {
        log.values.append(value);
        // Stage 1 is a value with neither path, 2 is Trip and 3 is tiny. The closing value has an
        // empty path and maps back to 1, so the maximum keeps the stage from falling.
        const int stage = value.currentPath == QStringLiteral("tiny") ? 3 : value.currentPath == QStringLiteral("Trip") ? 2 : 1;
        shown = std::max(shown.load(), stage);
    };
    const auto report = runDiskWalk(walk, pool, sink, never(), 5ms);
    ASSERT_TRUE(report.has_value());
    // At least four: the opening value, Trip, tiny and the closing one. Polls may repeat a value,
    // so the exact number depends on timing, and the loop below searches the log instead of
    // indexing it.
    ASSERT_GE(log.values.size(), 4);
    EXPECT_EQ(log.values.first(), (UtilityProgress{UtilityPhase::scanning, 0.05, 0, 0, {},
                                                   QStringLiteral("Analyzing home folders\u2026")}));
    bool sawHigh = false, sawLow = false;
    for (const UtilityProgress &value : log.values) {
        sawHigh |= value == UtilityProgress{UtilityPhase::scanning, 0.95, 1234, 0, QStringLiteral("Trip"),
                                             QStringLiteral("Analyzing Trip\u2026")};
        sawLow |= value.currentPath == QStringLiteral("tiny") && value.fraction == 0.05;
    }
    EXPECT_TRUE(sawHigh);
    EXPECT_TRUE(sawLow);
    EXPECT_EQ(log.values.last(), (UtilityProgress{UtilityPhase::ready, 1.0, 1300, 0, {},
                                                  QStringLiteral("1 space hogs \u00b7 1.3 kB")}));
    EXPECT_EQ(report->itemCount, 1);
    EXPECT_EQ(report->bytesFound, 1300);
    EXPECT_EQ(report->kind, UtilityKind::diskAnalysis);
}

TEST(DiskAnalysisRun, TheWaitEndsAsSoonAsTheWalkFinishes)
{
    QThreadPool pool;
    const DiskWalk walk = [](const DiskWalkProgress &, const CancelTest &) -> Cancellable<QList<DiskHog>> {
        QThread::msleep(30);
        return QList<DiskHog>{};
    };
    ProgressLog log;
    QElapsedTimer timer;
    timer.start();
    // With a poll interval of a minute, only an early wake-up lets the run end at once.
    const auto report = runDiskWalk(walk, pool, log.sink(), never(), 60s);
    // Twenty seconds gives a slow machine ample room over the 30 ms walk, yet stays well under the
    // poll interval.
    EXPECT_LT(timer.elapsed(), 20000);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(log.values.last().message, QStringLiteral("0 space hogs \u00b7 0 bytes"));
}

TEST(DiskAnalysisRun, CancelEndsTheRunAtTheNextPollAndStopsTheWalkForGood)
{
    QThreadPool pool;
    std::atomic<bool> flag{false};
    std::atomic<bool> walkSawStop{false};
    std::atomic<bool> walkEnded{false};
    const DiskWalk walk = [&](const DiskWalkProgress &update, const CancelTest &stop) -> Cancellable<QList<DiskHog>> {
        // A walk that only ends when its own stop answers true.
        while (!stop()) {
            update(QStringLiteral("busy"), 1, 0.5);
            QThread::msleep(2);
        }
        walkSawStop = true;
        walkEnded = true;
        return std::nullopt;
    };
    ProgressLog log;
    const ProgressSink sink = [&](const UtilityProgress &value) {
        log.values.append(value);
        if (log.values.size() == 3)
            flag = true;
    };
    const auto report = runDiskWalk(walk, pool, sink, [&flag] { return flag.load(); }, 10ms);
    EXPECT_FALSE(report.has_value());
    EXPECT_EQ(log.values.size(), 3); // nothing is reported after the cancel
    // A new run clearing the caller's flag does not revive the old walk.
    flag = false;
    // The run can return while the walk is still on the pool. The walk uses this function's locals
    // by reference, so it has to end before they go out of scope; a stop that followed the cleared
    // flag could keep it looping past this wait.
    ASSERT_TRUE(pool.waitForDone(10000));
    EXPECT_TRUE(walkSawStop);
    EXPECT_TRUE(walkEnded);
}

TEST(DiskAnalysisRun, WithARootsOverrideNoProbeIsMadeAndTheMinimumApplies)
{
    TestTree tree;
    tree.file(QStringLiteral("docs/big"), 5000);
    tree.file(QStringLiteral("docs/small"), 500);
    UtilityEngineSettings settings;
    settings.diskRootsOverride = QStringList{tree.root()};
    // With this minimum the 5000-byte file makes a row and the 500-byte file does not.
    settings.diskMinBytesOverride = 1000;
    QThreadPool pool;
    ProgressLog log;
    const auto report = analyzeDisk(settings, pool, log.sink(), never());
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(report->diskHogs.size(), 1);
    EXPECT_EQ(report->diskHogs.first().path, tree.path(QStringLiteral("docs/big")));
    EXPECT_FALSE(report->needsFolderAccess);
    EXPECT_EQ(report->note,
              QStringLiteral("Scans your home folders (Desktop, Documents, Downloads, Videos, Music, Pictures), your data "
                             "and cache folders and the applications folders. Libraries collapse; busy folders roll up. "
                             "This is not a full disk map \u2014 system space stays with the system."));
    EXPECT_EQ(log.values.first(), (UtilityProgress{UtilityPhase::scanning, 0.02, 0, 0, {},
                                                   QStringLiteral("Analyzing disk usage\u2026")}));
}

TEST(DiskAnalysisRun, UnreadableHomeFoldersGiveTheAccessReport)
{
    // Refuses reads with EACCES whatever the path, and leaves other operations alone, until the
    // handler goes out of scope.
    vellomar::platform::ScopedFaultHandler faults([](vellomar::platform::FileOperation operation, const QString &) {
        return operation == vellomar::platform::FileOperation::Read ? EACCES : 0;
    });
    QThreadPool pool;
    ProgressLog log;
    // Empty settings carry no roots override, so the default folders are probed first. A refusal
    // comes back as a finished report with a flag set; the empty optional is what a cancelled run
    // returns.
    const auto report = analyzeDisk({}, pool, log.sink(), never());
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->needsFolderAccess);
    EXPECT_TRUE(report->diskHogs.isEmpty());
    EXPECT_EQ(report->kind, UtilityKind::diskAnalysis);
    EXPECT_TRUE(report->note.startsWith(QStringLiteral("Vellomar can\u2019t see your home folders")));
    // The run still closes with phase ready and fraction 1.0, just as after a completed walk.
    EXPECT_EQ(log.values.last(), (UtilityProgress{UtilityPhase::ready, 1.0, 0, 0, {},
                                                  QStringLiteral("Home folder access needed")}));
}
