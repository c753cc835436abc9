/*
 * Checks how the text and file name of a diagnostic report turn into structured facts and a
 * plain-English explanation. Reports come in three shapes: JSON with a header line, the older
 * "Key: value" text, and files that can only be judged by their name. The helpers at the top build
 * the expected sentences and the JSON input, and the tests either compare a whole analysis or walk
 * through a table of cases. The explanation is a fixed sequence of sentences joined by spaces:
 * opening, cause, advice, repeat count and closing caveat, where cause and count may be absent.
 */
#include "stability/DiagnosticReportAnalysis.h"

#include <gtest/gtest.h>

using namespace vellomar::stability;

namespace {

// These texts repeat the wording of the analysis to the letter, typographic quotes and dashes
// included, and are compared as a whole. A change of wording there has to be made here too.
const QString kCaveat = QStringLiteral("This is Vellomar’s reading of the system’s report — not a full debugger analysis.");
const QString kAppAdvice = QStringLiteral(
    "If this is an app you use, try updating it, or open it again after a reboot. Vellomar can’t patch other apps’ bugs.");
const QString kAppleAdvice = QStringLiteral(
    "This looks like a system process. Quitting random apps usually won’t “fix” it; if it keeps repeating, note "
    "the time and check for system updates.");
// The cause sentences. One is chosen from the exception type, the signal and the codes;
// CauseSentences below covers the choice.
const QString kMemory = QStringLiteral("It looks like invalid memory access (classic crash). Often a bug in that app/process.");
const QString kAbort = QStringLiteral(
    "It aborted on purpose (Abort/SIGABRT) — often a failed assert or a fatal error handler inside the process.");
const QString kTrap = QStringLiteral("It hit a trap/breakpoint exception (common in test runners and some forced fatals).");

QString crashOpening(const QString &name)
{
    return QStringLiteral("“") + name + QStringLiteral("” quit unexpectedly — the system wrote this crash report.");
}

// Used for .hang and .spin files; the file extension chooses it over the crash opening, even when
// the content is JSON.
QString hangOpening(const QString &name)
{
    return QStringLiteral("“") + name
        + QStringLiteral("” stopped responding (a hang/spin report). That usually means the app or process was stuck, "
                         "not that the whole computer died.");
}

// An absent sentence must be left out of the list: an empty string in it would leave two spaces in
// the expected text.
QString sentences(const QStringList &parts)
{
    return parts.join(QLatin1Char(' '));
}

// A JSON report as the system writes it: one header line, then the body.
QString ipsReport(const QString &body, const QString &header = QStringLiteral(
                                           R"j({"app_name":"HeaderName","timestamp":"2024-05-01 10:10:10.00 +0200","bug_type":"309","os_version":"macOS 14.4 (23E214)"})j"))
{
    // The line break is what separates header from body, so a header passed in must stay on one
    // line. The default one names the process "HeaderName", which makes it visible when a name was
    // taken from the header and not from the body.
    return header + QLatin1Char('\n') + body;
}

// The body repeats some header facts with other values, such as a capture time one second earlier,
// to show which side wins. The faulting thread is number 1, so its frames must be used and not
// those of thread 0. Its nine frames each vary what is known about symbol, image and offset, and
// the last one is beyond the limit of eight.
const QString kFullBody = QStringLiteral(R"({
  "procName": "Safari",
  "codeSigningID": "com.example.safari",
  "captureTime": "2024-05-01 10:10:09.1234 +0200",
  "osVersion": {"train": "macOS 14.4", "build": "23E214"},
  "exception": {"type": "EXC_BAD_ACCESS", "signal": "SIGSEGV", "codes": "0x1"},
  "termination": {"indicator": "Segmentation fault: 11", "byProc": "exc handler", "namespace": "SIGNAL"},
  "parentProc": "launchd",
  "consecutiveCrashCount": 3,
  "procPath": "/Applications/Safari.app/Contents/MacOS/Safari",
  "faultingThread": 1,
  "usedImages": [{"name": "libsystem_kernel.dylib"}, {"path": "/usr/lib/dyld"}],
  "threads": [
    {"frames": [{"imageIndex": 0, "imageOffset": 1}]},
    {"triggered": true, "frames": [
      {"imageIndex": 0, "imageOffset": 4660, "symbol": "__pthread_kill", "symbolLocation": 8},
      {"imageIndex": 1, "imageOffset": 22136, "symbol": "start"},
      {"imageIndex": 1, "imageOffset": 10},
      {"imageIndex": 7, "imageOffset": 11},
      {"symbol": "", "imageOffset": 12},
      {"imageIndex": "zero"},
      {"symbol": "six", "imageIndex": -1},
      {"symbol": "seven"},
      {"symbol": "eight is past the limit"}
    ]}
  ]
})");

} // namespace

TEST(DiagnosticReportAnalysis, JsonReportGivesEveryFact)
{
    const QString text = ipsReport(kFullBody);
    const QString path = QStringLiteral("/r/Safari-2024-05-01-101010.ips");
    // Fields not set here keep their defaults, and the comparison of whole objects at the end
    // covers those too.
    DiagnosticReportAnalysis expected;
    expected.path = path;
    expected.processName = QStringLiteral("Safari");
    expected.bundleID = QStringLiteral("com.example.safari");
    // The body's capture time wins over the header's "10:10:10.00".
    expected.capturedAt = QStringLiteral("2024-05-01 10:10:09.1234 +0200");
    expected.osVersion = QStringLiteral("macOS 14.4 (23E214)");
    expected.exceptionType = QStringLiteral("EXC_BAD_ACCESS");
    expected.signal = QStringLiteral("SIGSEGV");
    // Put together from three values of the body: indicator, "by" the process, and the namespace
    // in parentheses.
    expected.terminationSummary = QStringLiteral("Segmentation fault: 11 by exc handler (SIGNAL)");
    expected.parentProcess = QStringLiteral("launchd");
    expected.isAppleSystemProcess = false;
    expected.consecutiveCrashCount = 3;
    expected.topFrames = QStringList{
        QStringLiteral("0  __pthread_kill +8 (libsystem_kernel.dylib)"),
        QStringLiteral("1  start (dyld)"),
        QStringLiteral("2  dyld + 10"),
        QStringLiteral("3  ??? + 11"),
        QStringLiteral("4  ??? + 12"),
        QStringLiteral("5  ??? + ?"),
        QStringLiteral("6  six"),
        QStringLiteral("7  seven"),
    };
    // EXC_BAD_ACCESS picks the memory sentence, and the count of 3 adds its sentence between the
    // advice and the caveat.
    expected.plainEnglish = sentences({crashOpening(QStringLiteral("Safari")), kMemory, kAppAdvice,
                                       QStringLiteral("The system counted 3 consecutive crashes for this process."), kCaveat});
    expected.rawExcerpt = text.left(1200);
    expected.parseNotes = QStringLiteral("Parsed from the system .ips diagnostic report.");
    const DiagnosticReportAnalysis analysis = DiagnosticReportAnalysis::analyze(text, path);
    // Frames and explanation are compared on their own first, so a failure there names the field;
    // the whole comparison only tells that something differs.
    EXPECT_EQ(analysis.topFrames, expected.topFrames);
    EXPECT_EQ(analysis.plainEnglish, expected.plainEnglish);
    EXPECT_EQ(analysis, expected);
    // Makes sure the input is longer than the excerpt limit. With a shorter text, left(1200) would
    // be the full text and the cut would go untested.
    EXPECT_EQ(analysis.rawExcerpt.size(), 1200);
}

TEST(DiagnosticReportAnalysis, JsonFallbacksTable)
{
    struct Case {
        const char *name;
        QString text;
        QString path;
        QString processName;
        QString parseNotes;
        QString opening;
    };
    const QString ipsNote = QStringLiteral("Parsed from the system .ips diagnostic report.");
    // The name comes from the first source that has one: the body's procName, the header's
    // app_name, its name, then the file name up to the date, so "Mail-2024-05-01-1.ips" gives
    // "Mail". An empty procName counts as present and ends the search. The content decides that a
    // file is read as JSON, even with a .txt extension, while a .hang extension still decides the
    // opening. If the body does not parse, the header takes its place, and its procName is read.
    const Case cases[] = {
        {"header name when the body has none", ipsReport(QStringLiteral(R"({"exception":{}})")), QStringLiteral("/r/x.ips"),
         QStringLiteral("HeaderName"), ipsNote, crashOpening(QStringLiteral("HeaderName"))},
        {"header 'name' after 'app_name'",
         ipsReport(QStringLiteral("{}"), QStringLiteral(R"({"name":"Named","bug_type":"309"})")), QStringLiteral("/r/x.ips"),
         QStringLiteral("Named"), ipsNote, crashOpening(QStringLiteral("Named"))},
        {"file name last", ipsReport(QStringLiteral("{}"), QStringLiteral("{}")), QStringLiteral("/r/Mail-2024-05-01-1.ips"),
         QStringLiteral("Mail"), ipsNote, crashOpening(QStringLiteral("Mail"))},
        {"an empty procName stays empty", ipsReport(QStringLiteral(R"({"procName":""})")), QStringLiteral("/r/x.ips"),
         QString(), ipsNote, crashOpening(QString())},
        {"leading blank lines, any extension", QStringLiteral("\n\n  {\"procName\":\"Blank\"}"), QStringLiteral("/r/x.txt"),
         QStringLiteral("Blank"), ipsNote, crashOpening(QStringLiteral("Blank"))},
        {"JSON hang keeps the .ips note and opens as a hang", ipsReport(QStringLiteral(R"({"procName":"Hung"})")),
         QStringLiteral("/r/Hung.hang"), QStringLiteral("Hung"), ipsNote, hangOpening(QStringLiteral("Hung"))},
        {"another bug type reads as ips: a crash opening",
         ipsReport(QStringLiteral(R"({"procName":"P","bug_type":"288"})")), QStringLiteral("/r/P.ips"), QStringLiteral("P"),
         ipsNote, crashOpening(QStringLiteral("P"))},
        {"a body that does not parse: the header serves as body",
         ipsReport(QStringLiteral("{broken"), QStringLiteral(R"({"procName":"FromHeader"})")), QStringLiteral("/r/x.ips"),
         QStringLiteral("FromHeader"), ipsNote, crashOpening(QStringLiteral("FromHeader"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto analysis = DiagnosticReportAnalysis::analyze(c.text, c.path);
        EXPECT_EQ(analysis.processName, c.processName);
        EXPECT_EQ(analysis.parseNotes, c.parseNotes);
        // Only the opening is compared, as it shows both the name and the kind of report; the
        // sentences after it have tests of their own.
        EXPECT_TRUE(analysis.plainEnglish.startsWith(c.opening)) << analysis.plainEnglish.toStdString();
    }
}

TEST(DiagnosticReportAnalysis, AppleProcessRulesAndCounts)
{
    struct Case {
        const char *name;
        QString header;
        QString body;
        bool apple;
        int64_t count;
    };
    // Any one sign marks a system process: a com.apple. identifier, also when it comes from the
    // coalition name, a path under /System/, or the header's first-party flag as text, boolean or
    // number. The counts show the number rules: "+2" as text is 2, a fraction is cut and not
    // rounded, so 2.9 is 2, and a number too big for 64 bits counts as missing and gives 0.
    const Case cases[] = {
        {"com.apple. bundle", QStringLiteral("{}"), QStringLiteral(R"({"codeSigningID":"com.apple.Safari"})"), true, 0},
        {"coalition name as bundle", QStringLiteral("{}"), QStringLiteral(R"({"coalitionName":"com.apple.x"})"), true, 0},
        {"/System/ path", QStringLiteral("{}"), QStringLiteral(R"({"procPath":"/System/Library/x"})"), true, 0},
        {"first party text", QStringLiteral(R"({"is_first_party":"true"})"), QStringLiteral("{}"), true, 0},
        {"first party true", QStringLiteral(R"({"is_first_party":true})"), QStringLiteral("{}"), true, 0},
        {"first party 1", QStringLiteral(R"({"is_first_party":1})"), QStringLiteral("{}"), true, 0},
        {"first party false", QStringLiteral(R"({"is_first_party":false})"), QStringLiteral("{}"), false, 0},
        {"count as text", QStringLiteral("{}"), QStringLiteral(R"({"consecutiveCrashCount":"+2"})"), false, 2},
        {"count beyond 64 bits is missing", QStringLiteral("{}"),
         QStringLiteral(R"({"consecutiveCrashCount":123456789012345678901234567890})"), false, 0},
        {"count as a fraction", QStringLiteral("{}"), QStringLiteral(R"({"consecutiveCrashCount":2.9})"), false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto analysis = DiagnosticReportAnalysis::analyze(ipsReport(c.body, c.header), QStringLiteral("/r/a.ips"));
        EXPECT_EQ(analysis.isAppleSystemProcess, c.apple);
        EXPECT_EQ(analysis.consecutiveCrashCount, c.count);
        // The advice has to follow the flag in both directions: the system-process text appears
        // exactly when the flag is set.
        EXPECT_EQ(analysis.plainEnglish.contains(kAppleAdvice), c.apple);
    }
    // The count is mentioned from two crashes on; a single one is not a series.
    EXPECT_FALSE(DiagnosticReportAnalysis::plainEnglishExplanation(QStringLiteral("a"), false, {}, {}, {}, 1, QStringLiteral("crash"))
                     .contains(QLatin1String("consecutive")));
    EXPECT_TRUE(DiagnosticReportAnalysis::plainEnglishExplanation(QStringLiteral("a"), false, {}, {}, {}, 2, QStringLiteral("crash"))
                    .contains(QLatin1String("The system counted 2 consecutive crashes for this process.")));
}

TEST(DiagnosticReportAnalysis, LegacyCrashText)
{
    // Thread 0 and Thread 2 have frames too, but only those under "Thread 1 Crashed:" may be used.
    // The line that is no frame is passed over without ending the list, so frame 2 after it still
    // counts. The line that begins with a tab is not taken as a frame.
    const QString text = QStringLiteral(
        "Process:               TextEdit [1234]\n"
        "Path:                  /System/Applications/TextEdit.app/Contents/MacOS/TextEdit\n"
        "Identifier:            org.example.TextEdit\n"
        "Parent Process:        launchd [1]\n"
        "Date/Time:             2024-05-01 10:10:10.000 +0200\n"
        "OS Version:            macOS 14.4 (23E214)\n"
        "\n"
        "Exception Type:        EXC_CRASH (SIGABRT)\n"
        "Exception Codes:       0x0000000000000000, 0x0000000000000000\n"
        "\n"
        "Thread 0:\n"
        "0   libsystem_kernel.dylib        0x1 mach_msg_trap + 8\n"
        "\n"
        "Thread 1 Crashed:\n"
        "0   libsystem_kernel.dylib        0x7ff8 __pthread_kill + 10\n"
        "1   libsystem_pthread.dylib       0x7ff9 pthread_kill + 263\n"
        "not a frame line\n"
        "2   libsystem_c.dylib             0x7ffa abort + 123\n"
        "\t3   TextEdit                    0x1000 main + 4\n"
        "Thread 2:\n"
        "0   other                          0x2\n");
    const QString path = QStringLiteral("/r/TextEdit-2024-05-01-101010.crash");
    DiagnosticReportAnalysis expected;
    expected.path = path;
    // The pid in brackets is cut from the process name, while the parent process below keeps its
    // "[1]".
    expected.processName = QStringLiteral("TextEdit");
    expected.bundleID = QStringLiteral("org.example.TextEdit");
    expected.capturedAt = QStringLiteral("2024-05-01 10:10:10.000 +0200");
    expected.osVersion = QStringLiteral("macOS 14.4 (23E214)");
    // "EXC_CRASH (SIGABRT)" is split: the part before the parentheses is the type, the part inside
    // them the signal.
    expected.exceptionType = QStringLiteral("EXC_CRASH");
    expected.signal = QStringLiteral("SIGABRT");
    // The text format has no termination entry here, so the exception codes fill the summary.
    expected.terminationSummary = QStringLiteral("0x0000000000000000, 0x0000000000000000");
    expected.parentProcess = QStringLiteral("launchd [1]");
    expected.isAppleSystemProcess = true; // from the /System/ path
    expected.topFrames = QStringList{
        QStringLiteral("0   libsystem_kernel.dylib        0x7ff8 __pthread_kill + 10"),
        QStringLiteral("1   libsystem_pthread.dylib       0x7ff9 pthread_kill + 263"),
        QStringLiteral("2   libsystem_c.dylib             0x7ffa abort + 123"),
    };
    // SIGABRT picks the abort sentence. No repeat count is known, so its sentence is left out.
    expected.plainEnglish = sentences({crashOpening(QStringLiteral("TextEdit")), kAbort, kAppleAdvice, kCaveat});
    // The text is shorter than 1200 characters, so the excerpt holds all of it.
    expected.rawExcerpt = text;
    expected.parseNotes = QStringLiteral("Parsed from legacy .crash text report.");
    EXPECT_EQ(DiagnosticReportAnalysis::analyze(text, path), expected);
}

TEST(DiagnosticReportAnalysis, LegacyExceptionLinesAndFrameLimit)
{
    struct Case {
        const char *line;
        QString type;
        QString signal;
    };
    // A signal is split off only when a closing parenthesis follows the opening one. In "odd) line
    // (x" they stand the wrong way round, so the whole line stays the type and the signal is
    // empty.
    const Case cases[] = {
        {"EXC_BAD_INSTRUCTION", QStringLiteral("EXC_BAD_INSTRUCTION"), QString()},
        {"EXC_BREAKPOINT (SIGTRAP)", QStringLiteral("EXC_BREAKPOINT"), QStringLiteral("SIGTRAP")},
        {"odd) line (x", QStringLiteral("odd) line (x"), QString()},
        {"Signal 11 (SIGSEGV)", QStringLiteral("Signal 11"), QStringLiteral("SIGSEGV")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // One exception line is enough to be read as the text format, even in a .txt file. No
        // process line is given, so the name comes from the file: "a".
        const auto analysis = DiagnosticReportAnalysis::analyze(
            QStringLiteral("Exception Type:  ") + QString::fromUtf8(c.line) + QLatin1Char('\n'), QStringLiteral("/r/a.txt"));
        EXPECT_EQ(analysis.exceptionType, c.type);
        EXPECT_EQ(analysis.signal, c.signal);
        EXPECT_EQ(analysis.parseNotes, QStringLiteral("Parsed from legacy .crash text report."));
        EXPECT_EQ(analysis.processName, QStringLiteral("a"));
    }
    // Twelve frames in the crashed thread, of which eight may remain: the same limit as for JSON
    // reports.
    QString many = QStringLiteral("Thread 4 Crashed:\n");
    for (int i = 0; i < 12; ++i)
        many += QString::number(i) + QStringLiteral("  frame\n");
    EXPECT_EQ(DiagnosticReportAnalysis::analyze(many, QStringLiteral("/r/a.crash")).topFrames.size(), 8);
}

TEST(DiagnosticReportAnalysis, CauseSentences)
{
    struct Case {
        const char *name;
        QString type, signal, codes, sentence;
    };
    // Each row gives only the facts that should decide. Upper and lower case do not matter, and
    // the codes count as much as type and signal: "Abort trap: 6" alone is enough for the abort
    // sentence. When no known cause fits, the type and the signal are quoted in capitals with a
    // slash between them.
    const Case cases[] = {
        {"bad access", QStringLiteral("exc_bad_access"), {}, {}, kMemory},
        {"sigbus", {}, QStringLiteral("SIGBUS"), {}, kMemory},
        {"abort in the codes ignoring case", {}, {}, QStringLiteral("Abort trap: 6"), kAbort},
        {"trap", {}, QStringLiteral("sigtrap"), {}, kTrap},
        {"breakpoint", QStringLiteral("EXC_BREAKPOINT"), {}, {}, kTrap},
        {"labelled", QStringLiteral("exc_resource"), QStringLiteral("sigkill"), {},
         QStringLiteral("The system labeled it: EXC_RESOURCE / SIGKILL.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the explanation directly with a count of 0, so the expected text differs between
        // rows in the cause sentence alone.
        EXPECT_EQ(DiagnosticReportAnalysis::plainEnglishExplanation(QStringLiteral("P"), false, c.type, c.signal, c.codes, 0,
                                                                    QStringLiteral("crash")),
                  sentences({crashOpening(QStringLiteral("P")), c.sentence, kAppAdvice, kCaveat}));
    }
    // With type, signal and codes all empty there is no cause sentence at all, not a label with
    // nothing in it.
    EXPECT_EQ(DiagnosticReportAnalysis::plainEnglishExplanation(QStringLiteral("P"), false, {}, {}, {}, 0, QStringLiteral("crash")),
              sentences({crashOpening(QStringLiteral("P")), kAppAdvice, kCaveat}));
}

TEST(DiagnosticReportAnalysis, LimitedHangAndUninterpretable)
{
    // The content is not JSON, so the file name has to supply the facts: the name before the dot
    // is the process, and the extension in capitals becomes the exception type, which the
    // explanation then quotes as the label.
    const auto hang = DiagnosticReportAnalysis::analyze(QStringLiteral("not json"), QStringLiteral("/r/launchd.hang"));
    EXPECT_EQ(hang.processName, QStringLiteral("launchd"));
    EXPECT_EQ(hang.exceptionType, QStringLiteral("HANG"));
    EXPECT_TRUE(hang.isAppleSystemProcess);
    EXPECT_EQ(hang.plainEnglish, sentences({hangOpening(QStringLiteral("launchd")),
                                            QStringLiteral("The system labeled it: HANG."), kAppAdvice, kCaveat}));
    EXPECT_EQ(hang.parseNotes, QStringLiteral("Limited hang parse — open the file for full detail."));

    // The extension is matched without regard to case: ".SPIN" is recognised, the type is written
    // in capitals and the note in small letters. Empty content is no obstacle, since the extension
    // alone decides here.
    const auto spin = DiagnosticReportAnalysis::analyze(QString(), QStringLiteral("/r/Mail_x.SPIN"));
    EXPECT_EQ(spin.exceptionType, QStringLiteral("SPIN"));
    EXPECT_EQ(spin.parseNotes, QStringLiteral("Limited spin parse — open the file for full detail."));

    // Text in no known format and with an extension that tells nothing. The result keeps the path,
    // the name before the date and the first 1200 of the 5000 characters, with a general text in
    // place of the sentences; the other fields must stay at their defaults.
    const QString big(5000, QLatin1Char('z'));
    const auto other = DiagnosticReportAnalysis::analyze(big, QStringLiteral("/r/Thing-2024-05-01.log"));
    DiagnosticReportAnalysis expected;
    expected.path = QStringLiteral("/r/Thing-2024-05-01.log");
    expected.processName = QStringLiteral("Thing");
    expected.plainEnglish = QStringLiteral(
        "Vellomar couldn’t interpret this file automatically. Use Show in the file manager to open it in a text editor.");
    expected.rawExcerpt = big.left(1200);
    expected.parseNotes = QStringLiteral("Couldn’t parse this report format. You can still open the file in the file manager.");
    EXPECT_EQ(other, expected);
    // An empty file gives an empty excerpt.
    EXPECT_EQ(DiagnosticReportAnalysis::analyze(QString(), QStringLiteral("/r/empty.txt")).rawExcerpt, QString());
}
