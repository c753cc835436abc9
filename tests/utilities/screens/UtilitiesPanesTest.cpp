/*
 * Checks the functions that decide what the utilities screen shows, then builds the panes that
 * show it. The routing tests are tables whose rows pair a tool, a report or none, and a state with
 * the expected outcome, and one loop runs over the rows. The pane tests hand made-up hogs,
 * snapshots and summaries to the widgets and find the results by object name, so renaming a widget
 * breaks them. No session is created and nothing is scanned; a report holds just the fields its
 * case needs.
 */
#include "utilities/screens/MemoryDiskStoragePanes.h"
#include "utilities/screens/StabilityPanes.h"
#include "utilities/screens/UtilitiesRouting.h"
#include "utilities/screens/UtilityToolPresentation.h"
#include "utilities/UtilitySessionTexts.h"

#include "platform/ByteCountText.h"
#include "support/ScreenTestSupport.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace vellomar;
using namespace vellomar::utilities;

namespace {

// The other fields keep their defaults, so a row's outcome can come only from the kind and the
// access flag. A case that needs more, such as freed bytes, sets it on the returned copy.
UtilityReport reportOf(UtilityKind kind, bool needsAccess = false)
{
    UtilityReport report;
    report.kind = kind;
    report.needsFolderAccess = needsAccess;
    return report;
}

} // namespace

// The rows follow three rules: stability has its own pane with or without a report; another tool
// without a report gets a message; and once there is a report, its kind picks the pane even during
// a run.
TEST(UtilitiesRouting, ResultsPaneFollowsTheToolAndTheReportKind)
{
    using K = UtilityKind;
    // Shared by the three idle rows with no report whose tool has no wording of its own; disk
    // analysis spells out a different hint in its row.
    const QString scanHint = QStringLiteral("Scan to see what Vellomar can reclaim safely.");
    const struct {
        K selected;
        std::optional<UtilityReport> report;
        bool busy;
        ResultsRoute route;
    } cases[] = {
        {K::stability, std::nullopt, false, {ResultsPane::stability, {}}},
        {K::stability, std::nullopt, true, {ResultsPane::stability, {}}},
        {K::junkSweep, std::nullopt, false, {ResultsPane::message, scanHint}},
        {K::memoryRelief, std::nullopt, false, {ResultsPane::message, scanHint}},
        {K::storagePulse, std::nullopt, false, {ResultsPane::message, scanHint}},
        {K::diskAnalysis, std::nullopt, false,
         {ResultsPane::message, QStringLiteral("Scan once to map large folders under your home. Results stay "
                                               "here until you Re-scan.")}},
        {K::diskAnalysis, std::nullopt, true,
         {ResultsPane::message, QStringLiteral("Scanning… Vell Orbit updates as work progresses.")}},
        {K::junkSweep, reportOf(K::junkSweep), false, {ResultsPane::items, {}}},
        {K::downloadsDust, reportOf(K::downloadsDust), true, {ResultsPane::items, {}}},
        {K::memoryRelief, reportOf(K::memoryRelief), false, {ResultsPane::runningApps, {}}},
        {K::diskAnalysis, reportOf(K::diskAnalysis), false, {ResultsPane::diskHogs, {}}},
        {K::storagePulse, reportOf(K::storagePulse), false, {ResultsPane::storage, {}}},
        // The report's kind decides, not the tool shown.
        {K::junkSweep, reportOf(K::stability), false, {ResultsPane::stability, {}}},
    };
    for (const auto &entry : cases) {
        // The comparison sits in a loop, so a failure would point at the same place whichever row
        // caused it. Tools repeat in the table, hence the report and busy marks beside the name.
        SCOPED_TRACE(rawValue(entry.selected).toStdString() + (entry.report ? " report" : "") + (entry.busy ? " busy" : ""));
        EXPECT_EQ(routeResults(entry.selected, entry.report, entry.busy), entry.route);
    }
}

TEST(UtilitiesRouting, ActionBarPerToolAndState)
{
    using K = UtilityKind;
    const struct {
        K kind;
        std::optional<UtilityReport> report;
        bool busy;
        bool canClean;
        QString allowTitle; // empty: no allow-access button
        QString cleanTitle; // empty: no clean button
    } cases[] = {
        {K::junkSweep, std::nullopt, false, false, {}, QStringLiteral("Clean selected")},
        {K::junkSweep, reportOf(K::junkSweep, true), false, false, QStringLiteral("Allow Library Access"),
         QStringLiteral("Clean selected")},
        {K::downloadsDust, reportOf(K::downloadsDust, true), true, false, QStringLiteral("Allow Access"),
         QStringLiteral("Clean selected")},
        {K::memoryRelief, reportOf(K::memoryRelief), false, true, {}, QStringLiteral("Quit selected")},
        {K::stability, reportOf(K::stability), false, false, {}, {}},
        {K::diskAnalysis, std::nullopt, true, false, {}, {}},
        {K::storagePulse, reportOf(K::storagePulse), false, false, {}, {}},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(rawValue(entry.kind).toStdString() + (entry.busy ? " busy" : ""));
        const ActionBar bar = actionBar(entry.kind, entry.report, entry.busy, entry.canClean, QStringLiteral("Scan"));
        // An empty expected title stands for a hidden button, so one column checks both the flag
        // and the text. Junk Sweep without a report has an empty allowTitle, which expects
        // showsAllowAccess to be false and the title to be empty.
        EXPECT_EQ(bar.showsAllowAccess, !entry.allowTitle.isEmpty());
        EXPECT_EQ(bar.allowAccessTitle, entry.allowTitle);
        // Scan gives up its prominence exactly when the access button is there. Busy plays no
        // part: the running Downloads Dust row loses it for its access title, the running Disk
        // Analysis row keeps it.
        EXPECT_EQ(bar.scanIsProminent, entry.allowTitle.isEmpty());
        EXPECT_EQ(bar.showsClean, !entry.cleanTitle.isEmpty());
        EXPECT_EQ(bar.cleanTitle, entry.cleanTitle);
        // The caller decides whether cleaning is possible and the bar passes that on. A run is
        // reported separately through actionsEnabled, so a button has to respect both flags.
        EXPECT_EQ(bar.cleanEnabled, entry.canClean);
        EXPECT_EQ(bar.showsCancel, entry.busy);
        EXPECT_EQ(bar.actionsEnabled, !entry.busy);
    }
}

TEST(UtilitiesRouting, EmptyItemsTexts)
{
    UtilityReport freed = reportOf(UtilityKind::downloadsDust);
    // Freed bytes with no items left mean that a clean emptied the list. The fourth row is the
    // same tool with nothing freed and must read "Nothing found." instead.
    freed.bytesFreed = 10;
    const struct {
        UtilityReport report;
        QString text;
    } cases[] = {
        {reportOf(UtilityKind::junkSweep, true),
         QStringLiteral("Allow Library access above — Junk Sweep can’t see caches or logs without it.")},
        {reportOf(UtilityKind::downloadsDust, true),
         QStringLiteral("Allow access above — Downloads Dust can’t see the folders it needs.")},
        {freed, QStringLiteral("All selected items were moved to Trash.")},
        {reportOf(UtilityKind::downloadsDust), QStringLiteral("Nothing found.")},
        {reportOf(UtilityKind::junkSweep),
         QStringLiteral("Nothing cleanable found in Library caches, logs, or Xcode folders.")},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(itemsEmptyText(entry.report), entry.text);
}

TEST(UtilitiesPanes, DiskBarsScaleToTheLargestHog)
{
    const QList<DiskHog> hogs{{QStringLiteral("/h/a"), 400'000'000}, {QStringLiteral("/h/b"), 200'000'000},
                              {QStringLiteral("/h/c"), 100'000'000}};
    // One scale serves the whole list, which makes the bars comparable. The largest hog sets it to
    // 400,000,000, so the others get 200/400 = 0.5 and 100/400 = 0.25.
    const int64_t scale = diskBarScale(hogs);
    EXPECT_DOUBLE_EQ(diskBarFraction(hogs[0], scale), 1.0);
    EXPECT_DOUBLE_EQ(diskBarFraction(hogs[1], scale), 0.5);
    EXPECT_DOUBLE_EQ(diskBarFraction(hogs[2], scale), 0.25);

    const QList<DiskHog> zero{{QStringLiteral("/h/empty"), 0}};
    // The scale never drops below 1, for a list of empty folders as for an empty list. A
    // zero-sized hog then gets 0/1 = 0.0, where a scale of 0 would make the fraction undefined.
    EXPECT_EQ(diskBarScale(zero), 1);
    EXPECT_EQ(diskBarScale({}), 1);
    EXPECT_DOUBLE_EQ(diskBarFraction(zero[0], diskBarScale(zero)), 0.0);

    // The pane has no parent here, so the smart pointer deletes it together with its child
    // widgets. Passing no second value is what the check for a missing saved stamp relies on.
    std::unique_ptr<QWidget> pane(makeDiskHogPane(hogs, std::nullopt));
    const auto bars = vellomar::testing::shownChildren(pane.get(), QStringLiteral("diskHogBar"));
    // Stops the test on a wrong count, because the next check indexes the second bar.
    ASSERT_EQ(bars.size(), 3);
    EXPECT_DOUBLE_EQ(bars[1]->property("fillFraction").toDouble(), 0.5);
    EXPECT_TRUE(vellomar::testing::shownChildren(pane.get(), QStringLiteral("diskHogSavedStamp")).isEmpty());
}

TEST(UtilitiesPanes, StorageCardClampsTheCacheGapAndNeedsASnapshot)
{
    // The gap is the third number minus the second: 450 - 300 = 150, while 200 - 300 = -100 is cut
    // to 0 so that a negative size is never shown.
    EXPECT_EQ(clearableCacheBytes({1000, 300, 200, 0}), 0);
    EXPECT_EQ(clearableCacheBytes({1000, 300, 450, 0}), 150);
    // Without a snapshot there is no card at all, so a caller has to expect null.
    EXPECT_EQ(makeStoragePane(std::nullopt), nullptr);
    std::unique_ptr<QWidget> card(makeStoragePane(StorageSnapshot{1000, 300, 200, 0}));
    const auto figures = vellomar::testing::shownChildren<QLabel>(card.get(), QStringLiteral("storageFigure"));
    ASSERT_EQ(figures.size(), 4);
    // This snapshot is the one with the negative gap, so the fourth figure must show the clamped
    // zero. The expected text comes from the shared formatter, which leaves its wording free to
    // change.
    EXPECT_EQ(figures[3]->text(), platform::formatByteCount(0));
}

TEST(UtilitiesPanes, StabilityListsAreCapped)
{
    // One decimal is kept even for a whole number: 3.14159 becomes 3.1% and 0 becomes 0.0%.
    EXPECT_EQ(cpuShareText(3.14159), QStringLiteral("3.1%"));
    EXPECT_EQ(cpuShareText(0), QStringLiteral("0.0%"));

    stability::StabilitySummary summary;
    // Both lists are filled past their limits, 15 processes for 8 rows and 40 reports for 25, so a
    // lost cap shows up as a higher count.
    for (int i = 0; i < 15; ++i)
        summary.recentTopCPU.append({i, QStringLiteral("p%1").arg(i), std::nullopt, 1.5, 1000});
    for (int i = 0; i < 40; ++i)
        summary.reports.append({QStringLiteral("/r/%1.crash").arg(i), QStringLiteral("P%1").arg(i),
                                stability::DiagnosticReportKind::crash, QDateTime::currentDateTimeUtc()});
    StabilityPanes panes(nullptr, {});
    panes.showSummary(summary);
    EXPECT_EQ(vellomar::testing::shownChildren(&panes, QStringLiteral("utilityStabilityProcessRow")).size(), 8);
    EXPECT_EQ(vellomar::testing::shownChildren(&panes, QStringLiteral("utilityStabilityReportRow")).size(), 25);
    // Without a monitor it reads off and cannot be started here.
    EXPECT_EQ(vellomar::testing::labelText(&panes, QStringLiteral("utilityStabilityMonitorStatus")), monitorStatusText(false, false));
    auto *start = panes.findChild<QPushButton *>(QStringLiteral("utilityStabilityStartMonitor"));
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(start->isEnabled());

    // A second summary must replace the first in the same panes: the 25 report rows go and a
    // single empty text takes their place.
    panes.showSummary({});
    EXPECT_TRUE(vellomar::testing::shownChildren(&panes, QStringLiteral("utilityStabilityReportRow")).isEmpty());
    EXPECT_EQ(vellomar::testing::shownChildren(&panes, QStringLiteral("utilityStabilityReportsEmpty")).size(), 1);
    EXPECT_TRUE(vellomar::testing::labelText(&panes, QStringLiteral("utilityStabilityReportsEmpty"))
                    .startsWith(QStringLiteral("No crash/hang reports listed yet. Click Refresh to look for crash reports again")));
}

TEST(UtilitiesPanes, DatesReadWithTheAbbreviatedMonthAndTheShortTime)
{
    // The 42 seconds are there to be searched for: ":42" cannot come from 13:05, so finding it
    // means seconds were printed. The rest of the time is left unchecked.
    const QDateTime date(QDate(2026, 12, 16), QTime(13, 5, 42));
    const QString text = savedStampText(date);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Saved Dec 16, 2026, "))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral(":42"))) << text.toStdString();

    stability::StabilitySummary summary;
    summary.reports.append({QStringLiteral("/r/a.crash"), QStringLiteral("A"), stability::DiagnosticReportKind::crash, date});
    StabilityPanes panes(nullptr, {});
    panes.showSummary(summary);
    bool shown = false;
    // The date is looked for in all labels, and one match is enough; the |= keeps an earlier hit
    // when later labels differ.
    for (const QLabel *label : panes.findChildren<QLabel *>())
        shown |= label->text().startsWith(QStringLiteral("Dec 16, 2026, "));
    EXPECT_TRUE(shown);
}

// The Maintain screen names the places and gestures of this desktop, not a Mac's.
TEST(UtilitiesPanes, TextsNameTheTrayClicksAndTheHomeNotMacPlaces)
{
    const struct {
        QString shown;
        QString expected;
    } cases[] = {
        {monitorStatusText(false, false), QStringLiteral("Samples every 60s · keeps 7 days locally · tray Quit stops everything.")},
        {monitorStatusText(true, false),
         QStringLiteral("Monitor on. Closing this window keeps the tray sampler running. Quit from the tray icon to stop.")},
        {toolSubtitle(UtilityKind::diskAnalysis), QStringLiteral("Real folders under your home")},
        {storagePulseNote(),
         QStringLiteral("Space the system reserves is not counted \u2014 Vellomar does not claim to reclaim it.")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.shown, c.expected);

    StabilityPanes panes(nullptr, {});
    panes.showSummary({});
    QStringList texts;
    for (const QLabel *label : panes.findChildren<QLabel *>())
        texts.append(label->text());
    // The line break keeps the end of one label and the start of the next from forming a phrase
    // that neither contains.
    const QString all = texts.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("Click a row for a plain-English analysis"))) << all.toStdString();
    // The comparison is case-sensitive, and the space after "Tap" keeps longer words that begin
    // with it from matching.
    for (const char *macWord : {"menu bar", "Tap ", "Apple", "System Settings", "Login Items"})
        EXPECT_FALSE(all.contains(QLatin1String(macWord))) << macWord;
}
