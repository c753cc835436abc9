/*
 * Exercises the stability scan, which joins two sources: the report files in the DiagnosticReports
 * folders and the monitor's stored history and preferences. Tests write files or append events,
 * run scanStability and compare the report with the progress it logged. The fixture clears the
 * folder and the store beforehand, since both outlast a single test. Passing a fixed time keeps
 * the ages of files and samples under the test's control.
 */
#include "utilities/StabilityScan.h"

#include "UtilityTestTree.h"
#include "core/files/FolderChoosers.h"
#include "platform/ByteCountText.h"
#include "platform/LaunchArguments.h"
#include "stability/DiagnosticReportListing.h"
#include "stability/StabilityHistoryStore.h"
#include "support/FaultPlan.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vellomar::utilities;
using namespace vellomar::utilities::fixtures;
namespace Store = vellomar::stability::StabilityHistoryStore;
using vellomar::stability::StabilityEvent;
using vellomar::stability::StabilitySampleKind;

namespace {

// The fixture deletes this whole folder before and after each test.
QString reportsFolder()
{
    return vellomar::core::realHomeDirectoryPath() + QStringLiteral("/Library/Logs/DiagnosticReports");
}

class StabilityScan : public ::testing::Test {
protected:
    // Counts such as a sampleCount of 0 hold only from an empty store, so history left by an
    // earlier test has to go first.
    void SetUp() override
    {
        QDir(reportsFolder()).removeRecursively();
        Store::reset();
    }
    void TearDown() override { QDir(reportsFolder()).removeRecursively(); }
};

// Without a name the event carries no process list, which lets a test make a sample that has
// nothing to show as top CPU.
StabilityEvent sample(const QDateTime &ts, std::optional<int64_t> freeBytes, const QString &topName = {})
{
    StabilityEvent event;
    event.ts = ts;
    event.kind = StabilitySampleKind::sample;
    event.freeBytes = freeBytes;
    if (!topName.isEmpty())
        event.topCPU = QList<vellomar::stability::StabilityProcessSnapshot>{{42, topName, std::nullopt, 12.5, 1000}};
    return event;
}

} // namespace

TEST_F(StabilityScan, KeepsTheFortyNewestReports)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 45; ++i) {
        const QString path = reportsFolder() + QStringLiteral("/App%1-2026-01-01-000000.crash").arg(i);
        writeFileOfSize(path, 10);
        // The file names all bear the same date, so the modification time sets the order: App0 is
        // newest, App39 the last one kept, and App40 to App44 fall away.
        setModified(path, now.addSecs(-i));
    }
    ProgressLog log;
    const UtilityReport report = scanStability(log.sink(), false, now);
    ASSERT_TRUE(report.stability.has_value());
    EXPECT_EQ(report.stability->reports.size(), 40);
    EXPECT_EQ(report.stability->reports.first().processName, QStringLiteral("App0"));
    // Holds the number of reports here, not their size: 40 files of 10 bytes would be 400.
    EXPECT_EQ(report.bytesFound, 40);
    EXPECT_EQ(report.itemCount, 40);
    EXPECT_FALSE(report.needsFolderAccess);
    EXPECT_TRUE(report.items.isEmpty());
    EXPECT_TRUE(report.note.startsWith(QStringLiteral("Vellomar does not prevent freezes.")));
    const QList<UtilityProgress> expected{
        {UtilityPhase::scanning, 0.2, 0, 0, {}, QStringLiteral("Reading DiagnosticReports\u2026")},
        {UtilityPhase::scanning, 0.7, 40, 0, {}, QStringLiteral("Loading monitor history\u2026")},
        {UtilityPhase::ready, 1.0, 40, 0, {}, QStringLiteral("40 report(s)")},
    };
    EXPECT_EQ(log.values, expected);
}

TEST_F(StabilityScan, NewestSampleGivesTopListsAndNote)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ProgressLog log;
    UtilityReport report = scanStability(log.sink(), false, now);
    ASSERT_TRUE(report.stability.has_value());
    EXPECT_TRUE(report.stability->recentTopCPU.isEmpty());
    EXPECT_TRUE(report.stability->lastEventNote.isEmpty());
    EXPECT_EQ(report.stability->coverage.sampleCount, 0);

    EXPECT_TRUE(Store::savePrefs({true, true, true}).ok());
    ASSERT_TRUE(Store::appendEvent(sample(now.addSecs(-120), 5000000, QStringLiteral("Busy"))).ok());
    // Newer than "Busy" but without a process or a free figure. The scan takes the newest sample
    // as it is and does not look back for a fuller one, so the top list stays empty and the note
    // shows 0 bytes free.
    ASSERT_TRUE(Store::appendEvent(sample(now.addSecs(-60), std::nullopt)).ok());
    report = scanStability(log.sink(), false, now);
    ASSERT_TRUE(report.stability.has_value());
    EXPECT_TRUE(report.stability->recentTopCPU.isEmpty());
    EXPECT_EQ(report.stability->lastEventNote,
              QStringLiteral("Last sample \u00b7 ") + vellomar::platform::formatByteCount(0) + QStringLiteral(" free (approx.)"));
    EXPECT_EQ(report.stability->coverage.sampleCount, 2);
    EXPECT_TRUE(report.stability->coverage.monitorEnabled);
    EXPECT_TRUE(report.stability->coverage.monitorPaused);
    EXPECT_TRUE(report.stability->loginItemMessage.isEmpty());

    ASSERT_TRUE(Store::appendEvent(sample(now.addSecs(-30), 7000, QStringLiteral("Busy"))).ok());
    report = scanStability(log.sink(), false, now);
    ASSERT_EQ(report.stability->recentTopCPU.size(), 1);
    EXPECT_EQ(report.stability->recentTopCPU.first().name, QStringLiteral("Busy"));
    // The expected note comes from a sample with another time and no process, so a text that
    // depended on either would differ.
    EXPECT_EQ(report.stability->lastEventNote, lastSampleNote(sample(now, 7000)));
}

TEST_F(StabilityScan, MissingReportFoldersMeanNoReportsNotNoAccess)
{
    // A Linux home has no Library: that is nothing to list, not a refusal.
    ProgressLog log;
    const UtilityReport report = scanStability(log.sink(), false);
    EXPECT_FALSE(report.needsFolderAccess);
    EXPECT_EQ(log.values.last().phase, UtilityPhase::ready);
}

TEST_F(StabilityScan, UnlistableReportFoldersNeedAccessOutsideAutomatedRuns)
{
    // The folder has to exist, else the scan would meet a missing folder, which counts as no
    // reports rather than as a refusal.
    QDir().mkpath(reportsFolder());
    vellomar::platform::FaultPlan faults;
    // Every default folder is made to fail, so none is left that could be listed.
    for (const QString &folder : vellomar::stability::defaultDiagnosticReportFolders())
        faults.failOperation(vellomar::platform::FileOperation::Read, folder, EACCES);
    // Saved so the test can see that the monitor's state is still reported when the report files
    // cannot be read.
    EXPECT_TRUE(Store::savePrefs({true, false, true}).ok());
    ProgressLog log;
    const UtilityReport report = scanStability(log.sink(), false);
    EXPECT_TRUE(report.needsFolderAccess);
    EXPECT_EQ(report.itemCount, 0);
    ASSERT_TRUE(report.stability.has_value());
    EXPECT_TRUE(report.stability->reports.isEmpty());
    EXPECT_TRUE(report.stability->coverage.monitorEnabled);
    EXPECT_TRUE(report.note.startsWith(QStringLiteral("Vellomar can\u2019t read your DiagnosticReports folder")));
    EXPECT_EQ(log.values.last(), (UtilityProgress{UtilityPhase::ready, 1.0, 0, 0, {}, QStringLiteral("Reports access needed")}));

    // The faults are still in force; only the flag differs, and with it the request for access is
    // dropped.
    const UtilityReport automated = scanStability(log.sink(), true);
    EXPECT_FALSE(automated.needsFolderAccess);
}
