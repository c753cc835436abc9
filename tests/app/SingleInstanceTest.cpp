#include "app/SingleInstance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vellomar::app::SingleInstance;

namespace {

// A second start on the same support folder hands over to the first and does not run.
TEST(SingleInstanceTest, ASecondStartAsksTheFirstToRaiseItsWindowAndDoesNotRun)
{
    QTemporaryDir dir;
    SingleInstance first(dir.filePath("support"));
    ASSERT_TRUE(first.isPrimary());
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    SingleInstance second(dir.filePath("support"));
    EXPECT_FALSE(second.isPrimary());
    EXPECT_TRUE(second.askPrimaryToRaise());
    ASSERT_TRUE(raised.wait(30000));
    EXPECT_EQ(raised.count(), 1);
}

// Each preferences suite has its own support folder and runs on its own.
TEST(SingleInstanceTest, AnotherSupportFolderRunsOnItsOwn)
{
    QTemporaryDir dir;
    SingleInstance user(dir.filePath("support"));
    SingleInstance suite(dir.filePath("support/Test/suite"));
    EXPECT_TRUE(user.isPrimary());
    EXPECT_TRUE(suite.isPrimary());
}

// The lock of a run that ended, cleanly or not, does not keep the next start out.
TEST(SingleInstanceTest, TheLockOfARunThatEndedIsTakenOver)
{
    QTemporaryDir dir;
    {
        SingleInstance ended(dir.filePath("support"));
        ASSERT_TRUE(ended.isPrimary());
    }
    SingleInstance next(dir.filePath("support"));
    EXPECT_TRUE(next.isPrimary());
}

TEST(SingleInstanceTest, ALockLeftByACrashedProcessIsTakenOver)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("support")));
    QFile lock(dir.filePath("support/instance.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // A process id far above any the kernel hands out (pid_max is at most 2^22).
    lock.write("99999999\nvellomar\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    SingleInstance next(dir.filePath("support"));
    EXPECT_TRUE(next.isPrimary());
}

} // namespace

#ifdef VELLOMAR_BINARY
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Two real processes of the application on one support folder: the second ends at once and
// the first goes on running.
TEST(SingleInstanceTest, ASecondProcessOfTheApplicationExitsAndTheFirstRuns)
{
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(variable, dir.filePath(variable));
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VELLOMAR_TEST_SUITE", "single-instance");

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(VELLOMAR_BINARY), {});
    ASSERT_TRUE(first.waitForStarted());
    const QString socket = dir.filePath("XDG_DATA_HOME") + "/Vellomar/Test/single-instance/instance.socket";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 30000));

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(VELLOMAR_BINARY), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished();
    }
}

} // namespace
#endif
