#include "filerules/FileRulesRunner.h"

#include "support/PostedEvents.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace vellomar::filerules;

namespace {

// Jobs run one at a time, in order, on the named worker; each result comes back on the main
// thread; started and finished bracket a burst, progress counts the jobs in between.
TEST(FileRulesRunner, RunsJobsInOrderOnItsWorkerAndHandsResultsToTheMainThread)
{
    FileRulesRunner runner;
    QSignalSpy started(&runner, &FileRulesRunner::started);
    QSignalSpy progress(&runner, &FileRulesRunner::progress);
    QSignalSpy finished(&runner, &FileRulesRunner::finished);
    QSemaphore release;
    QStringList order;
    QStringList workerNames;
    bool resultsOnMainThread = true;
    const auto job = [&](const QString &name, bool hold) {
        runner.run(
            &runner,
            [name, hold, &release] {
                if (hold)
                    release.acquire();
                return std::make_pair(name, QThread::currentThread()->objectName());
            },
            [&](const std::pair<QString, QString> &result) {
                order.append(result.first);
                workerNames.append(result.second);
                resultsOnMainThread = resultsOnMainThread && QThread::currentThread() == qApp->thread();
            });
    };
    job(QStringLiteral("first"), true);
    job(QStringLiteral("second"), false);
    job(QStringLiteral("third"), false);
    EXPECT_TRUE(runner.isRunning());
    EXPECT_EQ(started.count(), 1);
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runner.isRunning(); }, 20000));
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
    EXPECT_EQ(workerNames, QStringList(3, FileRulesRunner::kThreadName));
    EXPECT_TRUE(resultsOnMainThread);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(progress.count(), 2);
    EXPECT_EQ(finished.count(), 1);
}

// A result whose receiver is gone is dropped; the runner still ends the burst.
TEST(FileRulesRunner, AResultForAGoneReceiverIsDropped)
{
    FileRulesRunner runner;
    QSemaphore release;
    bool handed = false;
    auto receiver = std::make_unique<QObject>();
    runner.run(receiver.get(), [&release] { release.acquire(); return 1; }, [&handed](int) { handed = true; });
    receiver.reset();
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runner.isRunning(); }, 20000));
    EXPECT_FALSE(handed);
}

// What a job posts to the main thread while it runs (a rules pass's preview) arrives before
// the job's result, and the result never comes from inside run(), however quickly the job
// ends: a job may be done before run() has returned. Many rounds, since a job ends before
// run() returns only now and then.
TEST(FileRulesRunner, AResultComesAfterWhatItsJobPostedEvenWhenTheJobEndsAtOnce)
{
    FileRulesRunner runner;
    QObject receiver;
    for (int round = 0; round < 400; ++round) {
        auto posted = std::make_shared<bool>(false);
        bool handed = false;
        bool inRun = true;
        bool handedInRun = false;
        bool postedFirst = false;
        runner.run(
            &runner,
            [&receiver, posted] {
                QMetaObject::invokeMethod(&receiver, [posted] { *posted = true; }, Qt::QueuedConnection);
                return true;
            },
            [&](bool) {
                handed = true;
                handedInRun = inRun;
                postedFirst = *posted;
            });
        inRun = false;
        ASSERT_TRUE(vellomar::testing::deliverPostedEventsUntil([&] { return handed && *posted; })) << round;
        ASSERT_FALSE(handedInRun) << round;
        ASSERT_TRUE(postedFirst) << round;
    }
}

} // namespace
