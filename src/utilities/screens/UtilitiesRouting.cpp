/*
 * Decides which results pane, which action buttons and which empty-list text suit a tool's state,
 * without touching a widget. Each function works from its arguments alone and keeps nothing
 * between calls, so a caller asks again whenever the selection, the report or the busy flag
 * changes.
 */
#include "utilities/screens/UtilitiesRouting.h"

#include "utilities/screens/UtilityToolPresentation.h"

namespace vellomar::utilities {

ResultsRoute routeResults(UtilityKind selected, const std::optional<UtilityReport> &report, bool isBusy)
{
    // Tested before the report, so Stability gets its own panes without any scan and also while
    // busy.
    if (selected == UtilityKind::stability)
        return {ResultsPane::stability, {}};
    // The busy flag matters only without a report: once there is one, its results stay up during a
    // re-scan.
    if (!report) {
        if (isBusy)
            return {ResultsPane::message, QStringLiteral("Scanning… Vell Orbit updates as work progresses.")};
        if (selected == UtilityKind::diskAnalysis)
            return {ResultsPane::message, QStringLiteral("Scan once to map large folders under your home. "
                                                         "Results stay here until you Re-scan.")};
        return {ResultsPane::message, QStringLiteral("Scan to see what Vellomar can reclaim safely.")};
    }
    // Goes by the report's kind, not by the selected tool, so the pane fits the data it has to
    // draw.
    switch (report->kind) {
    case UtilityKind::memoryRelief: return {ResultsPane::runningApps, {}};
    case UtilityKind::stability: return {ResultsPane::stability, {}};
    case UtilityKind::diskAnalysis: return {ResultsPane::diskHogs, {}};
    case UtilityKind::storagePulse: return {ResultsPane::storage, {}};
    // These two share the plain item list returned after the switch.
    case UtilityKind::junkSweep:
    case UtilityKind::downloadsDust: break;
    }
    return {ResultsPane::items, {}};
}

ActionBar actionBar(UtilityKind selected, const std::optional<UtilityReport> &report, bool isBusy, bool canClean,
                    const QString &scanTitle)
{
    ActionBar bar;
    // No report yet counts as no need for access, so the bar then starts with Scan as the
    // prominent button.
    bar.showsAllowAccess = report && report->needsFolderAccess;
    if (bar.showsAllowAccess)
        bar.allowAccessTitle = selected == UtilityKind::junkSweep ? QStringLiteral("Allow Library Access")
                                                                  : QStringLiteral("Allow Access");
    // Allow Access and Scan are never prominent together: the one needed first stands out.
    bar.scanIsProminent = !bar.showsAllowAccess;
    bar.scanTitle = scanTitle;
    bar.showsClean = selected == UtilityKind::junkSweep || selected == UtilityKind::memoryRelief
        || selected == UtilityKind::downloadsDust;
    if (bar.showsClean)
        bar.cleanTitle = selected == UtilityKind::memoryRelief ? QStringLiteral("Quit selected")
                                                               : QStringLiteral("Clean selected");
    // Does not take isBusy into account; that is carried by actionsEnabled, so the view has to
    // respect both flags.
    bar.cleanEnabled = canClean;
    bar.showsCancel = isBusy;
    bar.actionsEnabled = !isBusy;
    return bar;
}

QString itemsEmptyText(const UtilityReport &report)
{
    // Missing access is tested first, because an empty list then says nothing about what the
    // folders hold.
    if (report.needsFolderAccess) {
        if (report.kind == UtilityKind::junkSweep)
            return QStringLiteral("Allow Library access above — Junk Sweep can’t see caches or logs without it.");
        return QStringLiteral("Allow access above — ") + toolTitle(report.kind)
            + QStringLiteral(" can’t see the folders it needs.");
    }
    // Comes before the "nothing found" texts, so a list emptied by cleaning is not reported as a
    // scan without results.
    if (report.bytesFreed > 0)
        return QStringLiteral("All selected items were moved to Trash.");
    if (report.kind != UtilityKind::junkSweep)
        return QStringLiteral("Nothing found.");
    return QStringLiteral("Nothing cleanable found in Library caches, logs, or Xcode folders.");
}

} // namespace vellomar::utilities
