#pragma once

#include "platform/CoredumpJournal.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Turns systemd-coredump's journal records of this user into crash reports in the legacy text
// layout the analysis reads, written once each into a folder of our cache that the report
// listing reads as its third folder.
namespace vellomar::stability {

// One crash as the journal recorded it.
struct CoredumpCrash {
    QString commandName; // made safe for a file name and a report line
    int64_t pid = 0;
    int64_t crashedThread = 0;
    QString executablePath;
    QDateTime time;
    int signal = 0;
    QString signalName; // "SIGSEGV"
    QStringList frames; // the crashed thread's stack, "0   0x… symbol (module + 0x…)"
    QString key;        // identifies the record across listings
};

// None for a record that is not a crash of a process (no pid or no time).
[[nodiscard]] std::optional<CoredumpCrash> coredumpCrashFromFields(const platform::JournalFields &fields);

// The command name is outside input: "/" and control characters become "_", and so does a
// leading "." (no hidden or path-like names); an empty name reads "unknown".
[[nodiscard]] QString safeCommandName(const QByteArray &name);

// "Date/Time: …", "Exception Type: Signal 11 (SIGSEGV)", "Process: comm [pid]", "Path: …", then
// the crashed thread's frames numbered from 0.
[[nodiscard]] QByteArray legacyCrashText(const CoredumpCrash &crash);
// "<comm>-YYYY-MM-DD-HHMMSS.crash" in local time.
[[nodiscard]] QString exportFileName(const CoredumpCrash &crash);

// $XDG_CACHE_HOME/Vellomar/DiagnosticReports (inside the fixture home in automated runs).
[[nodiscard]] QString exportedReportsFolder();

struct CoredumpExport {
    int written = 0;         // reports written
    platform::Status status; // the first report or ledger that could not be written, and why
};

// Writes each record not exported before into `folder`, atomically, dated at the crash;
// remembers what it wrote in the folder's hidden ledger so a report the user removed does not
// come back. A report that cannot be written is skipped (the next export tries it again).
[[nodiscard]] CoredumpExport exportCoredumpReports(const QList<platform::JournalFields> &records,
                                                   const QString &folder);

// Reads this user's records of the last 30 days from the journal and exports the new ones.
// Nothing without a journal. The caller decides whether to export: an automated run never
// does, so a fixture home never holds the machine's real crashes.
// The status is the export's (exportCoredumpReports).
[[nodiscard]] platform::Status exportNewCoredumpReports(const QDateTime &now);

} // namespace vellomar::stability
