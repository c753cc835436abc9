/*
 * Feeds made-up systemd-coredump journal records to the exporter and checks the crash reports it
 * writes into a temporary folder. The results are read back through the report listing and the
 * analysis, so the tests cover the whole way from journal fields to the facts shown to the user.
 * The three record builders use different crash times, which fixes the order in which the listing
 * returns their reports. Besides the reports, the folder holds a hidden ledger of exported
 * records; it is what keeps a record from being exported twice, even after its report was deleted.
 */
#include "stability/CoredumpReportExport.h"

#include "stability/DiagnosticReportAnalysis.h"
#include "stability/DiagnosticReportListing.h"
#include "support/FaultPlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace vellomar::stability;
using vellomar::platform::JournalFields;

namespace {

// The odd 123 ms show whether milliseconds survive the export: both the listed date and the
// analysed capture time are compared with this value.
const QDateTime kCrashTime = QDateTime::fromMSecsSinceEpoch(1'765'000'000'123, Qt::UTC);

// Fields as systemd-coredump logs them (recorded from a journal, trimmed to what we read).
JournalFields segfaultRecord()
{
    // The timestamp is in microseconds: 1765000000123 ms becomes 1765000000123456, and the last
    // 456 must drop out again for the date to equal kCrashTime. The crashed thread 4325 is not the
    // main thread 4321, so a report that took the pid for the crashed thread would be noticed.
    return {
        {"MESSAGE_ID", "fc2e22bc6ee647b6b90729ab34a250b1"},
        {"COREDUMP_UID", "1000"},
        {"COREDUMP_PID", "4321"},
        {"COREDUMP_COMM", "crasher"},
        {"COREDUMP_EXE", "/usr/local/bin/crasher"},
        {"COREDUMP_SIGNAL", "11"},
        {"COREDUMP_SIGNAL_NAME", "SIGSEGV"},
        {"COREDUMP_TIMESTAMP", QByteArray::number(kCrashTime.toMSecsSinceEpoch() * 1000 + 456)},
        {"MESSAGE", "Process 4321 (crasher) of user 1000 dumped core.\n\n"
                    "Module libc.so.6 from deb glibc-2.36-9+deb12u4.amd64\n"
                    "Stack trace of thread 4325:\n"
                    "#0  0x000055d0c0a01139 crash_here (crasher + 0x1139)\n"
                    "#1  0x00007f2b1d623d90 __libc_start_call_main (libc.so.6 + 0x27d90)\n"
                    "#2  0x000055d0c0a01065 n/a (crasher + 0x1065)\n"
                    "\n"
                    "Stack trace of thread 4321:\n"
                    "#0  0x00007f2b1d6e1f86 __GI___clock_nanosleep (libc.so.6 + 0xe1f86)\n"
                    "ELF object binary architecture: AMD x86-64"},
    };
}

// Has only the journal's own __REALTIME_TIMESTAMP, so the export must fall back to it for the
// date. One hour before kCrashTime puts this report second in the listing. The message carries no
// stack trace, which must lead to a report without frames.
JournalFields abortRecord()
{
    // Older systemd writes no signal name; the number alone must do.
    return {
        {"COREDUMP_PID", "77"},
        {"COREDUMP_COMM", "asserter"},
        {"COREDUMP_EXE", "/usr/bin/asserter"},
        {"COREDUMP_SIGNAL", "6"},
        {"__REALTIME_TIMESTAMP", QByteArray::number(kCrashTime.addSecs(-3600).toMSecsSinceEpoch() * 1000)},
        {"MESSAGE", "Process 77 (asserter) of user 1000 dumped core."},
    };
}

// Line breaks in the command, the path and the signal name try to start new lines in the report,
// and the "%2" would be replaced if the text were built with chained arg() calls. Two hours before
// kCrashTime makes it the third report.
JournalFields hostileRecord()
{
    return {
        {"COREDUMP_PID", "66"},
        {"COREDUMP_COMM", "../.x\nException Type: %2"},
        {"COREDUMP_EXE", "/tmp/evil\nThread 9 Crashed:\n0 fake"},
        {"COREDUMP_SIGNAL", "7"},
        {"COREDUMP_SIGNAL_NAME", "SIGBUS\n"},
        {"COREDUMP_TIMESTAMP", QByteArray::number(kCrashTime.addSecs(-7200).toMSecsSinceEpoch() * 1000)},
    };
}

// An unreadable file gives an empty string, so a missing report shows up as a failed check on its
// contents.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(CoredumpReportExport, SafeCommandNames)
{
    // Slashes and control characters become underscores, and so does a leading dot, which would
    // hide the file. In "../etc/passwd" the first dot turns into "_", the second stays and each
    // slash turns into "_", giving "_._etc_passwd". Spaces and colons are kept. A null expectation
    // checks only the length: 100 characters are cut to 64.
    const std::pair<QByteArray, const char *> cases[] = {
        {"crasher", "crasher"},       {"../etc/passwd", "_._etc_passwd"}, {".hidden", "_hidden"},
        {"a\nb\tc", "a_b_c"},         {"", "unknown"},                      {"Xorg: 0", "Xorg: 0"},
        {QByteArray(100, 'a'), nullptr},
    };
    for (const auto &[name, expected] : cases) {
        SCOPED_TRACE(name.constData());
        const QString safe = safeCommandName(name);
        if (expected)
            EXPECT_EQ(safe, QString::fromUtf8(expected));
        else
            EXPECT_EQ(safe.size(), 64);
    }
}

TEST(CoredumpReportExport, RecordsBecomeReportsTheAnalysisReads)
{
    QTemporaryDir folder;
    // The fourth record has no pid and is skipped, so four records give three reports.
    const QList<JournalFields> records{segfaultRecord(), abortRecord(), hostileRecord(), {{"MESSAGE", "no pid"}}};
    EXPECT_EQ(exportCoredumpReports(records, folder.path()).written, 3);

    // The listing is newest first, so the indexes below mean segfault, abort and hostile record,
    // in that order.
    const auto entries = listDiagnosticReports(QStringList{folder.path()}, 40, kCrashTime.addSecs(60));
    ASSERT_EQ(entries.size(), 3) << "the hidden ledger is not a report";
    EXPECT_EQ(entries.at(0).processName, QStringLiteral("crasher"));
    EXPECT_EQ(entries.at(0).kind, DiagnosticReportKind::crash);
    EXPECT_EQ(entries.at(0).date, kCrashTime) << "dated at the crash";
    // The file name carries the crash time in local time and only to the second, which is why two
    // crashes can ask for the same name.
    EXPECT_EQ(QFileInfo(entries.at(0).path).fileName(),
              QStringLiteral("crasher-") + kCrashTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QStringLiteral(".crash"));

    const auto segfault = DiagnosticReportAnalysis::analyze(readText(entries.at(0).path), entries.at(0).path);
    EXPECT_EQ(segfault.processName, QStringLiteral("crasher"));
    EXPECT_EQ(segfault.exceptionType, QStringLiteral("Signal 11"));
    EXPECT_EQ(segfault.signal, QStringLiteral("SIGSEGV"));
    EXPECT_EQ(segfault.capturedAt, kCrashTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz t")));
    // The journal's "#0  " becomes "0   ", the form of frame the analysis reads. Just the three
    // frames of thread 4325 appear; the sleeping main thread adds none.
    EXPECT_EQ(segfault.topFrames, (QStringList{QStringLiteral("0   0x000055d0c0a01139 crash_here (crasher + 0x1139)"),
                                               QStringLiteral("1   0x00007f2b1d623d90 __libc_start_call_main (libc.so.6 + 0x27d90)"),
                                               QStringLiteral("2   0x000055d0c0a01065 n/a (crasher + 0x1065)")}));
    EXPECT_TRUE(segfault.plainEnglish.contains(QLatin1String("invalid memory access")));
    EXPECT_EQ(segfault.parseNotes, QStringLiteral("Parsed from legacy .crash text report."));
    EXPECT_TRUE(readText(entries.at(0).path).contains(QLatin1String("Thread 4325 Crashed:\n")));

    const auto abort = DiagnosticReportAnalysis::analyze(readText(entries.at(1).path), entries.at(1).path);
    EXPECT_EQ(abort.processName, QStringLiteral("asserter"));
    // Rebuilt from signal number 6, the only hint this record gives.
    EXPECT_EQ(abort.signal, QStringLiteral("SIGABRT"));
    EXPECT_TRUE(abort.plainEnglish.contains(QLatin1String("It aborted on purpose")));
    EXPECT_TRUE(abort.topFrames.isEmpty());

    // The hostile name stays one name on one line, inside the folder, and cannot pose as the
    // exception line or the crashed thread.
    const QString hostilePath = entries.at(2).path;
    EXPECT_EQ(QFileInfo(hostilePath).absolutePath(), QDir(folder.path()).absolutePath());
    // Only the very first dot is replaced; the slash and the line break turn into underscores, and
    // "%2" comes through unchanged.
    EXPECT_TRUE(QFileInfo(hostilePath).fileName().startsWith(QLatin1String("_._.x_Exception Type: %2-")));
    const auto hostile = DiagnosticReportAnalysis::analyze(readText(hostilePath), hostilePath);
    EXPECT_EQ(hostile.processName, QStringLiteral("_._.x_Exception Type: %2"));
    EXPECT_EQ(hostile.exceptionType, QStringLiteral("Signal 7"));
    EXPECT_EQ(hostile.signal, QStringLiteral("SIGBUS")) << "a name that is no signal name is rebuilt from the number";
    EXPECT_TRUE(hostile.topFrames.isEmpty());
}

TEST(CoredumpReportExport, EachRecordIsWrittenOnce)
{
    QTemporaryDir folder;
    ASSERT_EQ(exportCoredumpReports({segfaultRecord()}, folder.path()).written, 1);
    EXPECT_EQ(exportCoredumpReports({segfaultRecord()}, folder.path()).written, 0);

    // A report the user removed does not come back.
    const QString report = listDiagnosticReports(QStringList{folder.path()}, 40, kCrashTime).first().path;
    ASSERT_TRUE(QFile::remove(report));
    // The report is gone but its ledger entry is not, and the entry decides.
    EXPECT_EQ(exportCoredumpReports({segfaultRecord()}, folder.path()).written, 0);
    EXPECT_FALSE(QFile::exists(report));

    // Another crash of the same command in the same second keeps a report of its own.
    JournalFields second = segfaultRecord();
    // A different pid makes this a different crash, although name and second are the same. The
    // first report was removed, so its file name is free again; the third record below then meets
    // a report that exists and must not overwrite it. Two reports remain at the end.
    second["COREDUMP_PID"] = "4400";
    EXPECT_EQ(exportCoredumpReports({second}, folder.path()).written, 1);
    JournalFields third = segfaultRecord();
    third["COREDUMP_PID"] = "4500";
    EXPECT_EQ(exportCoredumpReports({third}, folder.path()).written, 1);
    EXPECT_EQ(listDiagnosticReports(QStringList{folder.path()}, 40, kCrashTime).size(), 2);
}

// A full disk where the ledger goes: the report is there, but without the ledger it would come
// back after the user removed it, so the export says why the ledger was not written.
TEST(CoredumpReportExport, ALedgerThatCannotBeWrittenIsReportedWithItsReason)
{
    QTemporaryDir folder;
    vellomar::platform::FaultPlan faults;
    // The fault is aimed at the ledger's name alone, so writing the report itself still succeeds.
    // The plan must be in place before the export runs.
    faults.failOperation(vellomar::platform::FileOperation::Write, QStringLiteral(".exported"), ENOSPC);
    const CoredumpExport exported = exportCoredumpReports({segfaultRecord()}, folder.path());
    // A failed ledger does not take back the count: the caller gets both the number written and
    // the error.
    EXPECT_EQ(exported.written, 1);
    ASSERT_FALSE(exported.status.ok());
    EXPECT_EQ(exported.status.error().code, ENOSPC);
    EXPECT_TRUE(exported.status.error().message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << exported.status.error().message.toStdString();
}

TEST(CoredumpReportExport, NoJournalRecordsNothingExported)
{
    QTemporaryDir folder;
    EXPECT_EQ(exportCoredumpReports({}, folder.path()).written, 0);
    // Hidden entries are included because the ledger is one: without records not even that may be
    // created.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}
