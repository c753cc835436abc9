/*
 * Drives UtilitySession through whole runs and checks what it publishes: phase, message, report,
 * selection and saved disk results. A test picks a tool with select(), starts a scan, a clean or
 * an access request, then turns the event loop until isBusy() falls, because results come back
 * from a worker as posted events. Scans are aimed at fixture trees, the folder panel is a fake set
 * for the whole process, and errors or delays are injected at the platform's file layer. The Disk
 * Analysis tests share one stored snapshot file, so they clear it before or after themselves.
 */
#include "utilities/UtilitySession.h"

#include "UtilityTestTree.h"
#include "core/files/FolderPanelPresenter.h"
#include "platform/ByteCountText.h"
#include "platform/FaultInjection.h"
#include "support/FakeRunningApplications.h"
#include "support/FaultPlan.h"
#include "support/HeldFileOperation.h"
#include "support/PostedEvents.h"
#include "utilities/DiskAnalysisSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

#include <cerrno>
#include <cstring>
#include <memory>

using namespace vellomar;
using namespace vellomar::utilities;
using namespace vellomar::utilities::fixtures;
using vellomar::testing::deliverPostedEventsUntil;

namespace {

// 45 days is past the 30 day downloads filter and short of the 90 day one, so files given this
// time count as old under the first and not under the second.
const QDateTime kOld = QDateTime::currentDateTimeUtc().addDays(-45);

// Answers every folder panel with `answer` and counts the panels shown.
class FakePanel final : public core::FolderPanelPresenter {
public:
    QStringList answer;
    int shown = 0;
    QStringList chooseFolders(const core::FolderPanelRequest &) override
    {
        ++shown;
        return answer;
    }
};

// Makes the fake the process-wide presenter for as long as this object lives. The panel must be
// declared first so that it outlives the registration. The destructor sets null rather than an
// earlier presenter, so two of these must not be nested, and a copy would unregister the panel too
// early.
class PanelInstalled {
public:
    explicit PanelInstalled(FakePanel &panel) { core::setFolderPanelPresenter(&panel); }
    ~PanelInstalled() { core::setFolderPanelPresenter(nullptr); }
    Q_DISABLE_COPY_MOVE(PanelInstalled)
};

// Fixture folders for Junk Sweep (one caches root) and Downloads Dust.
struct Fixture {
    TestTree caches;
    TestTree downloads;

    // Points both scans at the fixture trees instead of the user's own folders. This matters
    // because several tests go on to clean, which moves what was found to the Trash.
    [[nodiscard]] UtilityEngineSettings settings() const
    {
        UtilityEngineSettings settings;
        settings.junkRootsOverride = QList<JunkCatalog::Root>{{JunkCatalog::RootKind::caches, caches.root()}};
        settings.downloadsDirectoryOverride = downloads.root();
        return settings;
    }
    // Numbering starts at d0.zip on every call, so a second call on the same fixture writes the
    // same names again instead of adding files. At the default size, 2 files add up to the 2000
    // bytes that a scan message is compared with.
    void addOldDownloads(int count, int64_t bytes = 1000)
    {
        for (int i = 0; i < count; ++i)
            setModified(downloads.file(QStringLiteral("d%1.zip").arg(i), bytes), kOld);
    }
};

// Turns the event loop for up to 30 seconds, which is what lets the worker's results reach the
// session. ASSERT_TRUE leaves only this helper: after a timeout the calling test is marked as
// failed but carries on with its next line.
void waitUntilIdle(const UtilitySession &session)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.isBusy(); }, 30000)) << "the run never ended";
}

// The busy check straight after scan() catches a scan that was refused. Without it the wait would
// end at once and the test would go on to examine an older report.
void scanAndWait(UtilitySession &session)
{
    session.scan();
    ASSERT_TRUE(session.isBusy());
    waitUntilIdle(session);
}

int selectedCount(const UtilityReport &report)
{
    return int(std::count_if(report.items.cbegin(), report.items.cend(), [](const UtilityItem &item) {
        return item.isSelected;
    }));
}

} // namespace

TEST(UtilitySession, StartsOnJunkSweepReadyWithNothingToClean)
{
    UtilitySession session;
    EXPECT_EQ(session.selectedKind(), UtilityKind::junkSweep);
    EXPECT_EQ(session.progress(), readyProgress());
    EXPECT_FALSE(session.report());
    EXPECT_FALSE(session.canClean());
    EXPECT_EQ(session.scanButtonTitle(), QStringLiteral("Scan"));
}

TEST(UtilitySession, NothingStartsOrSwitchesWhileARunIsBusy)
{
    Fixture fixture;
    fixture.addOldDownloads(2);
    UtilitySession session(fixture.settings());
    session.select(UtilityKind::downloadsDust);
    session.scan();
    ASSERT_TRUE(session.isBusy());
    // No event is served between scan() and the end of the loop below, so no worker value can
    // arrive there, and the progress must stay equal to this copy after every attempt.
    const UtilityProgress starting = session.progress();
    const UtilityListQuery query = session.listQuery();

    const struct {
        const char *name;
        std::function<void()> call;
    } attempts[] = {
        {"select", [&] { session.select(UtilityKind::storagePulse); }},
        {"scan", [&] { session.scan(); }},
        {"clean", [&] { session.clean(); }},
        {"requestFolderAccess", [&] { session.requestFolderAccess(); }},
        {"requestLibraryAccess", [&] { session.requestLibraryAccess(); }},
    };
    for (const auto &attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        attempt.call();
        EXPECT_EQ(session.selectedKind(), UtilityKind::downloadsDust);
        EXPECT_EQ(session.progress(), starting);
        EXPECT_EQ(session.listQuery(), query);
    }
    waitUntilIdle(session);
    ASSERT_TRUE(session.report());
    // Two files of 1000 bytes give a count of 2 and a total of 2000, so the refused calls left the
    // run on the tool and the data it started with.
    EXPECT_EQ(session.report()->itemCount, 2);
    EXPECT_EQ(session.progress().message, QStringLiteral("Scan complete · ") + platform::formatByteCount(2000));
}

TEST(UtilitySession, CancelStopsTheScansThatCanStopAndNotTheOthers)
{
    Fixture fixture;
    fixture.addOldDownloads(3);
    fixture.caches.file(QStringLiteral("app/blob"), 100000);
    const struct {
        UtilityKind kind;
        // Whether the tool's scan honours a cancellation. Where it does not, the run goes to its
        // normal end and still delivers a report.
        bool stops;
    } cases[] = {
        {UtilityKind::junkSweep, true},
        {UtilityKind::downloadsDust, true},
        {UtilityKind::stability, false},
        {UtilityKind::storagePulse, false},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(rawValue(entry.kind).toStdString());
        UtilitySession session(fixture.settings());
        session.select(entry.kind);
        session.scan();
        // Follows scan() without a turn of the event loop, so the session can't have taken in a
        // worker result yet, however quick the worker is on these small trees.
        session.cancel();
        waitUntilIdle(session);
        if (entry.stops) {
            EXPECT_EQ(session.progress().phase, UtilityPhase::cancelled);
            EXPECT_EQ(session.progress().message, QStringLiteral("Cancelled"));
            EXPECT_FALSE(session.report());
        } else {
            EXPECT_NE(session.progress().phase, UtilityPhase::cancelled);
            EXPECT_TRUE(session.report());
        }
    }
}

TEST(UtilitySession, ACancelWhileIdleIsForgottenByTheNextScan)
{
    Fixture fixture;
    fixture.addOldDownloads(1);
    UtilitySession session(fixture.settings());
    session.select(UtilityKind::downloadsDust);
    // With no run to stop, the request must not stay behind as a flag that would end the next scan
    // before it has found anything.
    session.cancel();
    scanAndWait(session);
    EXPECT_EQ(session.progress().phase, UtilityPhase::ready);
    ASSERT_TRUE(session.report());
    EXPECT_EQ(session.report()->itemCount, 1);
}

TEST(UtilitySession, JunkSweepAccessFlows)
{
    // The Library counts as unreadable when the caches root and the home cannot be listed:
    // every listing fails through the seam (CI runs as root).
    const QString home = QDir::homePath();
    const struct {
        const char *name;
        QStringList answer;   // what the user picks in the panel; empty = declined
        int unreadableChecks; // listings that fail before they succeed (-1 = always)
        bool automated;
        int panels;
        QString message;
        bool scanned;
    } cases[] = {
        {"declined", {}, -1, false, 1, QStringLiteral("Access not granted"), false},
        {"wrong folder", {QStringLiteral("/")}, -1, false, 1, QStringLiteral("Select Home or Library"), false},
        {"granted but unreadable", {home}, -1, false, 1, QStringLiteral("Library access needed"), false},
        {"granted", {home}, 2, false, 1, QString(), true},
        {"automated run", {home}, -1, true, 0, QStringLiteral("Library access needed"), false},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        Fixture fixture;
        fixture.caches.file(QStringLiteral("app/blob"), 100000);
        FakePanel panel;
        panel.answer = entry.answer;
        // The panel, its registration and the fault plan are all declared before the session, so
        // the session is destroyed first, while everything its run may call is still in place.
        PanelInstalled installed(panel);
        platform::FaultPlan faults;
        // With 2, the caches root and the home each fail once, which brings up the panel; after
        // the user's pick the listings succeed and the scan finds the one blob. With -1 the pick
        // changes nothing, because the folder stays unreadable afterwards.
        faults.failOperation(platform::FileOperation::Read, QString(), EACCES, 1, entry.unreadableChecks);
        UtilityEngineSettings settings = fixture.settings();
        settings.automatedRun = entry.automated;
        UtilitySession session(settings);
        // A plain scan is enough to bring up the panel when the Library is unreadable. The session
        // stays busy through the question and whatever follows it, so a single wait covers both.
        session.scan();
        waitUntilIdle(session);

        EXPECT_EQ(panel.shown, entry.panels);
        // A scan held back by missing access still delivers a report, empty and flagged, in the
        // ready phase. It is treated neither as a failure nor as having no result.
        ASSERT_TRUE(session.report());
        EXPECT_EQ(session.report()->needsFolderAccess, !entry.scanned);
        if (entry.scanned) {
            EXPECT_EQ(session.report()->itemCount, 1);
        } else {
            EXPECT_EQ(session.progress().message, entry.message);
            EXPECT_EQ(session.progress().phase, UtilityPhase::ready);
            EXPECT_TRUE(session.report()->items.isEmpty());
        }
    }
}

TEST(UtilitySession, AllowAccessForAnotherToolShowsItsAccessStateWhenDeclined)
{
    Fixture fixture;
    // The answer is left empty, which is how this fake declines.
    FakePanel panel;
    PanelInstalled installed(panel);
    UtilitySession session(fixture.settings());
    session.select(UtilityKind::downloadsDust);
    session.requestFolderAccess();
    // The message is set inside the call, before any event is served, so it has to be checked
    // ahead of the wait.
    EXPECT_EQ(session.progress().message, QStringLiteral("Waiting for folder access…"));
    waitUntilIdle(session);
    EXPECT_EQ(panel.shown, 1);
    ASSERT_TRUE(session.report());
    EXPECT_TRUE(session.report()->needsFolderAccess);
    EXPECT_EQ(session.report()->note, accessNeededNote(UtilityKind::downloadsDust));
    EXPECT_EQ(session.progress().message, QStringLiteral("Downloads access needed"));
}

// The run's policy comes with the settings: an automated run asks for access without a panel,
// as granted, and scans straight away.
TEST(UtilitySession, AnAutomatedRunIsGrantedAccessWithoutAPanel)
{
    Fixture fixture;
    fixture.addOldDownloads(2);
    FakePanel panel;
    PanelInstalled installed(panel);
    UtilityEngineSettings settings = fixture.settings();
    settings.automatedRun = true;
    UtilitySession session(settings);
    for (const UtilityKind kind : {UtilityKind::downloadsDust, UtilityKind::junkSweep}) {
        SCOPED_TRACE(int(kind));
        session.select(kind);
        session.requestFolderAccess();
        waitUntilIdle(session);
        ASSERT_TRUE(session.report());
        // One session serves both tools in turn, so the kind shows that the report belongs to the
        // tool just asked for and was not left over from the one before.
        EXPECT_EQ(session.report()->kind, kind);
        EXPECT_FALSE(session.report()->needsFolderAccess);
    }
    EXPECT_EQ(panel.shown, 0);
}

TEST(UtilitySession, CleanMessagesSayWhatMovedAndWhatRemains)
{
    Fixture fixture;
    fixture.addOldDownloads(3, 5000);
    UtilitySession session(fixture.settings());
    session.select(UtilityKind::downloadsDust);
    scanAndWait(session);
    ASSERT_EQ(session.report()->items.size(), 3);

    // Clearing first makes the toggle below select exactly one file, whatever the scan had
    // selected by itself.
    session.setAllVisibleSelected(false);
    session.toggleItem(session.report()->items.first().path);
    ASSERT_TRUE(session.canClean());
    session.clean();
    waitUntilIdle(session);
    // Items left in the list keep the phase at ready. One of three 5000 byte files has moved, so
    // the message names 5000 bytes and 2 remaining.
    EXPECT_EQ(session.progress().phase, UtilityPhase::ready);
    EXPECT_EQ(session.progress().message,
              QStringLiteral("Moved %1 to Trash · 2 remaining").arg(platform::formatByteCount(5000)));

    session.setAllVisibleSelected(true);
    session.clean();
    waitUntilIdle(session);
    // Nothing is left now, so the phase turns to finished. The amount covers this clean alone: two
    // files make 10000, not the 15000 of both cleans together.
    EXPECT_EQ(session.progress().phase, UtilityPhase::finished);
    EXPECT_EQ(session.progress().message,
              QStringLiteral("Done · %1 moved to the Trash").arg(platform::formatByteCount(10000)));
    // The messages show only what the session claims; this shows that the files have left the
    // folder.
    EXPECT_TRUE(QDir(fixture.downloads.root()).isEmpty());
}

TEST(UtilitySession, CleaningALookOnlyToolHandsTheReportBack)
{
    UtilitySession session;
    session.select(UtilityKind::storagePulse);
    scanAndWait(session);
    // Taken by value, so that the comparison after the clean is made against the state before it.
    const UtilityReport before = *session.report();
    EXPECT_EQ(session.progress().phase, UtilityPhase::finished);
    EXPECT_EQ(session.progress().message, storagePulseNote());
    EXPECT_FALSE(session.canClean());
    // A false canClean() does not make clean() a no-op: the call is still answered with a closing
    // message, here with 0 bytes freed and the report unchanged.
    session.clean();
    waitUntilIdle(session);
    EXPECT_EQ(*session.report(), before);
    EXPECT_EQ(session.progress().message, QStringLiteral("Done · %1 freed").arg(platform::formatByteCount(0)));
}

TEST(UtilitySession, JunkCleanWithNothingSelectedTakesTheSafeItems)
{
    Fixture fixture;
    fixture.caches.file(QStringLiteral("a/blob"), 100000);
    fixture.caches.file(QStringLiteral("b/blob"), 200000);
    UtilitySession session(fixture.settings());
    scanAndWait(session);
    ASSERT_EQ(session.report()->items.size(), 2);
    session.setAllVisibleSelected(false);
    EXPECT_FALSE(session.canClean());
    // Called although canClean() is false. With nothing selected, Junk Sweep falls back to the
    // items rated safe, and both fixture folders are rated so.
    session.clean();
    // Counted before the wait, because the fallback marks the items inside the call and the report
    // shows that choice while the worker is still running.
    EXPECT_EQ(selectedCount(*session.report()), 2);
    waitUntilIdle(session);
    EXPECT_EQ(session.progress().phase, UtilityPhase::finished);
    EXPECT_GT(session.report()->bytesFreed, 0);
}

TEST(UtilitySession, SelectAllVisibleHonoursTheFiltersAndJunkRisks)
{
    Fixture fixture;
    fixture.caches.file(QStringLiteral("big"), 150'000'000);
    fixture.caches.file(QStringLiteral("small"), 70'000);
    UtilitySession session(fixture.settings());
    scanAndWait(session);
    ASSERT_EQ(session.report()->items.size(), 2);
    session.setAllVisibleSelected(false);

    UtilityListQuery query = session.listQuery();
    query.sizePreset = UtilityListQuery::SizePreset::atLeast100MB;
    session.setListQuery(query);
    // Only rows that pass the filter change. The 150 MB file is selected, while the 70 kB one is
    // hidden by the 100 MB preset and keeps the unselected state set above.
    session.setAllVisibleSelected(true);
    for (const UtilityItem &item : session.report()->items)
        EXPECT_EQ(item.isSelected, item.byteSize >= 100'000'000) << item.path.toStdString();

    // Outside Junk Sweep a risk section does not exist.
    session.select(UtilityKind::downloadsDust);
    // Written after the session was made, which works because the downloads folder is read when
    // the scan runs and not at construction.
    fixture.addOldDownloads(1);
    scanAndWait(session);
    const UtilityReport downloads = *session.report();
    session.setVisibleSelected(JunkRisk::safe, false);
    EXPECT_EQ(*session.report(), downloads);
}

TEST(UtilitySession, EachToolKeepsItsListQueryAndReport)
{
    Fixture fixture;
    fixture.addOldDownloads(1);
    UtilitySession session(fixture.settings());
    UtilityListQuery junkQuery = session.listQuery();
    junkQuery.nameQuery = QStringLiteral("cache");
    session.setListQuery(junkQuery);

    session.select(UtilityKind::downloadsDust);
    // A tool opened for the first time starts from the default query; the name typed for Junk
    // Sweep must not follow the user here.
    EXPECT_EQ(session.listQuery(), UtilityListQuery{});
    scanAndWait(session);
    const UtilityReport downloads = *session.report();

    session.select(UtilityKind::junkSweep);
    EXPECT_EQ(session.listQuery(), junkQuery);
    // Junk Sweep has not been scanned in this session, so it has no report, and the one from
    // Downloads Dust must not show in its place.
    EXPECT_FALSE(session.report());

    session.select(UtilityKind::downloadsDust);
    EXPECT_EQ(*session.report(), downloads);
    // Progress is kept along with the report, so coming back shows the message of the finished
    // scan and not the ready text.
    EXPECT_EQ(session.progress().message, QStringLiteral("Scan complete · ") + platform::formatByteCount(1000));
}

TEST(UtilitySession, StabilityShowsItsOverviewWithoutAScan)
{
    UtilitySession session;
    session.select(UtilityKind::stability);
    // The history is read on its own worker and the overview arrives after.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.report().has_value(); }, 10000));
    EXPECT_EQ(session.report()->note, stabilityOverviewNote());
    EXPECT_EQ(session.progress().message, QStringLiteral("Ready"));
    EXPECT_EQ(session.scanButtonTitle(), QStringLiteral("Refresh"));
    EXPECT_FALSE(session.canClean());

    // Leaving stores the overview; coming back shows it again without reading anew.
    session.select(UtilityKind::junkSweep);
    session.select(UtilityKind::stability);
    // Read without a wait, so the overview can only be the one stored when the tool was left.
    EXPECT_EQ(session.report()->note, stabilityOverviewNote());
}

TEST(UtilitySession, AStabilityRefreshCountsTheReports)
{
    UtilitySession session;
    session.select(UtilityKind::stability);
    scanAndWait(session);
    EXPECT_EQ(session.progress().phase, UtilityPhase::ready);
    // The number of reports depends on the machine the test runs on, so the expected text is built
    // from the report's own count.
    EXPECT_EQ(session.progress().message, stabilityReportCountMessage(session.report()->itemCount));
}

TEST(UtilitySession, ASessionDestroyedMidScanPublishesNothingAndDoesNotHang)
{
    Fixture fixture;
    fixture.addOldDownloads(50);
    UtilityEngineSettings settings = fixture.settings();
    // Counts the values the worker has queued. It is declared before the session because the
    // worker releases it and must not outlive it.
    QSemaphore handedOver;
    settings.handedOver = [&handedOver] { handedOver.release(); };
    auto session = std::make_unique<UtilitySession>(settings);
    session->select(UtilityKind::downloadsDust);
    int published = 0;
    QObject listener;
    // The braced list deduces a single pointer type, so this loop compiles only while the four
    // signals share one signature.
    for (auto signal : {&UtilitySession::progressChanged, &UtilitySession::reportChanged,
                        &UtilitySession::isBusyChanged, &UtilitySession::listQueryChanged})
        QObject::connect(session.get(), signal, &listener, [&published] { ++published; });
    session->scan();
    // Serve the worker's first progress value and nothing after it, then wait until it has
    // queued its next one: the run is mid-way, with a value handed over but not yet served.
    published = 0;
    // The count was cleared just above so that signals sent by scan() itself can't pass for a
    // value delivered from the worker.
    ASSERT_TRUE(deliverPostedEventsUntil([&published] { return published > 0; }));
    // Two permits stand for two hand-overs: the value just served and one more, which is still
    // queued because no event has been served since.
    ASSERT_TRUE(handedOver.tryAcquire(2, 30'000));
    published = 0;
    // Destruction happens with the run unfinished and an event still waiting. If it waited for a
    // worker that doesn't stop, the test would hang on this line.
    session.reset();
    // What must not happen is a publication: delivering what was handed over reaches nobody.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(published, 0);
}

TEST(UtilitySession, DiskAnalysisIsSavedAndComesBackInANewSession)
{
    // A result left by an earlier run would be restored into the session and turn the button to
    // "Re-scan", so the test starts without one.
    DiskAnalysisSnapshot::deleteStored();
    TestTree home;
    home.file(QStringLiteral("Movies/film.mov"), 40'000'000);
    home.file(QStringLiteral("Projects/build.bin"), 20'000'000);
    UtilityEngineSettings settings;
    settings.diskRootsOverride = QStringList{home.root()};
    // The fixture files of 40 MB and 20 MB are both well over this 1 MB floor, so the report has
    // something to list.
    settings.diskMinBytesOverride = 1'000'000;
    {
        UtilitySession session(settings);
        session.select(UtilityKind::diskAnalysis);
        EXPECT_EQ(session.scanButtonTitle(), QStringLiteral("Scan"));
        // The result is written by the worker, never by the window's thread.
        std::atomic<int> writesOnMainThread = 0;
        // Atomic, because the handler below runs on whichever thread performs the file operation.
        std::atomic<int> writes = 0;
        const platform::ScopedFaultHandler watch([&](platform::FileOperation operation, const QString &path) {
            if (operation == platform::FileOperation::Write && path.contains(QStringLiteral("disk-analysis-latest"))) {
                ++writes;
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    ++writesOnMainThread;
            }
            // Zero injects no error, so the handler only watches and the write goes through.
            return 0;
        });
        scanAndWait(session);
        // Without this check the zero on the main thread could hold merely because no write was
        // seen at all.
        EXPECT_GT(writes, 0);
        EXPECT_EQ(writesOnMainThread, 0);
        ASSERT_TRUE(session.report());
        ASSERT_FALSE(session.report()->diskHogs.isEmpty());
        ASSERT_TRUE(session.diskAnalysisScannedAt());
        // Read with no further wait: saving is part of the run, so an idle session means that the
        // file is already there.
        const auto saved = DiskAnalysisSnapshot::read();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->hogs, session.report()->diskHogs);
        EXPECT_EQ(saved->bytesFound, session.report()->bytesFound);
        EXPECT_EQ(saved->note, session.report()->note);
        // A second of slack allows for a stored time that is less precise than the one in memory.
        EXPECT_LE(std::abs(saved->scannedAt.msecsTo(*session.diskAnalysisScannedAt())), 1000);
    }
    // Plays the part of a restart: the first session ended with its scope, and the file is all
    // that links the two.
    UtilitySession fresh(settings);
    EXPECT_EQ(fresh.selectedKind(), UtilityKind::junkSweep);
    EXPECT_FALSE(fresh.report());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.diskAnalysisScannedAt().has_value(); }, 30000));
    // The saved result has arrived but belongs to Disk Analysis. Junk Sweep is still the selected
    // tool, so report() stays empty until the select() below.
    EXPECT_FALSE(fresh.report());
    fresh.select(UtilityKind::diskAnalysis);
    ASSERT_TRUE(fresh.report());
    EXPECT_EQ(fresh.report()->diskHogs, DiskAnalysisSnapshot::read()->hogs);
    EXPECT_EQ(fresh.progress().phase, UtilityPhase::ready);
    EXPECT_EQ(fresh.progress().fraction, 1.0);
    EXPECT_TRUE(fresh.progress().message.startsWith(QStringLiteral("Last scan ")));
    EXPECT_EQ(fresh.scanButtonTitle(), QStringLiteral("Re-scan"));
    EXPECT_FALSE(fresh.canClean());
    DiskAnalysisSnapshot::deleteStored();
}

// A full disk where the result goes: the scan still shows its result, and the user is told
// that it will not come back after a restart, and why.
TEST(UtilitySession, ADiskAnalysisResultThatCannotBeSavedIsReportedWithItsReason)
{
    DiskAnalysisSnapshot::deleteStored();
    TestTree home;
    home.file(QStringLiteral("Movies/film.mov"), 4'000'000);
    UtilityEngineSettings settings;
    settings.diskRootsOverride = QStringList{home.root()};
    settings.diskMinBytesOverride = 1'000'000;
    UtilitySession session(settings);
    QSignalSpy failed(&session, &UtilitySession::saveFailed);
    session.select(UtilityKind::diskAnalysis);
    {
        // Only writes to the snapshot file fail, so the scan itself runs undisturbed, and the
        // fault ends with this scope.
        platform::FaultPlan faults;
        faults.failOperation(platform::FileOperation::Write, QStringLiteral("disk-analysis-latest.json"), ENOSPC);
        scanAndWait(session);
    }
    ASSERT_TRUE(session.report());
    EXPECT_FALSE(session.report()->diskHogs.isEmpty());
    // The failed save leaves nothing behind that a later session could restore.
    EXPECT_FALSE(DiskAnalysisSnapshot::read());
    ASSERT_EQ(failed.size(), 1);
    const QString message = failed.first().first().toString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("The Disk Analysis result could not be saved: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << message.toStdString();
}

TEST(UtilitySession, ADiskAnalysisThatNeedsAccessIsSavedWithItsNote)
{
    DiskAnalysisSnapshot::deleteStored();
    {
        // The home cannot be listed: every listing fails through the seam (CI runs as root).
        platform::FaultPlan faults;
        // Listings fail for every path while writes still work, so the result of this scan can be
        // saved.
        faults.failOperation(platform::FileOperation::Read, QString(), EACCES);
        UtilitySession session;
        session.select(UtilityKind::diskAnalysis);
        scanAndWait(session);
        ASSERT_TRUE(session.report());
        EXPECT_TRUE(session.report()->needsFolderAccess);
        EXPECT_EQ(session.progress().message, QStringLiteral("Home folder access needed"));
    }
    const auto saved = DiskAnalysisSnapshot::read();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->hogs.isEmpty());
    // There are no hogs to list, so the note is what tells a later session why the result is
    // empty.
    EXPECT_EQ(saved->note, accessNeededNote(UtilityKind::diskAnalysis));
    DiskAnalysisSnapshot::deleteStored();
}

TEST(UtilitySession, ASnapshotThatIsNotJsonRestoresNothing)
{
    const QString path = DiskAnalysisSnapshot::filePath();
    // QFile does not create missing parent folders, so on a fresh profile the open below would
    // fail without this.
    QDir().mkpath(QFileInfo(path).path());
    {
        // The scope closes the file and so flushes the text to disk before the session's worker
        // gets to read it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{not json");
    }
    UtilitySession session;
    // The file is read on the worker before any run: once a run is over, it has come back.
    session.select(UtilityKind::storagePulse);
    scanAndWait(session);
    session.select(UtilityKind::diskAnalysis);
    EXPECT_FALSE(session.report());
    EXPECT_EQ(session.progress(), readyProgress());
    EXPECT_EQ(session.scanButtonTitle(), QStringLiteral("Scan"));
    EXPECT_FALSE(session.diskAnalysisScannedAt());
    QFile::remove(path);
}

// The saved result was read on the main thread as the Utilities screen was made, so a slow
// disk held the window up. It is read on the worker; until it is back the tool shows what it
// shows with nothing saved (no other layout under the pointer), then the saved result, unless
// a scan started meanwhile, whose result stands.
TEST(UtilitySession, TheSavedDiskAnalysisIsReadOnTheWorkerThenShown)
{
    TestTree home;
    home.file(QStringLiteral("Movies/film.mov"), 4'000'000);
    UtilityEngineSettings settings;
    settings.diskRootsOverride = QStringList{home.root()};
    settings.diskMinBytesOverride = 1'000'000;
    DiskAnalysisSnapshot saved;
    saved.scannedAt = QDateTime::currentDateTimeUtc().addSecs(-300);
    saved.bytesFound = 700'000'000;
    saved.note = QStringLiteral("Saved note");
    // The saved hog lies under the home path and the scan's hog under the test tree, so the path
    // alone tells which of the two results is showing.
    saved.hogs = {{QDir::homePath() + QStringLiteral("/Saved"), 700'000'000, 3, QString(), DiskHogCategory::videos}};

    for (const bool scanMeanwhile : {false, true}) {
        SCOPED_TRACE(scanMeanwhile ? "a scan started meanwhile" : "nothing started");
        ASSERT_TRUE(saved.write().ok());
        // Stops the opening of the snapshot until release(), which keeps the state before the
        // restore in view for as long as the checks need. It must exist before the session, whose
        // worker reads the file without being asked.
        vellomar::testing::HeldFileOperation hold([](platform::FileOperation operation, const QString &path) {
            return operation == platform::FileOperation::Open && path.endsWith(QStringLiteral("/disk-analysis-latest.json"));
        });
        UtilitySession session(settings);
        ASSERT_TRUE(hold.waitUntilHeld());
        // The file is still held at this point, so an event being served shows that the main
        // thread is not waiting for it.
        EXPECT_TRUE(vellomar::testing::servesAQueuedEvent());
        session.select(UtilityKind::diskAnalysis);
        EXPECT_FALSE(session.report());
        EXPECT_EQ(session.progress(), readyProgress());
        EXPECT_EQ(session.scanButtonTitle(), QStringLiteral("Scan"));
        EXPECT_FALSE(session.diskAnalysisScannedAt());
        // Starting the scan while the read is held fixes the order: the saved result can only come
        // back after the scan has begun, and must then give way to it.
        if (scanMeanwhile)
            session.scan();
        hold.release();
        EXPECT_FALSE(hold.onMainThread());
        if (scanMeanwhile) {
            waitUntilIdle(session);
            ASSERT_TRUE(session.report());
            ASSERT_EQ(session.report()->diskHogs.size(), 1);
            EXPECT_TRUE(session.report()->diskHogs.first().path.startsWith(home.root()));
            ASSERT_TRUE(session.diskAnalysisScannedAt());
            // The saved time lies 300 seconds back, so a time more than 60 seconds after it can
            // only come from the new scan.
            EXPECT_GT(*session.diskAnalysisScannedAt(), saved.scannedAt.addSecs(60));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return session.report().has_value(); }, 30000));
            EXPECT_EQ(session.report()->diskHogs, saved.hogs);
            EXPECT_TRUE(session.progress().message.startsWith(QStringLiteral("Last scan "))) << session.progress().message.toStdString();
            EXPECT_EQ(session.scanButtonTitle(), QStringLiteral("Re-scan"));
            ASSERT_TRUE(session.diskAnalysisScannedAt());
            EXPECT_LE(std::abs(session.diskAnalysisScannedAt()->msecsTo(saved.scannedAt)), 1000);
        }
        EXPECT_TRUE(hold.releasedInTime()) << "the hold gave up: the main thread was reading the file";
    }
    DiskAnalysisSnapshot::deleteStored();
}

TEST(UtilitySession, MemoryReliefQuitsTheChosenAppsAndKeepsTheEnginesSummary)
{
    auto running = std::make_shared<vellomar::testing::FakeRunningApplications>();
    running->applications = {{101, QStringLiteral("Editor"), QStringLiteral("org.example.Editor"), {1}, 11},
                             {102, QStringLiteral("Player"), QStringLiteral("org.example.Player"), {2}, 12}};
    running->closeOnRequest = {101};
    MemorySources memory;
    memory.applications = running;
    // Gives each app a size that follows from its pid, 101 MB and 102 MB, so no real process is
    // measured.
    memory.residentBytes = [](int32_t pid) { return int64_t(pid) * 1'000'000; };
    memory.thermalState = [] { return platform::ThermalState::nominal; };
    memory.ownPid = 1;
    // Returns at once, so any waiting for an app to close takes no real time.
    memory.sleep = [](std::chrono::milliseconds) { return true; };
    UtilitySession session({}, nullptr, nullptr, memory);
    session.select(UtilityKind::memoryRelief);
    scanAndWait(session);
    ASSERT_TRUE(session.report());
    ASSERT_EQ(session.report()->memoryApps.size(), 2);
    // The scan chooses no app by itself; quitting one needs a toggle first.
    EXPECT_FALSE(session.canClean());

    session.toggleMemoryApp(101);
    EXPECT_TRUE(session.canClean());
    session.clean();
    waitUntilIdle(session);
    // Only the chosen Editor is asked to quit. It closes on request, which leaves Player as the
    // single app in the report.
    EXPECT_EQ(running->quitRequests, QList<int32_t>{101});
    EXPECT_EQ(session.progress().phase, UtilityPhase::finished);
    EXPECT_TRUE(session.progress().message.startsWith(QStringLiteral("Quit 1 app")));
    EXPECT_EQ(session.report()->memoryApps.size(), 1);
}
