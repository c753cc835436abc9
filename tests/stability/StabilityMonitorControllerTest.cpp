/*
 * Puts a StabilityMonitorController through start, pause, resume, stop, sleep, wake and launch
 * restore, and checks what reaches the history, the login item, the tray and the shell. Time and
 * readings come from a fake machine whose fields the controller reads through callbacks, so a test
 * moves the clock or a counter and then asks for a sample. History writes happen on a background
 * writer, so a test lets that writer go idle before it reads events or saved state back. The
 * history and the login entry outlast a test on disk, which is why the fixture clears both before
 * each one.
 */
#include "stability/StabilityMonitorController.h"

#include "support/StabilityMonitorFakes.h"
#include "stability/StabilityHistoryStore.h"
#include "stability/StabilityHistoryWriter.h"
#include "platform/FaultInjection.h"
#include "platform/LoginItem.h"
#include "support/FakeRunningApplications.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace vellomar::stability;
using namespace vellomar::stability::testing;
using vellomar::platform::LoginItem;
using vellomar::platform::LoginItemOwner;
using vellomar::platform::ProcessUsage;
using vellomar::platform::RunningApplication;
namespace Store = vellomar::stability::StabilityHistoryStore;

namespace {

// The monitor writes through the history's own worker: a read waits for what it asked first.
template <typename Read>
auto afterWrites(Read read)
{
    StabilityHistoryWriter::waitForIdle();
    // Runs on the calling thread once the wait is over, so plain functions such as
    // Store::loadPrefs can be passed as they are.
    return read();
}

// Clears the history through its writer, after every write asked before it: a monitor that has
// just gone may still have writes on the writer's pool, which would land in the folder while
// it is removed and made again. The pool is drained rather than the future waited for: waiting
// on a job that has not started runs it on the waiting thread, beside the pool's.
void resetHistory()
{
    const QFuture<vellomar::platform::Status> reset = StabilityHistoryWriter::reset();
    StabilityHistoryWriter::waitForIdle();
    // Checked before result() is touched, because result() on an unfinished future waits for it,
    // which is the very wait avoided here.
    ASSERT_TRUE(reset.isFinished());
    ASSERT_TRUE(reset.result().ok()) << reset.result().error().message.toStdString();
}

// The pid the monitor is told is its own. It differs from the pids the tests hand out, so an entry
// with this pid can only be the monitor itself.
constexpr int32_t kOwnPid = 999;

// A machine whose clock, applications and CPU counters the test moves by hand.
struct FakeMachine {
    // A fixed moment in UTC, so elapsed times depend only on what a test adds and not on the
    // machine's clock or time zone.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
    vellomar::testing::FakeRunningApplications running;
    // An alias of the list inside the fake, so a test's change is what the monitor is told is
    // running. As a reference member it also rules out assigning one FakeMachine to another.
    QList<RunningApplication> &applications = running.applications;
    QHash<int32_t, ProcessUsage> usage;
    // Emptied by a test to stand for a memory query that failed.
    std::optional<int64_t> freeBytes = 4'000'000'000;
    int cores = 4;

    // Starts from the system's environment and replaces the readings the tests rely on. The
    // callbacks that capture this look at the fields when called, so a change made after the
    // monitor was built still counts. The machine must therefore stay in place and outlive each
    // monitor built from it.
    StabilityMonitorController::Environment environment()
    {
        StabilityMonitorController::Environment env = StabilityMonitorController::Environment::system(&running);
        env.now = [this] { return now; };
        env.processUsage = [this](int32_t pid) -> std::optional<ProcessUsage> {
            // A pid without an entry is a process that could not be read. value() alone would
            // return a default reading, which looks like a process that uses nothing.
            if (!usage.contains(pid))
                return std::nullopt;
            return usage.value(pid);
        };
        env.freeMemoryBytes = [this] { return freeBytes; };
        env.physicalMemoryBytes = [] { return std::optional<int64_t>(16'000'000'000); };
        env.processorCount = [this] { return cores; };
        // Stored with a sample as the raw value 1, which the sampling test checks.
        env.thermalState = [] { return vellomar::platform::ThermalState::fair; };
        env.ownPid = kOwnPid;
        return env;
    }
};

// Holds the fakes that the monitors under test share. A monitor is a local of the test body, so it
// is gone before these members are, and the pointers it was given stay valid for its whole life.
class StabilityMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure inside resetHistory only leaves that function; the wrapper makes SetUp
        // stop as well, so no test goes on with an old history.
        ASSERT_NO_FATAL_FAILURE(resetHistory());
        // The login entry is a file of its own that clearing the history does not touch. Left over
        // from an earlier test, it would look as if this one had registered it.
        QFile::remove(LoginItem::defaultEntryPath());
        machine.applications = {{10, QStringLiteral("Editor"), QStringLiteral("org.example.Editor"), {1}}};
        // No CPU time yet and 1000 of memory; memory is what the RAM list is ordered by.
        machine.usage.insert(10, {0, 1000});
    }

    // Each call builds a new controller over the same fakes and the same history on disk, so a
    // test can end one monitor and begin another as a relaunch would. The fixture keeps ownership
    // of the fakes.
    std::unique_ptr<StabilityMonitorController> makeMonitor()
    {
        return std::make_unique<StabilityMonitorController>(machine.environment(),
                                                            StabilityMonitorController::Collaborators{&loginItem, &tray, &shell, &sleepWake});
    }

    // The kinds of the stored events, oldest first. Tests compare the whole list, so an event too
    // many fails them as surely as a missing one.
    QList<StabilitySampleKind> kinds() const
    {
        QList<StabilitySampleKind> result;
        for (const StabilityEvent &event : afterWrites(Store::readEvents))
            result.append(event.kind);
        return result;
    }

    FakeMachine machine;
    LoginItem loginItem{LoginItem::defaultEntryPath(), QStringLiteral("/usr/bin/vellomar")};
    FakeStatusItem tray;
    FakeShell shell;
    SleepWakeSource sleepWake;
};

using K = StabilitySampleKind;

} // namespace

TEST_F(StabilityMonitorTest, StartPauseResumeStopTransitions)
{
    auto monitor = makeMonitor();
    monitor->pause(); // while off: nothing
    EXPECT_TRUE(kinds().isEmpty());
    // No saved state at all, which is not the same as a state saved as off: the ignored pause
    // wrote nothing.
    EXPECT_FALSE(afterWrites(Store::loadPrefs));

    monitor->start();
    monitor->start(); // a second start writes nothing more
    EXPECT_TRUE(monitor->isMonitoring());
    EXPECT_EQ(kinds(), (QList<K>{K::start, K::sample}));
    EXPECT_EQ(afterWrites(Store::readEvents).first().note, QStringLiteral("Monitor started by user"));
    // The first value is whether the monitor is on, the second whether it is paused. The third is
    // true while the monitor is on here and goes false with the stop at the end.
    EXPECT_EQ(afterWrites(Store::loadPrefs), (StabilityPrefs{true, false, true}));
    EXPECT_TRUE(loginItem.isRegistered());
    EXPECT_EQ(monitor->loginItemMessage(), QStringLiteral("Will reopen at login while the monitor is on (the desktop's autostart programs)."));
    EXPECT_TRUE(monitor->isTimerRunning());
    EXPECT_TRUE(tray.installed);
    // A count rather than a flag, so a second start that put the tray item up again would show as
    // 2.
    EXPECT_EQ(tray.installs, 1);
    EXPECT_FALSE(tray.menu.paused);
    EXPECT_EQ(tray.menu.statusLine, QStringLiteral("Sampling · last 0 sec. ago"));
    // With a tray item up, closing the last window must not end the application. The stop below
    // takes this back.
    EXPECT_TRUE(shell.keepsRunning);

    monitor->resume(); // while sampling: nothing
    EXPECT_EQ(kinds().size(), 2);

    // The tray has one callback for both directions; the controller's state decides whether it
    // pauses or resumes.
    tray.menu.pauseOrResume(); // the tray's "Pause sampling"
    EXPECT_TRUE(monitor->isPaused());
    EXPECT_FALSE(monitor->isTimerRunning());
    EXPECT_EQ(afterWrites(Store::loadPrefs), (StabilityPrefs{true, true, true}));
    EXPECT_TRUE(tray.menu.paused);
    EXPECT_EQ(tray.menu.statusLine, QStringLiteral("Paused — no new samples"));
    EXPECT_EQ(kinds().size(), 2); // pausing writes no event

    // Two minutes pass while paused and leave nothing in the history. The one further sample comes
    // from the resume.
    machine.now = machine.now.addSecs(120);
    tray.menu.pauseOrResume(); // "Resume sampling": an immediate sample
    EXPECT_FALSE(monitor->isPaused());
    EXPECT_TRUE(monitor->isTimerRunning());
    EXPECT_EQ(afterWrites(Store::loadPrefs), (StabilityPrefs{true, false, true}));
    EXPECT_EQ(kinds(), (QList<K>{K::start, K::sample, K::sample}));

    monitor->stop(false);
    EXPECT_FALSE(monitor->isMonitoring());
    EXPECT_EQ(kinds().last(), K::stop);
    EXPECT_EQ(afterWrites(Store::readEvents).last().note, QStringLiteral("Monitor quit by user"));
    // A stop saves an explicit off state instead of removing the saved one, and clears the other
    // two values with it.
    EXPECT_EQ(afterWrites(Store::loadPrefs), (StabilityPrefs{false, false, false}));
    EXPECT_FALSE(loginItem.isRegistered());
    EXPECT_EQ(monitor->loginItemMessage(), QString());
    EXPECT_FALSE(tray.installed);
    EXPECT_FALSE(monitor->isTimerRunning());
    EXPECT_FALSE(shell.keepsRunning);
    EXPECT_EQ(monitor->statusLine(), QStringLiteral("Monitor off"));
    EXPECT_TRUE(monitor->lastSampleAt().has_value()); // kept after a stop
    EXPECT_EQ(shell.quits, 0);
}

// The tray's line is read when the menu opens, minutes after the sample it speaks of: its
// relative time is taken from the clock then, not when the sample was taken.
TEST_F(StabilityMonitorTest, TheTrayLineTellsTheTimeSinceTheLastSampleWhenTheMenuOpens)
{
    auto monitor = makeMonitor();
    monitor->start();
    ASSERT_TRUE(tray.menu.statusLineNow);
    EXPECT_EQ(tray.menu.statusLineNow(), QStringLiteral("Sampling · last 0 sec. ago"));
    // Attached after the first reading, so the signals it holds belong to the openings below.
    QSignalSpy changed(monitor.get(), &StabilityMonitorController::statusLineChanged);

    // Units are cut down, not rounded: 4 * 60 + 10 is 250 seconds, and 250 / 60 gives 4 minutes
    // with the last 10 seconds dropped.
    const struct {
        int secondsLater;
        const char *line;
    } openings[] = {
        {45, "Sampling · last 45 sec. ago"},
        {4 * 60 + 10, "Sampling · last 4 min. ago"},
        {3 * 3600, "Sampling · last 3 hr. ago"},
    };
    // Each offset counts from the sample and not from the previous opening, so the cases do not
    // add up.
    const QDateTime sampledAt = machine.now;
    for (const auto &opening : openings) {
        SCOPED_TRACE(opening.secondsLater);
        machine.now = sampledAt.addSecs(opening.secondsLater);
        EXPECT_EQ(tray.menu.statusLineNow(), QString::fromUtf8(opening.line));
        EXPECT_EQ(monitor->statusLine(), QString::fromUtf8(opening.line));
        ASSERT_FALSE(changed.isEmpty());
        // Takes the newest signal off the spy; it must carry the same line that the menu was just
        // given.
        EXPECT_EQ(changed.takeLast().first().toString(), QString::fromUtf8(opening.line));
    }

    monitor->pause();
    // Ten more minutes leave no trace in the line, since a paused monitor shows no relative time.
    machine.now = machine.now.addSecs(600);
    EXPECT_EQ(tray.menu.statusLineNow(), QStringLiteral("Paused — no new samples"));
}

TEST_F(StabilityMonitorTest, QuitMonitorQuitsOnlyWithoutAWindow)
{
    // The application quits only when the monitor is ended from the tray and no window is left.
    // With a window open, or with a plain stop(false), it stays.
    const struct {
        bool window;
        bool fromTray;
        int quits;
    } cases[] = {{true, true, 0}, {false, true, 1}, {false, false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "window " << c.window << " tray " << c.fromTray);
        // A new shell for each case, so quits counts from 0. The history is not cleared between
        // cases, which does no harm because only the shell and the on state are checked.
        shell = FakeShell{};
        shell.visibleWindow = c.window;
        auto monitor = makeMonitor();
        monitor->start();
        if (c.fromTray)
            tray.menu.quitMonitor();
        else
            monitor->stop(false); // the Stability pane and clear-all never quit
        EXPECT_FALSE(monitor->isMonitoring());
        EXPECT_EQ(shell.quits, c.quits);
    }
}

TEST_F(StabilityMonitorTest, OpenFromTheTrayShowsTheMainWindow)
{
    // With no window visible, the tray is the way back into the application.
    shell.visibleWindow = false;
    auto monitor = makeMonitor();
    monitor->start();
    tray.menu.openMain();
    EXPECT_EQ(shell.opened, 1);
}

TEST_F(StabilityMonitorTest, SleepAndWake)
{
    auto monitor = makeMonitor();
    Q_EMIT sleepWake.willSleep(); // while off: ignored
    EXPECT_TRUE(kinds().isEmpty());

    monitor->start();
    Q_EMIT sleepWake.willSleep();
    EXPECT_FALSE(monitor->isTimerRunning());
    machine.now = machine.now.addSecs(600);
    // 50 s of CPU over 600 s on 4 cores would come to about 2 %. The 0 expected below shows that
    // the counters from before the sleep were dropped.
    machine.usage[10].cpuNanoseconds = 50'000'000'000;
    Q_EMIT sleepWake.didWake();
    EXPECT_TRUE(monitor->isTimerRunning());
    EXPECT_EQ(kinds(), (QList<K>{K::start, K::sample, K::sleep, K::wake, K::sample}));
    // No CPU share across the sleep: the first sample after a wake has no baselines.
    EXPECT_EQ(afterWrites(Store::lastSampleEvent)->topCPU->first().cpuPercent, 0);

    // The timer has to stay off through the sleep and wake that follow: the wake must respect the
    // pause and not restart sampling.
    monitor->pause();
    Q_EMIT sleepWake.willSleep();
    Q_EMIT sleepWake.didWake();
    EXPECT_FALSE(monitor->isTimerRunning());
    // Five events were stored before the pause, so mid(5) holds just what the second sleep and
    // wake added.
    EXPECT_EQ(kinds().mid(5), (QList<K>{K::sleep, K::wake})); // a wake while paused takes no sample

    monitor->stop(false);
    // Counted after the stop, whose own event would otherwise make the totals differ.
    const qsizetype before = kinds().size();
    Q_EMIT sleepWake.willSleep(); // observers are gone after a stop
    EXPECT_EQ(kinds().size(), before);
}

// Three launches in turn over one fixture. Each block's monitor is gone before the next block
// begins, but the files and fakes carry over unless a block clears them.
TEST_F(StabilityMonitorTest, RestoreAtLaunch)
{
    {
        SCOPED_TRACE("paused: tray and observers only");
        // Written straight to the store, with no monitor alive: the state has to be in place
        // before restoreAtLaunch reads it.
        EXPECT_TRUE(Store::savePrefs({true, true, true}).ok());
        auto monitor = makeMonitor();
        monitor->restoreAtLaunch();
        EXPECT_TRUE(monitor->isMonitoring());
        EXPECT_TRUE(monitor->isPaused());
        EXPECT_TRUE(tray.installed);
        EXPECT_TRUE(tray.menu.paused);
        EXPECT_EQ(tray.menu.statusLine, QStringLiteral("Paused — no new samples"));
        EXPECT_TRUE(kinds().isEmpty());
        EXPECT_FALSE(monitor->isTimerRunning());
    }
    {
        SCOPED_TRACE("sampling: start event and a sample, no new login entry");
        // The fake is shared, so what the first block's monitor did to it is wiped before this
        // launch.
        tray = FakeStatusItem{};
        EXPECT_TRUE(Store::savePrefs({true, false, true}).ok());
        auto monitor = makeMonitor();
        monitor->restoreAtLaunch();
        // The paused launch above stored no events, so the list starts with this restore.
        EXPECT_EQ(kinds(), (QList<K>{K::start, K::sample}));
        EXPECT_EQ(afterWrites(Store::readEvents).first().note, QStringLiteral("Restored after launch"));
        // A start by the user registers the login entry; a restore leaves it as it was, here
        // absent, even though the saved state says on.
        EXPECT_FALSE(loginItem.isRegistered());
        EXPECT_EQ(monitor->loginItemMessage(), QString());
        EXPECT_TRUE(monitor->isTimerRunning());
    }
    {
        SCOPED_TRACE("missing or unreadable state: stays off");
        // Takes away the saved state and the events of the block before, which gives the missing
        // state this launch needs.
        ASSERT_NO_FATAL_FAILURE(resetHistory());
        auto monitor = makeMonitor();
        monitor->restoreAtLaunch();
        EXPECT_FALSE(monitor->isMonitoring());
        QFile prefs(Store::prefsPath());
        ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
        // Valid JSON that says on but lacks the rest of the saved state. The monitor stays off
        // rather than fill in the gaps.
        prefs.write(R"({"monitoringEnabled":true})");
        // Closing flushes QFile's buffer; before that the restore might read an empty file.
        prefs.close();
        monitor->restoreAtLaunch();
        EXPECT_FALSE(monitor->isMonitoring());
        EXPECT_TRUE(kinds().isEmpty());
    }
}

TEST_F(StabilityMonitorTest, StopCleansUpAStateSavedAsOnWhileOffInMemory)
{
    EXPECT_TRUE(Store::savePrefs({true, false, true}).ok());
    // Registered in the monitor's name, as an earlier start would have left it, so the stop has an
    // entry to take away.
    ASSERT_TRUE(loginItem.want(LoginItemOwner::stabilityMonitor).ok());
    auto monitor = makeMonitor(); // the launch restore was skipped (automated run)
    // The controller itself was never started. The stop goes by the saved state, which still says
    // on, so it writes the stop event and clears state and login entry.
    monitor->stop(false);
    EXPECT_EQ(kinds(), (QList<K>{K::stop}));
    EXPECT_EQ(afterWrites(Store::loadPrefs), (StabilityPrefs{false, false, false}));
    EXPECT_FALSE(loginItem.isRegistered());

    // Saved as off: only a leftover tray item goes, nothing is written.
    tray.installed = true;
    monitor->stop(false);
    EXPECT_EQ(kinds(), (QList<K>{K::stop}));
    EXPECT_FALSE(tray.installed);
}

TEST_F(StabilityMonitorTest, SamplesTopListsAndCpuShares)
{
    machine.applications.clear();
    // One application more than the fifteen a list keeps. Memory grows with the pid, so 16 leads
    // the RAM list and 1 is the one that drops out of it.
    for (int i = 1; i <= 16; ++i) {
        machine.applications.append({i, QStringLiteral("App %1").arg(i), std::nullopt, {}});
        machine.usage.insert(i, {0, int64_t(i) * 1000});
    }
    // This entry and the next three must stay out of the lists: the monitor's own pid, another
    // process with Vellomar's bundle ID, one without a name and one with pid 0.
    machine.applications.append({kOwnPid, QStringLiteral("Vellomar"), std::nullopt, {}});
    machine.applications.append({500, QStringLiteral("Vellomar copy"), QStringLiteral("app.vellomar.Vellomar"), {}});
    machine.applications.append({501, QString(), std::nullopt, {}});
    machine.applications.append({0, QStringLiteral("No pid"), std::nullopt, {}});
    machine.applications.append({502, QStringLiteral("Gone"), std::nullopt, {}}); // no readings

    auto monitor = makeMonitor();
    monitor->start();
    auto first = *afterWrites(Store::lastSampleEvent);
    ASSERT_EQ(first.topCPU->size(), 15);
    ASSERT_EQ(first.topRAM->size(), 15);
    for (const auto &snapshot : *first.topCPU) {
        EXPECT_EQ(snapshot.cpuPercent, 0) << "no baselines in the first sample";
        EXPECT_NE(snapshot.pid, kOwnPid);
        EXPECT_NE(snapshot.pid, 500);
        EXPECT_NE(snapshot.pid, 501);
        EXPECT_NE(snapshot.pid, 0);
    }
    EXPECT_EQ(first.topRAM->first().pid, 16);
    EXPECT_EQ(first.topCPU->first().pid, 1); // equal shares keep the listing order
    EXPECT_FALSE(first.topCPU->first().bundleID);
    EXPECT_EQ(first.freeBytes, 4'000'000'000);
    EXPECT_EQ(first.physicalBytes, 16'000'000'000);
    EXPECT_EQ(first.thermalRaw, 1);

    // 30 s of CPU over 60 s on 4 cores is 12.5 %.
    machine.now = machine.now.addSecs(60);
    machine.usage[3].cpuNanoseconds = 30'000'000'000;
    machine.freeBytes.reset();
    // Takes a sample at once, without waiting for the timer, over the 60 seconds since the one the
    // start took.
    monitor->sampleNow();
    auto second = *afterWrites(Store::lastSampleEvent);
    EXPECT_EQ(second.topCPU->first().pid, 3);
    EXPECT_DOUBLE_EQ(second.topCPU->first().cpuPercent, 12.5);
    EXPECT_EQ(second.freeBytes, 0); // a failed query reads 0, never left out

    // A resume right after a sample measures over at least half a second.
    monitor->pause();
    machine.now = machine.now.addMSecs(100);
    machine.usage[3].cpuNanoseconds += 100'000'000;
    monitor->resume();
    // The 0.1 s of CPU is divided by the floor of 0.5 s, which gives 5 %. Over the 0.1 s that
    // really passed it would have been 25 %.
    EXPECT_DOUBLE_EQ(afterWrites(Store::lastSampleEvent)->topCPU->first().cpuPercent, 0.1 / 0.5 * 100 / 4);

    // A counter that went backwards (a reused pid) gives 0, and the share never tops cores × 100.
    machine.now = machine.now.addSecs(1);
    machine.usage[3].cpuNanoseconds = 0;
    // 1000 s of CPU within one second would be 25,000 % by the same sum, so the cap of 4 × 100 is
    // what is stored.
    machine.usage[4].cpuNanoseconds = 1'000'000'000'000;
    monitor->sampleNow();
    const auto third = *afterWrites(Store::lastSampleEvent);
    EXPECT_EQ(third.topCPU->first().pid, 4);
    EXPECT_DOUBLE_EQ(third.topCPU->first().cpuPercent, 400);
}

// The boundary from the other side: a list that just fills the limit loses nothing.
TEST_F(StabilityMonitorTest, ExactlyFifteenApplicationsAreAllKept)
{
    machine.applications.clear();
    // None of these applications has a reading, yet all fifteen are expected: a failed reading
    // does not drop an application from the list.
    machine.usage.clear();
    for (int i = 1; i <= 15; ++i)
        machine.applications.append({i, QStringLiteral("App %1").arg(i), QStringLiteral("id%1").arg(i), {}});
    auto monitor = makeMonitor();
    monitor->start();
    EXPECT_EQ(afterWrites(Store::lastSampleEvent)->topRAM->size(), 15);
    EXPECT_EQ(afterWrites(Store::lastSampleEvent)->topRAM->first().bundleID, QStringLiteral("id1"));
}

TEST_F(StabilityMonitorTest, WithoutATrayTheLastWindowStillEndsTheApplication)
{
    tray.available = false;
    auto monitor = makeMonitor();
    monitor->start();
    EXPECT_TRUE(monitor->isMonitoring());
    EXPECT_FALSE(tray.installed);
    // Without a tray item nothing would be left on screen to reopen or quit the application by, so
    // it must be allowed to end with its last window.
    EXPECT_FALSE(shell.keepsRunning);
}

TEST_F(StabilityMonitorTest, LoginItemFailuresOnlySetTheMessage)
{
    const QString entry = LoginItem::defaultEntryPath();
    auto monitor = makeMonitor();
    {
        vellomar::platform::ScopedFaultHandler fault([entry](vellomar::platform::FileOperation op, const QString &path) {
            // The handler's result is the errno the operation fails with, or 0 to let it go ahead.
            // Matching the entry's path leaves the history's own writes alone.
            return path == entry && op == vellomar::platform::FileOperation::Write ? EROFS : 0;
        });
        monitor->start();
    }
    EXPECT_TRUE(monitor->isMonitoring());
    // Only the fixed words and the closing bracket are compared, since the reason in between comes
    // from the system.
    EXPECT_TRUE(monitor->loginItemMessage().startsWith(QStringLiteral(
        "The system blocked login relaunch — add Vellomar to the desktop's autostart programs, or start the monitor again "
        "after reboot. (")));
    EXPECT_TRUE(monitor->loginItemMessage().endsWith(QLatin1Char(')')));

    // The failed start left no entry, so one is registered now that the fault is lifted. Without
    // it the stop would have nothing to fail on.
    ASSERT_TRUE(loginItem.want(LoginItemOwner::stabilityMonitor).ok());
    {
        vellomar::platform::ScopedFaultHandler fault([entry](vellomar::platform::FileOperation op, const QString &path) {
            return path == entry && op == vellomar::platform::FileOperation::Remove ? EACCES : 0;
        });
        monitor->stop(false);
    }
    // A login entry that cannot be removed does not hold up the stop.
    EXPECT_FALSE(monitor->isMonitoring());
    EXPECT_TRUE(monitor->loginItemMessage().startsWith(QStringLiteral("Could not remove Login Item automatically: ")));
}

// Quitting the monitor used to remove the login entry even while "Reopen at login" wanted it.
TEST_F(StabilityMonitorTest, StopKeepsTheLoginEntryTheRulesStillWant)
{
    {
        SCOPED_TRACE("rules first, then the monitor comes and goes");
        // The entry has owners: each want adds one, and the file goes only when the last owner
        // lets go.
        ASSERT_TRUE(loginItem.want(LoginItemOwner::fileRules).ok());
        auto monitor = makeMonitor();
        monitor->start();
        monitor->stop(false);
        EXPECT_TRUE(loginItem.isRegistered());
        // Nothing failed, so there is no message, although the entry is still there after the
        // stop.
        EXPECT_EQ(monitor->loginItemMessage(), QString());
        ASSERT_TRUE(loginItem.release(LoginItemOwner::fileRules).ok());
        EXPECT_FALSE(loginItem.isRegistered());
    }
    {
        SCOPED_TRACE("monitor first, the rules let go while it runs, then the monitor stops");
        ASSERT_NO_FATAL_FAILURE(resetHistory());
        auto monitor = makeMonitor();
        monitor->start();
        ASSERT_TRUE(loginItem.want(LoginItemOwner::fileRules).ok());
        ASSERT_TRUE(loginItem.release(LoginItemOwner::fileRules).ok());
        EXPECT_TRUE(loginItem.isRegistered()); // the monitor still wants it
        monitor->stop(false);
        EXPECT_FALSE(loginItem.isRegistered());
    }
}

TEST(StabilityMonitorStatusLine, ShortRelativeTimes)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
    // Pairs on both sides of each change of unit: 59 and 60 seconds, then 3599 seconds, which is
    // 59 whole minutes, and 3600. The value -30 puts the sample half a minute in the future, as
    // after a clock set back, and reads as 0.
    const std::pair<qint64, const char *> cases[] = {{0, "0 sec. ago"},   {59, "59 sec. ago"}, {60, "1 min. ago"},
                                                     {3599, "59 min. ago"}, {3600, "1 hr. ago"}, {86400, "1 day ago"},
                                                     {2 * 86400, "2 days ago"}, {-30, "0 sec. ago"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(shortRelativeTime(now.addSecs(-seconds), now), QString::fromUtf8(text));
}

TEST_F(StabilityMonitorTest, AStateThatCannotBeSavedIsReportedWithItsReason)
{
    auto monitor = makeMonitor();
    QSignalSpy failed(monitor.get(), &StabilityMonitorController::saveFailed);
    {
        // A full disk where the saved state goes.
        vellomar::platform::ScopedFaultHandler full([](vellomar::platform::FileOperation, const QString &path) {
            // Matches any operation on a path that contains this name, so the save fails whichever
            // step reaches it first.
            return path.contains(QStringLiteral("prefs.json")) ? ENOSPC : 0;
        });
        monitor->start();
        // The save runs on the writer's pool, so the fault must stay until the failure has been
        // reported. The wait also runs the event loop that delivers the signal.
        ASSERT_TRUE(failed.wait(10000));
    }
    EXPECT_TRUE(failed.first().first().toString().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << failed.first().first().toString().toStdString();

    // Saved fine: nothing to report.
    monitor->pause();
    EXPECT_EQ(afterWrites(Store::loadPrefs), (StabilityPrefs{false, true, false}));
    QCoreApplication::processEvents(); // would deliver a failure of the pause's save
    EXPECT_EQ(failed.size(), 1);
}

// A full disk where the history goes: every sample fails to be kept. The user hears why once,
// not at every sample, and again after a sample was kept in between.
TEST_F(StabilityMonitorTest, AHistoryThatCannotKeepSamplesIsReportedOnceWithItsReason)
{
    auto monitor = makeMonitor();
    QSignalSpy failed(monitor.get(), &StabilityMonitorController::saveFailed);
    // Returns the handler as an object, so the disk is full for as long as the caller holds it and
    // has room again at the end of the block.
    const auto fillTheDisk = [] {
        return std::make_unique<vellomar::platform::ScopedFaultHandler>(
            [](vellomar::platform::FileOperation, const QString &path) {
                return path.contains(QStringLiteral("samples.jsonl")) ? ENOSPC : 0;
            });
    };
    // The order matters: the writer must finish first, because only then have its outcomes been
    // posted for processEvents to deliver.
    const auto settle = [] {
        StabilityHistoryWriter::waitForIdle();
        QCoreApplication::processEvents(); // delivers the appends' outcomes
    };
    {
        const auto full = fillTheDisk();
        monitor->start(); // a note and a sample
        monitor->sampleNow();
        // Settled while the disk is still full. The appends run later on the worker and would
        // succeed if the fault were lifted first.
        settle();
    }
    // Three appends failed, two from the start and one from sampleNow, and they made a single
    // report.
    ASSERT_EQ(failed.size(), 1);
    const QString message = failed.first().first().toString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("The stability history could not be saved: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << message.toStdString();

    // A sample that is kept ends the run of failures, so the next failure is reported again.
    monitor->sampleNow(); // kept
    settle();
    EXPECT_EQ(failed.size(), 1);
    {
        const auto full = fillTheDisk();
        monitor->sampleNow();
        settle();
    }
    EXPECT_EQ(failed.size(), 2);
}
