#pragma once

#include "stability/DiagnosticReportEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Finding this user's crash and hang reports. Read only (except the export of new system crash
// records before a default listing); any thread.
namespace vellomar::stability {

// "crash", "hang", "spin", "ips": the only extensions listed, compared lower-cased.
[[nodiscard]] const QStringList &diagnosticReportExtensions();

// Under the real home folder (the fixture home in automated runs):
// "Library/Logs/DiagnosticReports" and its "Retired" folder, then the folder the system's
// crash records are exported into.
[[nodiscard]] QStringList defaultDiagnosticReportFolders();

// The regular files with a report extension in each folder (not hidden, not below it)
// modified within 30 days of `now`, newest first (equal dates keep folder order, then listing
// order), at most `limit`. Without `folders` the default folders are read (export the
// system's new crash records first, exportNewCoredumpReports, to list them too). A folder that is
// missing or cannot be listed adds nothing; a file whose date cannot be read is dated `now`.
// Only regular files: a FIFO or device named like a report would block whoever opens it.
[[nodiscard]] QList<DiagnosticReportEntry> listDiagnosticReports(const std::optional<QStringList> &folders,
                                                                 int limit, const QDateTime &now);

// The process a report is about, from its file name: the name without extension, cut before
// the first "-YYYY-MM-DD", else before the first "_"; the whole name when the cut is empty.
[[nodiscard]] QString diagnosticReportProcessName(const QString &path);

} // namespace vellomar::stability
