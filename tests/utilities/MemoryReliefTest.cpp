/*
 * Runs the memory listing, the scan and the quit against a made-up desktop, so no real process is
 * measured or asked to close. Each test fills a Desktop, takes its MemorySources and hands them to
 * memorySnapshot, scanMemory, quitApps or quitAndWait. The sources read the Desktop live, so a
 * test can scan, then alter the desktop, then quit, and the code under test meets the altered
 * state. The fake application list records the requests it gets, and a ProgressLog collects the
 * progress values that are compared whole.
 */
#include "utilities/MemoryRelief.h"

#include "UtilityTestTree.h"
#include "support/FakeRunningApplications.h"

#include <QHash>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace vellomar::utilities;
using namespace vellomar::utilities::fixtures;
using vellomar::platform::RunningApplication;
using vellomar::platform::ThermalState;
using vellomar::testing::FakeRunningApplications;
using namespace std::chrono_literals;

namespace {

constexpr int32_t kOwnPid = 4242;

// A desktop posed by hand: its applications, their memory and the machine's heat.
struct Desktop {
    // Shared with the sources handed out, so a change made after sources() is still seen by the
    // code under test.
    std::shared_ptr<FakeRunningApplications> running = std::make_shared<FakeRunningApplications>();
    QHash<int32_t, int64_t> memory;
    ThermalState thermal = ThermalState::nominal;
    int sleeps = 0;

    // Start time is derived from the pid, as pid * 7: pid 13 starts at 91. Tests that write a
    // MemoryAppEntry by hand must use the same figure to mean the same process.
    void add(int32_t pid, const QString &name, int64_t bytes, std::optional<QString> desktopId = std::nullopt,
             const QString &title = {})
    {
        running->applications.append({pid, name, desktopId, {uint32_t(pid * 10)}, uint64_t(pid) * 7, title});
        memory.insert(pid, bytes);
    }

    // The callbacks capture this, so the Desktop must outlive the returned sources and must not be
    // moved while they are in use. A pid without a memory entry reads as 0 bytes.
    MemorySources sources()
    {
        MemorySources sources;
        sources.applications = running;
        sources.residentBytes = [this](int32_t pid) { return memory.value(pid, 0); };
        sources.thermalState = [this] { return thermal; };
        sources.ownPid = kOwnPid;
        // Sleeps for real besides counting, because the time-out test measures elapsed time on a
        // real clock.
        sources.sleep = [this](std::chrono::milliseconds duration) {
            ++sleeps;
            QThread::msleep(static_cast<unsigned long>(duration.count()));
            return true;
        };
        return sources;
    }
};

// Keeps the order of the rows, so comparing the result checks sorting as well as membership.
QList<int32_t> ids(const QList<MemoryAppEntry> &apps)
{
    QList<int32_t> result;
    for (const MemoryAppEntry &app : apps)
        result.append(app.id);
    return result;
}

// Works on its own copy, so one scanned report can be used unselected first and selected later.
// Rows whose pid is not given are deselected, not left as they were.
UtilityReport selecting(UtilityReport report, const QList<int32_t> &pids)
{
    for (MemoryAppEntry &app : report.memoryApps)
        app.isSelected = pids.contains(app.id);
    return report;
}

} // namespace

TEST(MemoryRelief, ListsOtherNamedApplicationsLargestFirstWithStableTies)
{
    Desktop desktop;
    // Ties with Player, added later, at 300 bytes: the expected order 10, 14 shows that equal
    // sizes keep the order of the source list.
    desktop.add(10, QStringLiteral("Editor"), 300);
    // The rows that must be left out all hold 9000 bytes, far more than Browser's 800, so one that
    // slipped through would head the list.
    desktop.add(kOwnPid, QStringLiteral("Vellomar (by pid)"), 9000);
    desktop.add(11, QStringLiteral("Vellomar (by id)"), 9000, kOwnBundleIdentifier);
    desktop.add(16, QStringLiteral("Vellomar (a second one, by desktop id)"), 9000, QStringLiteral("vellomar"));
    desktop.add(12, QString(), 9000); // no name
    desktop.add(13, QStringLiteral("Browser"), 800, QStringLiteral("org.example.Browser"));
    desktop.add(14, QStringLiteral("Player"), 300);
    // A size of 0 does not drop the row; it sorts last.
    desktop.add(15, QStringLiteral("Unreadable"), 0);
    const MemorySnapshot snapshot = memorySnapshot(desktop.sources());
    EXPECT_EQ(ids(snapshot.apps), (QList<int32_t>{13, 10, 14, 15}));
    EXPECT_EQ(snapshot.apps.first(),
              (MemoryAppEntry{13, QStringLiteral("Browser"), QStringLiteral("org.example.Browser"), 800, false, 13 * 7}));
}

// Two xterms must not read as two identical rows: the window's title tells them apart when it
// is theirs alone, else the pid does. A name no other row has stays as it is.
TEST(MemoryRelief, RowsThatShareANameCarryTheirTitleElseTheirPid)
{
    Desktop desktop;
    // Sizes fall from 500 to 70 in the order of adding, so the expected names stand in that same
    // order.
    desktop.add(21, QStringLiteral("XTerm"), 500, std::nullopt, QStringLiteral("notes"));
    desktop.add(22, QStringLiteral("XTerm"), 400, std::nullopt, QStringLiteral("build"));
    // Two windows are titled "bash", so that title tells nothing apart and both rows take their
    // pid. The next XTerm has no title and ends up the same way.
    desktop.add(23, QStringLiteral("XTerm"), 300, std::nullopt, QStringLiteral("bash"));
    desktop.add(24, QStringLiteral("XTerm"), 200, std::nullopt, QStringLiteral("bash"));
    desktop.add(25, QStringLiteral("XTerm"), 100);
    desktop.add(31, QStringLiteral("xev"), 90, std::nullopt, QStringLiteral("Event Tester"));
    desktop.add(41, QStringLiteral("Viewer"), 80, std::nullopt, QStringLiteral("Viewer"));
    desktop.add(42, QStringLiteral("Viewer"), 70, std::nullopt, QStringLiteral("photo.jpg"));
    QStringList names;
    for (const MemoryAppEntry &app : memorySnapshot(desktop.sources()).apps)
        names.append(app.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("XTerm \u2014 notes"), QStringLiteral("XTerm \u2014 build"),
                                  QStringLiteral("XTerm (23)"), QStringLiteral("XTerm (24)"), QStringLiteral("XTerm (25)"),
                                  QStringLiteral("xev"), QStringLiteral("Viewer (41)"),
                                  QStringLiteral("Viewer \u2014 photo.jpg")}));
}

TEST(MemoryRelief, KeepsTheFortyLargest)
{
    Desktop desktop;
    // Pids 100 to 144 make 45 rows. Pid 144, with 1 byte, sorts last, and the 44 ties keep their
    // order, so cutting at 40 leaves 100 to 139.
    for (int pid = 100; pid < 145; ++pid)
        desktop.add(pid, QStringLiteral("App %1").arg(pid), pid == 144 ? 1 : 1000); // 44 ties, one small
    const MemorySnapshot snapshot = memorySnapshot(desktop.sources());
    ASSERT_EQ(snapshot.apps.size(), 40);
    EXPECT_EQ(snapshot.apps.first().id, 100);
    EXPECT_EQ(snapshot.apps.last().id, 139);
}

TEST(MemoryRelief, ScanReportsTheTotalAndTheThermalText)
{
    // The last row casts 9 to the enum to reach the text for a value outside the four named
    // states.
    const QList<std::pair<ThermalState, const char *>> states{{ThermalState::nominal, "Cool"},
                                                               {ThermalState::fair, "Warm"},
                                                               {ThermalState::serious, "Hot"},
                                                               {ThermalState::critical, "Critical"},
                                                               {ThermalState(9), "Unknown"}};
    for (const auto &[state, text] : states) {
        Desktop desktop;
        desktop.add(10, QStringLiteral("Editor"), 300);
        desktop.add(11, QStringLiteral("Browser"), 700);
        desktop.thermal = state;
        ProgressLog log;
        const UtilityReport report = scanMemory(desktop.sources(), log.sink());
        // One value before reading, with no bytes yet, and one at the end with the total, 300 +
        // 700 = 1000.
        ASSERT_EQ(log.values.size(), 2);
        EXPECT_EQ(log.values.first(), (UtilityProgress{UtilityPhase::scanning, 0.3, 0, 0, {}, QStringLiteral("Reading memory\u2026")}));
        EXPECT_EQ(log.values.last(), (UtilityProgress{UtilityPhase::ready, 1.0, 1000, 0, {},
                                                      QStringLiteral("Thermal state: ") + QLatin1String(text)}));
        EXPECT_EQ(report.kind, UtilityKind::memoryRelief);
        EXPECT_EQ(report.bytesFound, 1000);
        EXPECT_EQ(report.itemCount, 2);
        EXPECT_TRUE(report.note.startsWith(QStringLiteral("Select apps to quit.")));
    }
}

TEST(MemoryRelief, OneClosingAndOneRefusingGiveOneOfTwo)
{
    Desktop desktop;
    desktop.add(10, QStringLiteral("Closes"), 300);
    desktop.add(11, QStringLiteral("Unsaved work"), 700);
    desktop.add(12, QStringLiteral("Untouched"), 50);
    // Only pid 10 goes away when asked; pid 11 stays, which forces the quit to wait its full time.
    desktop.running->closeOnRequest = {10};
    const MemorySources sources = desktop.sources();
    const UtilityReport scanned = scanMemory(sources, [](const UtilityProgress &) {});
    ProgressLog log;
    QElapsedTimer waited;
    waited.start();
    const UtilityReport after = quitApps(selecting(scanned, {10, 11}), sources, log.sink());
    const qint64 waitedMs = waited.elapsed();
    // The list is sorted by size, so 11 with 700 bytes is asked before 10 with 300, though it was
    // added later.
    EXPECT_EQ(desktop.running->quitRequests, (QList<int32_t>{11, 10})); // in list order
    ASSERT_EQ(log.values.size(), 2);
    EXPECT_EQ(log.values.first(), (UtilityProgress{UtilityPhase::cleaning, 0.2, 1050, 0, {}, QStringLiteral("Asking apps to quit\u2026")}));
    EXPECT_EQ(log.values.last(), (UtilityProgress{UtilityPhase::finished, 1.0, 1050, 300, {},
                                                  QStringLiteral("Quit 1 of 2 \u2014 1 still open")}));
    EXPECT_EQ(after.note, QStringLiteral("Asked 2 app(s) to quit; 1 closed. 1 still running \u2014 an app with unsaved "
                                         "changes stays open until you answer its save prompt. Only closed apps are counted."));
    EXPECT_EQ(after.bytesFreed, 300);
    // Still the total of the scan, 300 + 700 + 50, although the rows left add up to 750.
    EXPECT_EQ(after.bytesFound, 1050);
    EXPECT_EQ(ids(after.memoryApps), (QList<int32_t>{11, 12}));
    // The application that stayed open comes back deselected, so a second quit would not ask it
    // again unless it is chosen anew.
    EXPECT_FALSE(after.memoryApps.first().isSelected);
    EXPECT_EQ(after.itemCount, 2);
    // The refusing one was polled until the time-out, 2.5 s, in sleeps of 100 ms. A loaded
    // machine may lengthen a sleep (fewer of them) but never shorten the wait.
    EXPECT_GE(waitedMs, 2500);
    EXPECT_GE(desktop.sleeps, 1);
    // 25 sleeps of 100 ms fill the 2500 ms, and one more is allowed for the last pass.
    EXPECT_LE(desktop.sleeps, 26);
}

TEST(MemoryRelief, AllClosingAndNothingSelectedHaveTheirTexts)
{
    Desktop desktop;
    desktop.add(10, QStringLiteral("A"), 300);
    desktop.add(11, QStringLiteral("B"), 200);
    desktop.running->closeOnRequest = {10, 11};
    const MemorySources sources = desktop.sources();
    const UtilityReport scanned = scanMemory(sources, [](const UtilityProgress &) {});

    ProgressLog none;
    // A scan leaves its rows unselected, so passing the report on as it is means quitting nothing.
    const UtilityReport untouched = quitApps(scanned, sources, none.sink());
    EXPECT_EQ(untouched.note, QStringLiteral("Quit 0 app(s) \u2014 nothing was selected, or the apps were already gone."));
    EXPECT_EQ(none.values.last().message, QStringLiteral("Quit 0 app(s)"));
    EXPECT_TRUE(desktop.running->quitRequests.isEmpty());

    ProgressLog all;
    const UtilityReport after = quitApps(selecting(scanned, {10, 11}), sources, all.sink());
    EXPECT_EQ(all.values.last().message, QStringLiteral("Quit 2 app(s)"));
    EXPECT_EQ(all.values.last().bytesFreed, 500);
    EXPECT_EQ(after.note, QStringLiteral("Quit 2 app(s). Freed figures are approximate resident footprints, not a promise "
                                         "about free RAM."));
    EXPECT_TRUE(after.memoryApps.isEmpty());
    EXPECT_EQ(desktop.sleeps, 0); // the first pass comes straight after the requests
}

TEST(MemoryRelief, VanishedAndReusedPidsAndItselfAreHandledSafely)
{
    Desktop desktop;
    desktop.add(10, QStringLiteral("Gone before asked"), 300);
    desktop.add(11, QStringLiteral("Reused"), 400);
    desktop.add(kOwnPid, QStringLiteral("Itself"), 900);
    desktop.add(12, QStringLiteral("Pid taken by another process since the scan"), 500);
    // Built by hand, because memorySnapshot would leave out the own pid and the quit itself could
    // not be shown to skip it. It must be filled before the changes below, so that it holds the
    // old start times.
    QList<MemoryAppEntry> listed;
    for (const RunningApplication &app : std::as_const(desktop.running->applications))
        listed.append({app.pid, app.name, app.desktopId, desktop.memory.value(app.pid), true, app.startTime});
    // Index 3 is pid 12, the fourth one added, as long as pid 10 is still in the list. Its start
    // time goes from 84 to 85, so the listed row no longer matches and no request may reach it.
    desktop.running->applications[3].startTime += 1;
    // After the request, pid 11 belongs to a new process: the asked one is gone.
    desktop.running->afterRequest = [&desktop](int32_t pid) {
        for (RunningApplication &app : desktop.running->applications) {
            if (app.pid == pid && pid == 11)
                app.startTime += 1;
        }
    };
    const MemorySources sources = desktop.sources();
    desktop.running->remove(10);
    const QuitOutcome outcome = quitAndWait(listed, 2500ms, sources);
    // Of the 2100 bytes listed, just the 400 of pid 11 count: one asked, one closed.
    EXPECT_EQ(outcome, (QuitOutcome{1, 1, 400}));
    EXPECT_EQ(desktop.running->quitRequests, (QList<int32_t>{11}));
}

TEST(MemoryRelief, ARequestThatCannotBeSentIsNotCounted)
{
    Desktop desktop;
    desktop.add(10, QStringLiteral("No windows left"), 300);
    desktop.running->refuseRequest = {10};
    // The start time 70 is 10 * 7, what add() gave the fake, so the row matches the running
    // process and the empty outcome comes from the refused request, not from a mismatch.
    const QuitOutcome outcome = quitAndWait({MemoryAppEntry{10, QStringLiteral("No windows left"), {}, 300, true, 70}},
                                            2500ms, desktop.sources());
    EXPECT_EQ(outcome, QuitOutcome{});
}
