/*
 * Supplies the English wording for the tools: a long note for a report, a short message for the
 * progress beside it, and the lines built from a count, a date or a byte figure. Each access note
 * has a matching short message chosen by the same value, so the two have to be changed together.
 * Junk Sweep's pair is taken from the library functions with the `missing` issue, which keeps its
 * first request and its later ones worded in one place. Nothing here holds state.
 */
#include "utilities/UtilitySessionTexts.h"

#include "platform/ByteCountText.h"
#include "stability/StabilityMonitorController.h"

namespace vellomar::utilities {

QString accessNeededNote(UtilityKind kind)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a kind is added.
    switch (kind) {
    case UtilityKind::junkSweep: return libraryAccessNote(LibraryAccessIssue::missing);
    case UtilityKind::stability:
        return QStringLiteral("Vellomar can’t read your DiagnosticReports folder, so it can’t tell “no crashes” from "
                              "“not allowed to look”. Allow access to list crash and hang reports.");
    case UtilityKind::downloadsDust:
        return QStringLiteral("Vellomar can’t see your Downloads folder, so it can’t tell “nothing old” from “not "
                              "allowed to look”. Allow access to scan it.");
    case UtilityKind::diskAnalysis:
        return QStringLiteral("Vellomar can’t see your home folders, so it can’t tell “nothing large” from “not "
                              "allowed to look”. Allow access to map what is using space.");
    // These two kinds have no wording of their own and leave the switch for the general sentence,
    // which also answers a value outside the enumeration.
    case UtilityKind::memoryRelief:
    case UtilityKind::storagePulse: break;
    }
    return QStringLiteral("Vellomar needs folder access to complete this scan.");
}

QString accessNeededMessage(UtilityKind kind)
{
    switch (kind) {
    case UtilityKind::junkSweep: return libraryAccessMessage(LibraryAccessIssue::missing);
    case UtilityKind::stability: return QStringLiteral("Reports access needed");
    case UtilityKind::downloadsDust: return QStringLiteral("Downloads access needed");
    case UtilityKind::diskAnalysis: return QStringLiteral("Home folder access needed");
    case UtilityKind::memoryRelief:
    case UtilityKind::storagePulse: break;
    }
    return QStringLiteral("Folder access needed");
}

QString libraryAccessNote(LibraryAccessIssue issue)
{
    switch (issue) {
    // `missing` shares the closing return, so a value that matches no case also reads as a first
    // request for access.
    case LibraryAccessIssue::missing: break;
    case LibraryAccessIssue::notGranted:
        return QStringLiteral("Library access was not granted. Junk Sweep can’t find caches, logs, or Xcode junk "
                              "without it — allow access to continue.");
    case LibraryAccessIssue::wrongFolder:
        return QStringLiteral("Select your home folder or the Library folder inside it, then click Allow Access.");
    }
    return QStringLiteral("Junk Sweep needs access to your Library folder to find caches, logs, and Xcode junk. "
                          "Without that permission, it can’t clean anything.");
}

QString libraryAccessMessage(LibraryAccessIssue issue)
{
    switch (issue) {
    case LibraryAccessIssue::missing: break;
    case LibraryAccessIssue::notGranted: return QStringLiteral("Access not granted");
    case LibraryAccessIssue::wrongFolder: return QStringLiteral("Select Home or Library");
    }
    return QStringLiteral("Library access needed");
}

QString stabilityOverviewNote()
{
    return QStringLiteral("Vellomar does not prevent freezes. Start the optional monitor anytime — Refresh loads "
                          "the system’s crash/hang reports.");
}

QString storagePulseNote()
{
    return QStringLiteral("Space the system reserves is not counted — Vellomar does not claim to reclaim it.");
}

// The wording does not branch on the number: 1 gives "1 system report(s)" and 0 gives "0 system
// report(s)".
QString stabilityReportCountMessage(int count)
{
    return QString::number(count) + QStringLiteral(" system report(s)");
}

UtilityProgress readyProgress()
{
    // The values are matched by position, so a change in the field order of `UtilityProgress` has
    // to be followed here; the two integer zeros could swap places without an error.
    return {UtilityPhase::idle, 0.0, 0, 0, {}, QStringLiteral("Ready")};
}

// The caller passes `now` instead of the clock being read here, so the age in the text is measured
// against a moment the caller controls.
QString lastScanSummary(const QDateTime &scannedAt, int64_t bytesFound, const QDateTime &now)
{
    return QStringLiteral("Last scan ") + stability::shortRelativeTime(scannedAt, now) + QStringLiteral(" · ")
        + platform::formatByteCount(bytesFound);
}

QString scanCompleteMessage(int64_t bytesFound)
{
    return QStringLiteral("Scan complete · ") + platform::formatByteCount(bytesFound);
}

} // namespace vellomar::utilities
