/*
 * Builds the stability report from two sources: the diagnostic report files and the monitor's
 * stored history. Outside automated runs it first checks that report folders can be listed, then
 * exports new crash records, which has to happen before the listing for them to appear in it.
 * Lacking access ends the run early, though the history's coverage is still returned. A failed
 * export does not stop the run; its error travels with the finished report.
 */
#include "utilities/StabilityScan.h"

#include "platform/ByteCountText.h"
#include "platform/FileListing.h"
#include "platform/FileOps.h"
#include "stability/CoredumpReportExport.h"
#include "stability/DiagnosticReportListing.h"
#include "stability/StabilityHistoryStore.h"

namespace vellomar::utilities {
namespace {

constexpr int kReportLimit = 40;

const QString kAccessNote = QStringLiteral(
    "Vellomar can\u2019t read your DiagnosticReports folder, so it can\u2019t tell \u201cno crashes\u201d from \u201cnot "
    "allowed to look\u201d. Allow access to list crash and hang reports.");

// Missing report folders are the usual case on Linux (the home has no Library), and mean
// there is nothing to list. Access is lacking only when report folders exist and not one of
// them can be listed.
bool reportsAreReadable()
{
    bool anyExists = false;
    for (const QString &folder : stability::defaultDiagnosticReportFolders()) {
        if (!platform::entryExists(folder))
            continue;
        anyExists = true;
        // One folder that can be listed is enough, even if others cannot.
        if (platform::listFolder(folder, false).ok())
            return true;
    }
    return !anyExists;
}

stability::StabilitySummary historySummary(const QDateTime &now)
{
    namespace Store = stability::StabilityHistoryStore;
    // Default preferences stand in when none can be loaded, so coverage is computed either way.
    const stability::StabilityPrefs prefs = Store::loadPrefs().value_or(stability::StabilityPrefs{});
    stability::StabilitySummary summary;
    summary.coverage = stability::StabilityCoverage::compute(Store::readEvents(), now, prefs.monitoringEnabled, prefs.paused);
    return summary;
}

} // namespace

QString lastSampleNote(const stability::StabilityEvent &event)
{
    return QStringLiteral("Last sample \u00b7 ") + platform::formatByteCount(event.freeBytes.value_or(0))
        + QStringLiteral(" free (approx.)");
}

UtilityReport scanStability(const ProgressSink &progress, bool automatedRun, const QDateTime &now)
{
    progress({UtilityPhase::scanning, 0.2, 0, 0, {}, QStringLiteral("Reading DiagnosticReports\u2026")});
    if (!automatedRun && !reportsAreReadable()) {
        progress({UtilityPhase::ready, 1.0, 0, 0, {}, QStringLiteral("Reports access needed")});
        UtilityReport report = UtilityReport::accessNeeded(UtilityKind::stability, kAccessNote);
        // The history does not depend on the report folders, so its coverage can be shown even
        // while access is missing.
        report.stability = historySummary(now);
        return report;
    }
    // The system's crash records become report files first, so one listing shows them all.
    const platform::Status exported = automatedRun ? platform::Status() : stability::exportNewCoredumpReports(now);
    const QList<stability::DiagnosticReportEntry> reports =
        stability::listDiagnosticReports(std::nullopt, kReportLimit, now);
    const auto n = int(reports.size());
    progress({UtilityPhase::scanning, 0.7, n, 0, {}, QStringLiteral("Loading monitor history\u2026")});

    stability::StabilitySummary summary = historySummary(now);
    summary.reports = reports;
    // Without a stored sample the top lists and the note keep their default values.
    if (const auto last = stability::StabilityHistoryStore::lastSampleEvent()) {
        summary.recentTopCPU = last->topCPU.value_or(QList<stability::StabilityProcessSnapshot>{});
        summary.recentTopRAM = last->topRAM.value_or(QList<stability::StabilityProcessSnapshot>{});
        summary.lastEventNote = lastSampleNote(*last);
    }
    progress({UtilityPhase::ready, 1.0, n, 0, {}, QStringLiteral("%1 report(s)").arg(n)});

    UtilityReport report;
    report.kind = UtilityKind::stability;
    report.stability = summary;
    // Holds the number of reports, not a size: 12 reports give 12 here and in itemCount. The
    // progress calls above pass the same count in their byte field.
    report.bytesFound = n;
    report.itemCount = n;
    report.note = QStringLiteral("Vellomar does not prevent freezes. Crash/hang rows are the system\u2019s reports. "
                                 "CPU/RAM history exists only while the optional monitor was running.");
    // The reports already listed are kept; the failure is added beside them with its original code
    // and a prefixed message.
    if (!exported.ok())
        report.saveFailure = platform::Error{
            exported.error().code,
            QStringLiteral("Crash reports could not be saved: %1").arg(exported.error().message)};
    return report;
}

} // namespace vellomar::utilities
