/*
 * Drives the complete utilities screen with simulated clicks and keys on top of a real session. A
 * typical test builds a small file tree, points the engine at it, starts a scan, waits until the
 * session is idle and then reads labels, rows and buttons by object name. The wait matters because
 * a scan works in the background and its results reach the widgets through the event loop. Monitor
 * tests use fakes for the tray, the shell and the readings. What is stored outside a test's own
 * objects, such as a snapshot or a report file, is removed by the test that wrote it.
 */
#include "utilities/screens/UtilitiesView.h"

#include "platform/ByteCountText.h"
#include "platform/LoginItem.h"
#include "support/FaultPlan.h"
#include "stability/CoredumpReportExport.h"
#include "stability/SleepWakeSource.h"
#include "stability/screens/DiagnosticReportAnalysisSheet.h"
#include "stability/StabilityHistoryStore.h"
#include "stability/StabilityMonitorController.h"
#include "support/FakeRunningApplications.h"
#include "support/ScreenTestSupport.h"
#include "support/StabilityMonitorFakes.h"
#include "utilities/DiskAnalysisSnapshot.h"
#include "utilities/UtilitySession.h"
#include "utilities/screens/OrbitProgressView.h"
#include "utilities/screens/StabilityPanes.h"
#include "utilities/screens/UtilityToolCard.h"
#include "../UtilityTestTree.h"
#include "support/PlaceWatch.h"
#include "support/PostedEvents.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vellomar;
using namespace vellomar::utilities;
using namespace vellomar::utilities::fixtures;
using vellomar::testing::deliverPostedEventsUntil;

namespace {

// Keeps the event loop turning, without which the results of the run could not arrive. The 30
// seconds are only an upper limit; an idle session passes at once. A fatal assertion needs a void
// function and leaves just this helper, so after a timeout the calling test carries on.
void waitUntilIdle(const UtilitySession &session)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.isBusy(); }, 30000)) << "the run never ended";
    QCoreApplication::processEvents(); // lays out what the last publish added
}

// Puts a single caches folder in place of the usual junk roots, so the outcome depends on the
// test's own tree and not on the machine.
UtilityEngineSettings junkAt(const QString &root)
{
    UtilityEngineSettings settings;
    settings.junkRootsOverride = QList<JunkCatalog::Root>{{JunkCatalog::RootKind::caches, root}};
    return settings;
}

// Needs a published report, since it reads through it without a check; call it only after a scan
// has ended. It counts items of the report, not rows on screen, so it can return 300 while 120
// rows are drawn.
int selectedCount(const UtilitySession &session)
{
    const auto &items = session.report()->items;
    return int(std::count_if(items.cbegin(), items.cend(), [](const UtilityItem &item) { return item.isSelected; }));
}

// Gives the first shown match or null, so comparing with null asks whether a control is offered at
// the moment. A plain findChild would also return hidden widgets.
template <typename T = QWidget>
T *shown(const QWidget &root, const char *name)
{
    const auto found = vellomar::testing::shownChildren<T>(&root, QString::fromLatin1(name));
    return found.isEmpty() ? nullptr : found.first();
}

// A monitor on a machine that samples nothing, with the tray and shell of the tests.
struct FakeMonitor {
    // Members are destroyed in reverse order. The monitor comes last, so it goes before the
    // collaborators whose addresses it was given; keep it below them.
    vellomar::testing::FakeRunningApplications running;
    platform::LoginItem loginItem{platform::LoginItem::defaultEntryPath(), QStringLiteral("/usr/bin/vellomar")};
    stability::testing::FakeStatusItem tray;
    stability::testing::FakeShell shell;
    stability::SleepWakeSource sleepWake;
    std::unique_ptr<stability::StabilityMonitorController> monitor;

    FakeMonitor()
    {
        // Starts from the system environment, built over the fake applications, and replaces the
        // readings that would differ from machine to machine. Whatever is not assigned below stays
        // as the system version set it up.
        auto environment = stability::StabilityMonitorController::Environment::system(&running);
        // Memory is fixed at 1000 bytes free out of 2000, so half is free wherever the test runs.
        environment.freeMemoryBytes = [] { return std::optional<int64_t>(1000); };
        environment.physicalMemoryBytes = [] { return std::optional<int64_t>(2000); };
        environment.thermalState = [] { return platform::ThermalState::nominal; };
        // An empty result for each process id means that no process has usage to report.
        environment.processUsage = [](int32_t) { return std::optional<platform::ProcessUsage>(); };
        monitor = std::make_unique<stability::StabilityMonitorController>(
            environment, stability::StabilityMonitorController::Collaborators{&loginItem, &tray, &shell, &sleepWake});
    }
};

} // namespace

TEST(UtilitiesView, CardsSwitchToolsAndLockWhileARunIsBusy)
{
    TestTree caches;
    caches.file(QStringLiteral("app/blob"), 100000);
    UtilitiesView view(nullptr, nullptr, junkAt(caches.root()));
    view.resize(1100, 800);
    view.show();
    EXPECT_EQ(vellomar::testing::labelText(&view, QStringLiteral("utilityResultsMessage")),
              QStringLiteral("Scan to see what Vellomar can reclaim safely."));

    auto *disk = view.findChild<UtilityToolCard *>(QStringLiteral("utilityDiskAnalysisCard"));
    ASSERT_NE(disk, nullptr);
    QTest::mouseClick(disk, Qt::LeftButton);
    EXPECT_EQ(view.session().selectedKind(), UtilityKind::diskAnalysis);
    EXPECT_EQ(vellomar::testing::labelText(&view, QStringLiteral("utilityToolTitle")), QStringLiteral("Disk Analysis"));
    // Changing the tool must also take away controls that do not belong to it. Disk Analysis has
    // nothing to clean and no age to choose, whereas the age picker appears once Downloads Dust is
    // selected.
    EXPECT_EQ(shown(view, "utilityCleanButton"), nullptr);
    EXPECT_EQ(shown(view, "downloadsAgePicker"), nullptr);

    auto *downloads = view.findChild<UtilityToolCard *>(QStringLiteral("utilityDownloadsCard"));
    QTest::mouseClick(downloads, Qt::LeftButton);
    EXPECT_NE(shown(view, "downloadsAgePicker"), nullptr);
    auto *ninety = view.findChild<QPushButton *>(QStringLiteral("downloadsAge_90"));
    QTest::mouseClick(ninety, Qt::LeftButton);
    EXPECT_EQ(view.session().downloadsAge(), DownloadsAgeFilter::days90);

    auto *junk = view.findChild<UtilityToolCard *>(QStringLiteral("utilityJunkCard"));
    QTest::mouseClick(junk, Qt::LeftButton);
    QTest::mouseClick(view.findChild<QPushButton *>(QStringLiteral("utilityScanButton")), Qt::LeftButton);
    // Checked straight after the click, with no events processed in between: the session has to be
    // busy at once. The locked state below exists only during the run, so the test stops here if
    // it did not start.
    ASSERT_TRUE(view.session().isBusy());
    // The card of the running tool stays enabled while the others lock, which is why Junk Sweep is
    // selected again before the scan.
    EXPECT_TRUE(junk->isEnabled());
    EXPECT_FALSE(disk->isEnabled());
    EXPECT_NE(shown(view, "utilityCancelButton"), nullptr);
    // This is the first scan, so there is no report to show and the busy message fills the results
    // area. The list takes over when the report arrives.
    EXPECT_EQ(vellomar::testing::labelText(&view, QStringLiteral("utilityResultsMessage")),
              QStringLiteral("Scanning… Vell Orbit updates as work progresses."));
    waitUntilIdle(view.session());
    EXPECT_TRUE(disk->isEnabled());
    EXPECT_EQ(shown(view, "utilityCancelButton"), nullptr);
    EXPECT_NE(shown(view, "utilityItemsList"), nullptr);
    // Clean has to be ready as soon as the scan ends, with no item clicked first.
    EXPECT_TRUE(view.findChild<QPushButton *>(QStringLiteral("utilityCleanButton"))->isEnabled());
}

TEST(UtilitiesView, ThreeHundredSafeItemsDrawOneHundredTwentyRowsAndSelectAllThree)
{
    TestTree caches;
    // Names run from c000 to c299, padded to three digits, and the sizes from 70,000 to 70,299
    // bytes, so no two items are alike.
    for (int i = 0; i < 300; ++i)
        caches.file(QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')), 70'000 + i);
    UtilitiesView view(nullptr, nullptr, junkAt(caches.root()));
    view.resize(1100, 800);
    view.show();
    view.session().scan();
    waitUntilIdle(view.session());
    ASSERT_EQ(view.session().report()->itemCount, 300);

    // The cap limits the rows drawn, not the report: the summary and the section count must still
    // say 300.
    EXPECT_EQ(vellomar::testing::shownChildren(&view, QStringLiteral("utilityItemRow")).size(), 120);
    EXPECT_TRUE(vellomar::testing::labelText(&view, QStringLiteral("utilityItemsSummary")).startsWith(QStringLiteral("300 items · ")));
    EXPECT_TRUE(vellomar::testing::labelText(&view, QStringLiteral("utilityJunkSectionCount")).startsWith(QStringLiteral("300 · ")));

    // Starts from nothing selected, so the 300 counted after "Select safe" come from that click.
    // They include the 180 items that have no row.
    QTest::mouseClick(shown<QPushButton>(view, "utilitySelectNoneButton"), Qt::LeftButton);
    EXPECT_EQ(selectedCount(view.session()), 0);
    auto *selectSafe = shown<QPushButton>(view, "utilitySelectAllButton");
    ASSERT_NE(selectSafe, nullptr);
    EXPECT_EQ(selectSafe->text(), QStringLiteral("Select safe"));
    QTest::mouseClick(selectSafe, Qt::LeftButton);
    EXPECT_EQ(selectedCount(view.session()), 300);

    // A toggle updates its row in place.
    auto *toggle = shown<QAbstractButton>(view, "utilityItemToggle");
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(selectedCount(view.session()), 299);
    // The same pointer shows that the row was kept and not built anew. The last check reads the
    // toggle through that pointer, which a rebuild would have left dangling.
    EXPECT_EQ(shown<QAbstractButton>(view, "utilityItemToggle"), toggle);
    EXPECT_FALSE(toggle->isChecked());
}

TEST(UtilitiesView, CtrlASelectsOnlyOutsideTheNameField)
{
    TestTree caches;
    for (int i = 0; i < 3; ++i)
        caches.file(QStringLiteral("c%1").arg(i), 70'000);
    UtilitiesView view(nullptr, nullptr, junkAt(caches.root()));
    view.resize(1100, 800);
    view.show();
    // A widget receives keyboard focus only in the active window, and the two setFocus calls below
    // depend on that.
    QApplication::setActiveWindow(&view);
    view.session().scan();
    waitUntilIdle(view.session());
    // Clears the selection first, so a count above zero can only come from a key press.
    view.session().setAllVisibleSelected(false);

    auto *name = shown<QLineEdit>(view, "utilityListNameFilter");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    // All three names contain "c", so the filter hides nothing and the zero below cannot be blamed
    // on an empty list. Inside the field the shortcut must select the typed letter instead of the
    // items.
    QTest::keyClicks(name, QStringLiteral("c"));
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedCount(view.session()), 0);
    EXPECT_EQ(name->selectedText(), QStringLiteral("c"));
    EXPECT_EQ(view.session().listQuery().nameQuery, QStringLiteral("c"));
    EXPECT_NE(shown(view, "utilityListClearFilters"), nullptr);

    auto *list = shown(view, "utilityItemsList");
    list->setFocus();
    // The name filter is still set and matches c0, c1 and c2, so the shortcut on the list selects
    // all three.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selectedCount(view.session()), 3);
}

TEST(UtilitiesView, MonitorButtonsFollowTheMonitorAndAStartRefreshesOnce)
{
    // The history belongs to no object of this test and could carry samples from an earlier one,
    // so it is cleared before a controller exists.
    ASSERT_TRUE(stability::StabilityHistoryStore::reset().ok());
    FakeMonitor fake;
    // Declared after the fake, so the screen is destroyed first and never holds a pointer to a
    // deleted monitor.
    UtilitiesView view(fake.monitor.get());
    view.resize(1100, 800);
    view.show();
    QTest::mouseClick(view.findChild<UtilityToolCard *>(QStringLiteral("utilityStabilityCard")), Qt::LeftButton);
    EXPECT_EQ(vellomar::testing::labelText(&view, QStringLiteral("utilityStabilityMonitorStatus")), monitorStatusText(false, false));
    auto *start = shown<QPushButton>(view, "utilityStabilityStartMonitor");
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->isEnabled());

    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(fake.monitor->isMonitoring());
    EXPECT_TRUE(view.session().isBusy()); // the one refresh
    waitUntilIdle(view.session());
    EXPECT_EQ(vellomar::testing::labelText(&view, QStringLiteral("utilityStabilityMonitorStatus")), monitorStatusText(true, false));
    EXPECT_TRUE(monitorStatusText(true, false).endsWith(QStringLiteral("Quit from the tray icon to stop.")));
    // Stability's figure is its number of reports: a plain number, never "0 bytes".
    const QString ringValue = view.findChild<OrbitRing *>()->accessibleDescription();
    // The description must end in a comma, a space and digits. "0 bytes" ends in letters and would
    // fail.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(", \\d+$")).match(ringValue).hasMatch()) << ringValue.toStdString();
    // Whether reports exist can depend on the machine, so the empty text is checked only when it
    // is on screen.
    if (auto *empty = shown<QLabel>(view, "utilityStabilityReportsEmpty")) {
        EXPECT_TRUE(empty->text().startsWith(QStringLiteral("No crash/hang reports listed yet. Click Refresh to look for crash reports again")));
    }
    EXPECT_NE(shown(view, "utilityStabilityPauseMonitor"), nullptr);
    EXPECT_NE(shown(view, "utilityStabilityQuitMonitor"), nullptr);

    QTest::mouseClick(shown<QPushButton>(view, "utilityStabilityPauseMonitor"), Qt::LeftButton);
    EXPECT_NE(shown(view, "utilityStabilityResumeMonitor"), nullptr);
    EXPECT_TRUE(vellomar::testing::labelText(&view, QStringLiteral("utilityStabilityMonitorStatus")).contains(QStringLiteral(" (paused)")));

    QTest::mouseClick(shown<QPushButton>(view, "utilityStabilityQuitMonitor"), Qt::LeftButton);
    EXPECT_FALSE(fake.monitor->isMonitoring());
    // Quitting the monitor ends the sampling but must not quit the application; the fake shell
    // counts such requests.
    EXPECT_EQ(fake.shell.quits, 0);
    // Stopping can set off another refresh, so the buttons are looked at only once the session is
    // idle. If nothing is running, this returns immediately.
    waitUntilIdle(view.session());
    EXPECT_NE(shown(view, "utilityStabilityStartMonitor"), nullptr);
}

TEST(UtilitiesView, AReportRowOpensItsAnalysis)
{
    const QString folder = stability::exportedReportsFolder();
    const QString report = folder + QStringLiteral("/Editor-2026-01-01-101010.crash");
    // QFile creates no missing folders, so the helper puts an empty file in place and the report
    // text is then written over it.
    writeFileOfSize(report, 0);
    {
        // The inner scope closes the file, which flushes it, before the scan reads the folder.
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Process:               Editor [42]\nException Type:        EXC_CRASH (SIGABRT)\n");
    }
    UtilitiesView view(nullptr);
    // The screen gets its sheet from this function. Supplying it here fixes the type, and the cast
    // below depends on that.
    view.setReportSheetMaker([](stability::DiagnosticReportAnalysis analysis, QWidget *parent) {
        return new stability::DiagnosticReportAnalysisSheet(std::move(analysis), parent);
    });
    view.resize(1100, 800);
    view.show();
    view.session().select(UtilityKind::stability);
    view.session().scan();
    waitUntilIdle(view.session());
    // This takes the first row shown, so the path comparison also needs the new report to be at
    // the top of the list.
    auto *row = shown<QAbstractButton>(view, "utilityStabilityReportRow");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_NE(view.analysisSheet(), nullptr);
    EXPECT_EQ(qobject_cast<stability::DiagnosticReportAnalysisSheet *>(view.analysisSheet())->analysis().path, report);
    view.analysisSheet()->close();
    // The folder is the one the application itself uses, so a file left behind would turn up in
    // later scans.
    QFile::remove(report);
}

TEST(UtilitiesView, AScreenClosedMidScanNeitherHangsNorCrashes)
{
    TestTree caches;
    for (int i = 0; i < 40; ++i)
        caches.file(QStringLiteral("c%1").arg(i), 70'000);
    UtilityEngineSettings settings = junkAt(caches.root());
    // The worker reaches this semaphore through the callback, so it is declared before the screen
    // and outlives it.
    QSemaphore handedOver;
    settings.handedOver = [&handedOver] { handedOver.release(); };
    auto view = std::make_unique<UtilitiesView>(nullptr, nullptr, settings);
    view->show();
    int published = 0;
    QObject listener;
    // One counter covers all four signals, since a publication of whichever kind into a closed
    // screen would be wrong.
    for (auto signal : {&UtilitySession::progressChanged, &UtilitySession::reportChanged,
                        &UtilitySession::isBusyChanged, &UtilitySession::listQueryChanged})
        QObject::connect(&view->session(), signal, &listener, [&published] { ++published; });
    view->session().scan();
    // Serve the worker's first progress value and nothing after it, then wait until it has
    // queued its next one: the scan is mid-way, with a value handed over but not yet served.
    published = 0;
    // Starting the scan may publish on its own, so the counter was set back to zero after that
    // call. What is counted from here was delivered from the queue.
    ASSERT_TRUE(deliverPostedEventsUntil([&published] { return published > 0; }));
    // Two permits are needed: one for the value already served and one for the value still
    // waiting. Blocking on a semaphore runs no event loop, so the second value stays in the queue.
    ASSERT_TRUE(handedOver.tryAcquire(2, 30'000));
    ASSERT_TRUE(view->session().isBusy());
    published = 0;
    // Closes the screen while the worker is still running; a destructor that waited for something
    // only this thread can deliver would hang here.
    view.reset();
    // What must not happen is a publication into the closed screen: delivering what was
    // handed over reaches nobody.
    QCoreApplication::sendPostedEvents();
    // The counter and the listener are locals that outlive the screen, so a late signal would
    // still be counted.
    EXPECT_EQ(published, 0);
}

TEST(UtilitiesView, ALibraryThatCannotBeReadOffersAccessInsteadOfAList)
{
    TestTree caches;
    caches.file(QStringLiteral("app/blob"), 100000);
    // An automated run shows no panel; every listing fails through the seam (CI runs as root).
    platform::FaultPlan faults;
    // The file exists and only the injected error hides it. The plan stays in scope for the whole
    // test, so the scan meets the error and must report missing access rather than an empty
    // result.
    faults.failOperation(platform::FileOperation::Read, QString(), EACCES);
    UtilityEngineSettings settings = junkAt(caches.root());
    settings.automatedRun = true;
    UtilitiesView view(nullptr, nullptr, std::move(settings));
    view.resize(1100, 800);
    view.show();
    view.session().scan();
    waitUntilIdle(view.session());

    auto *allow = shown<QPushButton>(view, "utilityJunkAllowAccessButton");
    ASSERT_NE(allow, nullptr);
    EXPECT_EQ(allow->text(), QStringLiteral("Allow Library Access"));
    // The list itself remains and carries the access message. Only the controls that act on items
    // go away, because there are none to select or filter.
    EXPECT_NE(shown(view, "utilityItemsList"), nullptr);
    EXPECT_EQ(vellomar::testing::labelText(&view, QStringLiteral("utilityItemsMessage")),
              QStringLiteral("Allow Library access above — Junk Sweep can’t see caches or logs without it."));
    EXPECT_EQ(shown(view, "utilitySelectAllButton"), nullptr);
    EXPECT_EQ(shown(view, "utilityListNameFilter"), nullptr);
    EXPECT_EQ(vellomar::testing::labelText(&view, QStringLiteral("utilityItemsSummary")), QStringLiteral("0 items · ")
              + platform::formatByteCount(0));
}

TEST(UtilitiesView, ClearFiltersKeepsTheSort)
{
    TestTree caches;
    // The sizes lie on either side of the 1 MB preset: 70,000 bytes is filtered out and 2,000,000
    // stays, which gives "Showing 1 of 2".
    caches.file(QStringLiteral("a"), 70'000);
    caches.file(QStringLiteral("b"), 2'000'000);
    UtilitiesView view(nullptr, nullptr, junkAt(caches.root()));
    view.resize(1100, 800);
    view.show();
    view.session().scan();
    waitUntilIdle(view.session());
    // Edits a copy and hands it back whole, so the sort and the size filter take effect in a
    // single update.
    UtilityListQuery query = view.session().listQuery();
    query.sortKey = UtilityListQuery::SortKey::name;
    query.sortDirection = UtilityListQuery::SortDirection::ascending;
    query.sizePreset = UtilityListQuery::SizePreset::atLeast1MB;
    view.session().setListQuery(query);
    EXPECT_EQ(vellomar::testing::shownChildren(&view, QStringLiteral("utilityItemRow")).size(), 1);
    EXPECT_TRUE(vellomar::testing::labelText(&view, QStringLiteral("utilityItemsSummary")).startsWith(QStringLiteral("Showing 1 of 2 · ")));

    QTest::mouseClick(shown<QPushButton>(view, "utilityListClearFilters"), Qt::LeftButton);
    // Clearing must lift the size filter without resetting the complete query: both rows return,
    // the clear button goes, and the sort menu still reads by name, ascending.
    EXPECT_FALSE(view.session().listQuery().isFiltering());
    EXPECT_EQ(shown(view, "utilityListClearFilters"), nullptr);
    auto *sort = shown<QToolButton>(view, "utilityListSortMenu");
    ASSERT_NE(sort, nullptr);
    EXPECT_EQ(sort->text(), QStringLiteral("Name ↑"));
    EXPECT_EQ(vellomar::testing::shownChildren(&view, QStringLiteral("utilityItemRow")).size(), 2);
}

TEST(UtilitiesView, ASavedDiskAnalysisShowsItsHogsInANewScreen)
{
    DiskAnalysisSnapshot saved;
    // Set 300 seconds back, which the status line must turn into "5 min. ago".
    saved.scannedAt = QDateTime::currentDateTimeUtc().addSecs(-300);
    // Equals the sum of the three hogs: 400 + 200 + 100 million.
    saved.bytesFound = 700'000'000;
    saved.note = QStringLiteral("Saved note");
    saved.hogs = {{QDir::homePath() + QStringLiteral("/Movies"), 400'000'000, 3, QStringLiteral("media"),
                   DiskHogCategory::videos},
                  {QDir::homePath() + QStringLiteral("/Music"), 200'000'000, 9, QString(), DiskHogCategory::music},
                  {QDir::homePath() + QStringLiteral("/Documents"), 100'000'000, 2, QString(), DiskHogCategory::documents}};
    // Written before the screen is created, because no scan is started here and the stored
    // snapshot is the only source of the rows.
    ASSERT_TRUE(saved.write().ok());
    UtilitiesView view(nullptr);
    view.resize(1100, 800);
    view.show();
    QTest::mouseClick(view.findChild<UtilityToolCard *>(QStringLiteral("utilityDiskAnalysisCard")), Qt::LeftButton);
    // The saved rows may arrive after the click has returned, so the test waits for all three
    // before it reads the texts that go with them.
    EXPECT_TRUE(QTest::qWaitFor(
        [&view] { return vellomar::testing::shownChildren(&view, QStringLiteral("diskHogRow")).size() == 3; }, 30000));
    EXPECT_TRUE(vellomar::testing::labelText(&view, QStringLiteral("diskHogSavedStamp")).startsWith(QStringLiteral("Saved ")));
    EXPECT_TRUE(vellomar::testing::labelText(&view, QStringLiteral("vellOrbitStatus")).startsWith(QStringLiteral("Last scan 5 min. ago · ")));
    EXPECT_EQ(shown<QPushButton>(view, "utilityScanButton")->text(), QStringLiteral("Re-scan"));
    EXPECT_EQ(shown(view, "utilityCleanButton"), nullptr);
    // The snapshot outlives the screen, and a later test that opens Disk Analysis would otherwise
    // start with these hogs.
    DiskAnalysisSnapshot::deleteStored();
}

TEST(UtilitiesView, TheAgePickerIsNamedAge)
{
    FakeMonitor fake;
    UtilitiesView view(fake.monitor.get());
    // The screen is not shown and Downloads Dust is not selected, so the picker must exist, with
    // its name, from construction on.
    auto *picker = view.findChild<QWidget *>(QStringLiteral("downloadsAgePicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->accessibleName(), QStringLiteral("Age"));
}

// At the window's minimum size the tool's title and buttons move under the ring rather than
// past the window's edge.
TEST(UtilitiesView, TheRunHeaderFitsTheMinimumWindow)
{
    FakeMonitor fake;
    // The widths come to 880 and 760. A new screen is built for each, so the second does not
    // inherit the layout of the first.
    for (const int width : {1100 - 220, 980 - 220}) {
        SCOPED_TRACE(width);
        UtilitiesView view(fake.monitor.get());
        view.resize(width, 620);
        view.show();
        // Lets the pending layout work run; positions read earlier could still be those from
        // before the resize.
        QCoreApplication::processEvents();
        auto *clean = shown<QPushButton>(view, "utilityCleanButton");
        ASSERT_NE(clean, nullptr);
        // A widget's own position is relative to its parent, so it is mapped to the screen before
        // being compared with the screen's width.
        const QRect onView(clean->mapTo(&view, QPoint(0, 0)), clean->size());
        EXPECT_LE(onView.right(), view.width());
        // Rules out a fit reached by squeezing the button below the width its text asks for.
        EXPECT_GE(clean->width(), clean->sizeHint().width());
        auto *title = shown<QLabel>(view, "utilityToolTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_LE(title->mapTo(&view, QPoint(title->width(), 0)).x(), view.width());
    }
}

// Work started from the run header (a rescan, a clean, a scan that ends asking for access)
// moves neither the button clicked nor the list under the header, while it runs or after:
// both are looked at whenever they, the ring or the screen paint.
TEST(UtilitiesView, WorkStartedByAClickMovesNothingUnderThePointer)
{
    const struct {
        const char *name;
        const char *button;
        bool scannedBefore;
        bool unreadable;
    } starts[] = {
        {"rescan beside a list", "utilityScanButton", true, false},
        {"clean of the list", "utilityCleanButton", true, false},
        {"scan that ends asking for access", "utilityScanButton", false, true},
    };
    for (const auto &start : starts) {
        SCOPED_TRACE(start.name);
        TestTree caches;
        for (int i = 0; i < 40; ++i)
            caches.file(QStringLiteral("app/c%1").arg(i), 70'000);
        // Stays empty unless the row asks for unreadable folders. It lives inside the loop, so the
        // injected failure ends with its row and does not reach the next.
        std::optional<platform::FaultPlan> faults;
        if (start.unreadable) {
            faults.emplace();
            faults->failOperation(platform::FileOperation::Read, QString(), EACCES);
        }
        UtilityEngineSettings settings = junkAt(caches.root());
        settings.automatedRun = true;
        UtilitiesView view(nullptr, nullptr, std::move(settings));
        view.resize(1100, 800);
        view.show();
        // The places are checked when widgets paint, so the window has to be on screen before they
        // are recorded.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The first two rows need a finished report beside the button. The third starts without
        // one, so its click is the first scan.
        if (start.scannedBefore) {
            view.session().scan();
            waitUntilIdle(view.session());
        }
        auto *clicked = shown<QPushButton>(view, start.button);
        ASSERT_NE(clicked, nullptr);
        ASSERT_TRUE(clicked->isEnabled());
        QWidget *list = shown(view, "utilityItemsList");
        // Set up after the preparing scan and before the click, so only movement caused by the
        // clicked work is counted.
        vellomar::testing::PlaceWatch places(&view);
        places.keep(clicked, QStringLiteral("the button"));
        places.keep(list, QStringLiteral("the list"));
        places.lookAtPaintsOf({clicked, list, &view, view.findChild<QWidget *>(QStringLiteral("vellOrbitProgress"))});
        QTest::mouseClick(clicked, Qt::LeftButton);
        // If the click started nothing, nothing would move and the row would pass without testing
        // a run.
        ASSERT_TRUE(view.session().isBusy());
        waitUntilIdle(view.session());
        // With no look taken, the list of moved widgets would be empty for the wrong reason, so at
        // least one is required.
        ASSERT_TRUE(QTest::qWaitFor([&places] { return places.looks() > 0; }, 5000));
        // Adds a look at the final state, in case the last change came after the last paint that
        // was watched.
        places.look();
        EXPECT_TRUE(places.moved().isEmpty()) << places.moved().join(QStringLiteral(", ")).toStdString()
                                              << " moved in " << places.looks() << " looks";
    }
}
