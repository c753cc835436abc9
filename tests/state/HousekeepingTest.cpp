/*
 * Runs housekeeping passes against made-up memory, heat, clock and folders, and checks what they
 * release or delete. Most of the controller tests call start() to hand over the scanning and
 * quarantine services, stop() to end the timed passes, and then tick() for a single pass whose
 * future they wait on. Tests about files on disk use tick(true), those about memory alone
 * tick(false). The pruning of temporary folders is also called directly, with links and old
 * entries laid out to show where it must stop.
 */
#include "AppStateTestSupport.h"

#include "state/HousekeepingController.h"
#include "state/SupportFiles.h"
#include "stability/StabilityHistoryStore.h"
#include "platform/AppPaths.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace vellomar::testing {
namespace {

using app::HousekeepingController;
using app::HousekeepingRoots;
using platform::ThermalState;

// Unsigned like the memory reading; file sizes are signed in Qt, hence the casts at the resize()
// calls.
constexpr uint64_t kMiB = 1024 * 1024;

// Sets the modification time of an entry itself (a link, not its target).
void setAge(const QString &path, const QDateTime &now, double hours)
{
    const qint64 seconds = now.toSecsSinceEpoch() - static_cast<qint64>(hours * 3600);
    // Access time first, then modification time, both set to the same second.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Its controllers read the clock and the folders through this fixture, so they must not outlive
// it; the tests keep them in local variables, which go before TearDown() frees the state.
class HousekeepingTest : public AppStateFixture {
protected:
    void SetUp() override
    {
        AppStateFixture::SetUp();
        roots.supportRoot = m_root.path() + QStringLiteral("/support");
        roots.temporaryDirectory = platform::privateTempDirectory();
        roots.skipFolderNames = {QStringLiteral("Quarantine")};
        QDir().mkpath(roots.supportRoot);
    }

    // The two readings are fixed copies, while now and roots are looked up at each call. The
    // delays of one millisecond let the cadence test see eleven passes quickly.
    std::unique_ptr<HousekeepingController> makeController(uint64_t resident, ThermalState thermal = ThermalState::nominal)
    {
        HousekeepingController::Environment environment;
        environment.readings.residentMemory = [resident] { return resident; };
        environment.readings.thermalState = [thermal] { return thermal; };
        environment.now = [this] { return now; };
        environment.roots = [this] { return roots; };
        environment.firstDelay = std::chrono::milliseconds(1);
        environment.interval = std::chrono::milliseconds(1);
        return std::make_unique<HousekeepingController>(environment);
    }

    // A state with a library and one exact group from a real scan.
    app::AppState &scannedState()
    {
        auto &appState = makeState();
        writeFile(userFolder + QStringLiteral("/a.mp3"), "aa");
        writeFile(userFolder + QStringLiteral("/a copy.mp3"), "aa");
        // Clean-up is on at a first start; left on, it could take the duplicate away before the
        // group is checked.
        appState.setAutoCleanExact(false);
        EXPECT_TRUE(waitFor(appState.startScan({userFolder})));
        EXPECT_EQ(appState.exactGroups().size(), 1);
        return appState;
    }

    HousekeepingRoots roots;
    // Taken once per test, so the ages given to files and the controller's clock share one
    // reference point.
    QDateTime now = QDateTime::currentDateTimeUtc();
};

// Relief comes in two steps. From 640 MiB the library goes (639 keeps it), and at 1280 MiB the
// groups go as well. Heat lowers the first step: 500 MiB is enough when serious or critical but
// not when fair, and 399 MiB is kept even when critical.
TEST_F(HousekeepingTest, MemoryThresholds)
{
    const struct {
        const char *name;
        uint64_t resident;
        ThermalState thermal;
        bool libraryDropped;
        bool groupsDropped;
    } cases[] = {
        {"below everything", 639 * kMiB, ThermalState::nominal, false, false},
        {"exactly 640 MiB", 640 * kMiB, ThermalState::nominal, true, false},
        {"500 MiB, fair", 500 * kMiB, ThermalState::fair, false, false},
        {"500 MiB, serious", 500 * kMiB, ThermalState::serious, true, false},
        {"500 MiB, critical", 500 * kMiB, ThermalState::critical, true, false},
        {"399 MiB, critical", 399 * kMiB, ThermalState::critical, false, false},
        {"1280 MiB", 1280 * kMiB, ThermalState::nominal, true, true},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        state.reset();
        auto &appState = scannedState();
        // Away from the screens of scan results, which keep their list (below).
        appState.setSelectedSection(app::AppSection::quarantine);
        auto controller = makeController(testCase.resident, testCase.thermal);
        controller->start(appState.scanning(), appState.quarantineService());
        // Stopped before the event loop can run a timed pass, so the tick below is the one being
        // measured.
        controller->stop();
        ASSERT_TRUE(waitFor(controller->tick(false)));
        EXPECT_EQ(appState.library().isEmpty(), testCase.libraryDropped);
        EXPECT_EQ(appState.exactGroups().isEmpty(), testCase.groupsDropped);
    }
}

// The list of the last scan is what the Library, Exact and Review screens show: released under
// a person's eyes, their screen falls back to offering the scan they have just made. The
// heavier relief still releases everything.
TEST_F(HousekeepingTest, LightReliefKeepsTheScanListWhileAScreenShowsIt)
{
    for (const app::AppSection section : app::kAllSections) {
        SCOPED_TRACE(app::rawValue(section).toStdString());
        const bool shown = section == app::AppSection::library || section == app::AppSection::exact
            || section == app::AppSection::review;
        for (const uint64_t resident : {640 * kMiB, 1280 * kMiB}) {
            SCOPED_TRACE(resident / kMiB);
            state.reset();
            auto &appState = scannedState();
            appState.setSelectedSection(section);
            auto controller = makeController(resident);
            controller->start(appState.scanning(), appState.quarantineService());
            controller->stop();
            ASSERT_TRUE(waitFor(controller->tick(false)));
            // With the Library open, 640 MiB keeps the list and 1280 MiB drops it; with the
            // Quarantine open, both drop it.
            EXPECT_EQ(appState.library().isEmpty(), !shown || resident >= 1280 * kMiB);
        }
    }
}

TEST_F(HousekeepingTest, BusyPassDropsNothingAndLeavesTheIndexAlone)
{
    auto &appState = scannedState();
    const core::MediaItem item = makeItem(QStringLiteral("q.mp3"), "q");
    ASSERT_TRUE(waitFor(appState.quarantineItem(item, QStringLiteral("Exact duplicate"), std::nullopt)));
    // The restore waits on this gate, so the bulk operation stays unfinished for the whole pass.
    Deferred<platform::Status> gate;
    const QFuture<void> bulk = appState.runQuarantineBulk(core::QuarantineBulkProgress::Kind::restoring,
                                                          {appState.quarantine().first().id},
                                                          [&](const core::QuarantineRecord &) { return gate.future(); });
    // The pass must start after the bulk operation is reported as running, or it would find the
    // state idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return appState.quarantineBulk().kind != core::QuarantineBulkProgress::Kind::idle; }, 30000));

    const QString stale = roots.temporaryDirectory + QStringLiteral("/vellomar-busy");
    writeFile(stale, "old");
    setAge(stale, now, 13);
    writeFile(app::SupportFiles::diskAnalysisSnapshotPath(), "{}");
    stability::StabilityEvent old, recent;
    // One event is eight days old and one a minute old; the pass should drop the first and keep
    // the second.
    old.ts = now.addDays(-8);
    recent.ts = now.addSecs(-60);
    ASSERT_TRUE(stability::StabilityHistoryStore::appendEvent(old).ok());
    ASSERT_TRUE(stability::StabilityHistoryStore::appendEvent(recent).ok());
    {
        QFile big(roots.supportRoot + QStringLiteral("/big.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Sets the length without writing the data. This makes the support folder large enough for
        // the disk analysis snapshot to be given up.
        ASSERT_TRUE(big.resize(250 * static_cast<qint64>(kMiB)));
    }
    QSignalSpy counts(&appState, &app::AppState::indexEntryCountChanged);
    // Above the 1280 MiB at which an idle pass drops both library and groups, so a library that
    // survives is owed to the running operation.
    auto controller = makeController(1536 * kMiB);
    controller->start(appState.scanning(), appState.quarantineService());
    controller->stop();
    QSignalSpy passes(controller.get(), &HousekeepingController::passFinished);
    ASSERT_TRUE(waitFor(controller->tick(true)));

    EXPECT_FALSE(appState.library().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_EQ(stability::StabilityHistoryStore::readEvents(), QList<stability::StabilityEvent>{recent});
    EXPECT_FALSE(QFileInfo::exists(app::SupportFiles::diskAnalysisSnapshotPath()));
    EXPECT_EQ(counts.count(), 0);
    ASSERT_EQ(passes.count(), 1);
    // The fourth argument tells whether the disk part ran: being busy holds back the memory relief
    // and the index, not the cleaning of files.
    EXPECT_TRUE(passes.first().at(3).toBool());
    // The gate is a local that the restore still uses, so it is finished and the operation waited
    // for before the test returns.
    gate.finish(platform::Status());
    ASSERT_TRUE(waitFor(bulk));
}

TEST_F(HousekeepingTest, QuarantineFolderNeverCountsTowardsTheSnapshotRule)
{
    auto &appState = makeState();
    writeFile(app::SupportFiles::diskAnalysisSnapshotPath(), "{}");
    {
        QDir().mkpath(roots.supportRoot + QStringLiteral("/Quarantine"));
        QFile big(roots.supportRoot + QStringLiteral("/Quarantine/big.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(900 * static_cast<qint64>(kMiB)));
    }
    auto controller = makeController(0);
    controller->start(appState.scanning(), appState.quarantineService());
    controller->stop();
    ASSERT_TRUE(waitFor(controller->tick(true)));
    EXPECT_TRUE(QFileInfo::exists(app::SupportFiles::diskAnalysisSnapshotPath()));
    // Nothing but the skipped folder lies under this root, so the 900 MiB must add up to zero.
    EXPECT_EQ(app::Housekeeping::usedBytes(roots.supportRoot, roots.skipFolderNames), 0);
}

TEST_F(HousekeepingTest, TemporaryCleanupStaysInsideThePrivateFolderAndNeverFollowsLinks)
{
    const QString temp = platform::privateTempDirectory();
    const QString outside = m_root.path() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/precious.txt"), "keep me");
    const struct {
        QString name;
        double hours;
        bool removed;
    } entries[] = {
        {QStringLiteral("vellomar-ui-seed-1"), 13, true},
        {QStringLiteral("vellomar-ui-seed-2"), 11, false},
        {QStringLiteral("Vellomar-compress-3"), 13, true},
        {QStringLiteral("other-4"), 40, false},
    };
    for (const auto &entry : entries) {
        writeFile(temp + QLatin1Char('/') + entry.name + QStringLiteral("/file"), "x");
        // Set after the file is written, because adding an entry to a folder renews that folder's
        // modification time.
        setAge(temp + QLatin1Char('/') + entry.name, now, entry.hours);
    }
    // Old links into the user's data: the links go, what they point at stays.
    ASSERT_TRUE(QFile::link(outside, temp + QStringLiteral("/vellomar-link")));
    setAge(temp + QStringLiteral("/vellomar-link"), now, 20);
    ASSERT_TRUE(QFile::link(outside, temp + QStringLiteral("/vellomar-ui-seed-1/inner-link")));
    // Making the inner link renewed the folder's time, so its age is set again.
    setAge(temp + QStringLiteral("/vellomar-ui-seed-1"), now, 13);

    // The limit of 43200 seconds is twelve hours: 13 hours (46800) goes and 11 hours (39600)
    // stays. The prefix matches in either case, and "other-4" stays despite its 40 hours. The
    // three removed are seed-1, compress-3 and the link.
    const auto result = app::Housekeeping::pruneTemporaryFolders(temp, now, 43200);
    EXPECT_EQ(result.removed, 3);
    for (const auto &entry : entries) {
        SCOPED_TRACE(entry.name.toStdString());
        EXPECT_EQ(QFileInfo::exists(temp + QLatin1Char('/') + entry.name), !entry.removed);
    }
    EXPECT_FALSE(QFileInfo(temp + QStringLiteral("/vellomar-link")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));

    // Any other folder is left alone, however old its entries.
    writeFile(outside + QStringLiteral("/vellomar-old"), "x");
    setAge(outside + QStringLiteral("/vellomar-old"), now, 100);
    EXPECT_EQ(app::Housekeeping::pruneTemporaryFolders(outside, now, 43200).removed, 0);
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/vellomar-old")));
}

// Our cache folder replaced by a link to a user folder: the prune must not reach through it.
TEST_F(HousekeepingTest, TemporaryCleanupNeverReachesAUserFolderThroughALinkedCacheFolder)
{
    const QString cache = platform::cacheDirectory() + QStringLiteral("/Vellomar");
    // A link cannot be made where something already exists, so the real folder goes first.
    QDir(cache).removeRecursively();
    const QString user = m_root.path() + QStringLiteral("/user-folder");
    const QDateTime now = QDateTime::currentDateTime();
    writeFile(user + QStringLiteral("/tmp/vellomar-notes/draft.txt"), "mine");
    // Old enough and rightly named for pruning, so only the check on the location can keep the
    // draft.
    setAge(user + QStringLiteral("/tmp/vellomar-notes"), now, 100);
    ASSERT_TRUE(QFile::link(user, cache));

    const QString temp = platform::privateTempDirectory();
    EXPECT_FALSE(temp.startsWith(cache));
    (void)app::Housekeeping::pruneTemporaryFolders(temp, now, 43200);
    (void)app::Housekeeping::pruneTemporaryFolders(cache + QStringLiteral("/tmp"), now, 43200);
    EXPECT_TRUE(QFileInfo::exists(user + QStringLiteral("/tmp/vellomar-notes/draft.txt")));
    EXPECT_FALSE(app::HousekeepingRoots::current().cachesRoot.has_value());
    // Removes the link itself, not the user folder behind it, so that later tests can have a real
    // cache folder again.
    QFile::remove(cache);
}

TEST_F(HousekeepingTest, CadenceMakesTheFirstAndEveryTenthPassDeep)
{
    auto &appState = makeState();
    auto controller = makeController(0);
    QList<std::pair<bool, bool>> passes; // deep, disk pass
    // Connected before start(), so the first pass is recorded too.
    QObject::connect(controller.get(), &HousekeepingController::passFinished,
                     [&](int, bool deep, bool, bool disk) { passes.append({deep, disk}); });
    controller->start(appState.scanning(), appState.quarantineService());
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes.size() >= 11; }, 30000));
    controller->stop();
    // More than eleven passes may have been recorded by now; the first eleven are enough to see
    // the first and the tenth go deep, and the eleventh not.
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i + 1);
        const bool deep = i == 0 || i == 9;
        EXPECT_EQ(passes.at(i).first, deep);
        EXPECT_EQ(passes.at(i).second, deep);
    }
}

TEST_F(HousekeepingTest, NoPassRunsInAutomatedRuns)
{
    auto &appState = makeState();
    // Set after the state has started, so the argument matters to the controller alone. At 2000
    // MiB a pass would have plenty to release.
    platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"), QStringLiteral("--uitesting")});
    auto controller = makeController(2000 * kMiB);
    controller->start(appState.scanning(), appState.quarantineService());
    EXPECT_FALSE(controller->isRunning());
}

} // namespace
} // namespace vellomar::testing
