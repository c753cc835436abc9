#pragma once

#include "utilities/UtilityModels.h"

#include <QDateTime>
#include <QString>

// The fixed texts the utility session publishes: why a tool cannot see its folders, and the
// notes of the reports the session makes itself.
namespace vellomar::utilities {

// Why Junk Sweep cannot read the Library: it cannot be listed, the user closed the panel,
// or the user chose a folder that is neither the home folder nor its Library.
enum class LibraryAccessIssue { missing, notGranted, wrongFolder };

// The note a tool's access-needed report carries, and the short progress message beside it.
[[nodiscard]] QString accessNeededNote(UtilityKind kind);
[[nodiscard]] QString accessNeededMessage(UtilityKind kind);
[[nodiscard]] QString libraryAccessNote(LibraryAccessIssue issue);
[[nodiscard]] QString libraryAccessMessage(LibraryAccessIssue issue);

// The note of the Stability overview built from the stored history.
[[nodiscard]] QString stabilityOverviewNote();
// The note of a Storage Pulse report.
[[nodiscard]] QString storagePulseNote();
// "3 system report(s)": the closing message of a Stability refresh.
[[nodiscard]] QString stabilityReportCountMessage(int count);
// The progress a tool shows before anything ran: idle, "Ready".
[[nodiscard]] UtilityProgress readyProgress();
// "Last scan 3 min. ago · 1.2 MB": when a restored Disk Analysis result was made.
[[nodiscard]] QString lastScanSummary(const QDateTime &scannedAt, int64_t bytesFound, const QDateTime &now);
// "Scan complete · 1.2 MB".
[[nodiscard]] QString scanCompleteMessage(int64_t bytesFound);

} // namespace vellomar::utilities
