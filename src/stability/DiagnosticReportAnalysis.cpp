/*
 * Turns the text of a crash, hang or spin report into one DiagnosticReportAnalysis. analyze()
 * picks the reader from the extension and the content: JSON goes through parseIPSReport() to
 * buildIPSAnalysis(), text with an exception line is searched with patterns, and a hang or spin
 * file with neither is described from its name and kind. These readers hand their findings to
 * plainEnglishExplanation(), which words them for the user; an unrecognized file gets fixed
 * wording instead. Missing fields become empty strings or zero, not failures, and nothing is
 * remembered between calls.
 */
#include "stability/DiagnosticReportAnalysis.h"

#include "stability/DiagnosticReportListing.h"
#include "stability/ReportJsonValues.h"

#include <QRegularExpression>

#include <algorithm>

namespace vellomar::stability {
namespace {

using nlohmann::json;
using namespace ReportJsonValues;

// The excerpt length counts UTF-16 units, not bytes. The frame limit applies to both the JSON and
// the text reader.
constexpr qsizetype kExcerptLength = 1200;
constexpr int kFrameLimit = 8;

QString excerpt(const QString &text)
{
    return text.left(kExcerptLength);
}

// Looks at the last path part only, so the dot in "/a.b/report" does not count and the result is
// empty. The last dot decides: "x.crash.txt" gives "txt". The case is kept, so callers lower it
// where they compare.
QString extensionOf(const QString &path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Trims spaces and tabs only, as the exception line and frame lines are trimmed.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QRegularExpression pattern(const QString &source)
{
    // Unicode classes, as the report tools of the platform match them.
    return QRegularExpression(source, QRegularExpression::UseUnicodePropertiesOption);
}

// `source` must contain a capture group, as group 1 is what is returned, trimmed. No value means
// the pattern is invalid, did not match, or matched without that group; callers use this to choose
// their own default. The first match in the text wins.
std::optional<QString> firstRegexCapture(const QString &text, const QString &source)
{
    const QRegularExpression expression = pattern(source);
    if (!expression.isValid())
        return std::nullopt;
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch() || match.capturedStart(1) < 0)
        return std::nullopt;
    return match.captured(1).trimmed();
}

// Trailing slashes go first, or the last section would be empty: "/usr/lib/" gives "lib". A path
// of slashes alone ends as "/" and is returned as such.
QString lastPathComponent(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path == QLatin1String("/") ? path : path.section(QLatin1Char('/'), -1);
}

// The index comes from the report, so it is checked against both ends before the cast to an
// unsigned type. A missing or out-of-range index gives an empty name, and so does an empty image
// list. A recorded name is preferred to the last part of the image's path.
QString ipsImageName(const std::optional<int64_t> &index, const json &images)
{
    if (!index || *index < 0 || *index >= static_cast<int64_t>(images.size()))
        return {};
    const json &image = images.at(static_cast<size_t>(*index));
    if (auto name = stringMember(image, "name"))
        return *name;
    return lastPathComponent(stringMember(image, "path").value_or(QString()));
}

QString ipsFrameLine(int i, const json &frame, const json &images)
{
    const QString image = ipsImageName(intMember(frame, "imageIndex"), images);
    const QString symbol = textMember(frame, "symbol").value_or(QString());
    if (!symbol.isEmpty()) {
        QString line = QString::number(i) + QStringLiteral("  ") + symbol;
        if (const auto location = intMember(frame, "symbolLocation"))
            line += QStringLiteral(" +") + QString::number(*location);
        if (!image.isEmpty())
            line += QStringLiteral(" (") + image + QLatin1Char(')');
        return line;
    }
    const auto offset = intMember(frame, "imageOffset");
    return QString::number(i) + QStringLiteral("  ") + (image.isEmpty() ? QStringLiteral("???") : image)
        + QStringLiteral(" + ") + (offset ? QString::number(*offset) : QStringLiteral("?"));
}

// Accepts the boolean true or the integer 1. Other values, the text "true" among them, count as
// false.
bool readsAsTrue(const json &value)
{
    return value.is_boolean() ? value.get<bool>() : (value.is_number_integer() && value.get<int64_t>() == 1);
}

// Lists the first frames of one thread. An explicit "faultingThread" decides even when it is out
// of range; otherwise the first thread marked as triggered is taken, and the first thread of all
// when none is marked. The lines are numbered by position in the frame array, from 0.
QStringList ipsTopFrames(const json &body, int limit)
{
    const json *threads = objectArrayMember(body, "threads");
    if (!threads || threads->empty())
        return {};
    int64_t index = 0;
    if (const auto faulting = intMember(body, "faultingThread")) {
        index = std::max<int64_t>(0, *faulting);
    } else {
        for (size_t i = 0; i < threads->size(); ++i) {
            const auto triggered = threads->at(i).find("triggered");
            if (triggered != threads->at(i).end() && readsAsTrue(*triggered)) {
                index = static_cast<int64_t>(i);
                break;
            }
        }
    }
    // Caps the index at the last thread: a "faultingThread" of 9 among 4 threads reads thread 3.
    // The empty list was returned above, so the size minus one cannot wrap around.
    const json &thread = threads->at(static_cast<size_t>(std::min<int64_t>(index, threads->size() - 1)));
    const json *frames = objectArrayMember(thread, "frames");
    if (!frames)
        return {};
    // With an empty list ipsImageName() finds no names, so frames are still listed when the report
    // has no images.
    static const json noImages = json::array();
    const json *images = objectArrayMember(body, "usedImages");
    QStringList lines;
    for (size_t i = 0; i < frames->size() && static_cast<int>(i) < limit; ++i)
        lines.append(ipsFrameLine(static_cast<int>(i), frames->at(i), images ? *images : noImages));
    return lines;
}

// An "osVersion" object in the body settles the result, even when its fields are empty; the header
// is read only without such an object. A train of "X 1.2" and a build of "3A4" give "X 1.2 (3A4)".
QString ipsOSVersion(const json &header, const json &body)
{
    const auto found = body.find("osVersion");
    if (found != body.end() && found->is_object()) {
        QString version = stringMember(*found, "train").value_or(QString());
        const QString build = textMember(*found, "build").value_or(QString());
        if (!build.isEmpty())
            version += QStringLiteral(" (") + build + QLatin1Char(')');
        return version;
    }
    return stringMember(header, "os_version").value_or(QString());
}

// A hang or spin extension wins over the bug type. After that "309" or a missing extension means a
// crash, and any other extension is passed on as written. plainEnglishExplanation() singles out
// hang and spin kinds and words the rest as a crash.
QString ipsReportKind(const QString &bugType, const QString &extension)
{
    const QString lower = extension.toLower();
    if (lower == QLatin1String("hang") || lower == QLatin1String("spin"))
        return lower;
    if (bugType == QLatin1String("309") || extension.isEmpty())
        return QStringLiteral("crash");
    return extension;
}

template <typename... Keys>
std::optional<QString> firstString(const json &object, Keys... keys)
{
    // The comma fold runs through the keys from left to right and keeps the first value found, so
    // the order of the arguments is the order of preference.
    std::optional<QString> found;
    ((found = found ? found : stringMember(object, keys)), ...);
    return found;
}

DiagnosticReportAnalysis buildIPSAnalysis(const json &header, const json &body, const QString &path,
                                          const QString &text)
{
    DiagnosticReportAnalysis analysis;
    analysis.path = path;
    // The body is asked first, then the header, and the name taken from the path is the last
    // resort.
    analysis.processName = stringMember(body, "procName")
                               .value_or(firstString(header, "app_name", "name").value_or(diagnosticReportProcessName(path)));
    analysis.bundleID = firstString(body, "codeSigningID", "coalitionName").value_or(QString());
    analysis.capturedAt = stringMember(body, "captureTime").value_or(stringMember(header, "timestamp").value_or(QString()));
    analysis.osVersion = ipsOSVersion(header, body);

    // A missing section is read as an empty object, so the lookups below need no null checks and
    // give their defaults.
    static const json emptyObject = json::object();
    const json *exception = objectMember(body, "exception");
    const json *termination = objectMember(body, "termination");
    const json &exceptionObject = exception ? *exception : emptyObject;
    const json &terminationObject = termination ? *termination : emptyObject;
    analysis.exceptionType = stringMember(exceptionObject, "type").value_or(QString());
    analysis.signal = stringMember(exceptionObject, "signal").value_or(QString());
    const QString indicator = stringMember(terminationObject, "indicator").value_or(QString());
    const QString byProc = stringMember(terminationObject, "byProc").value_or(QString());
    const QString space = stringMember(terminationObject, "namespace").value_or(QString());
    // Joins only the parts that are present, which avoids stray spaces. "Abort trap: 6", "foo" and
    // "SIGNAL" become "Abort trap: 6 by foo (SIGNAL)".
    QStringList parts;
    if (!indicator.isEmpty())
        parts.append(indicator);
    if (!byProc.isEmpty())
        parts.append(QStringLiteral("by ") + byProc);
    if (!space.isEmpty())
        parts.append(QLatin1Char('(') + space + QLatin1Char(')'));
    analysis.terminationSummary = parts.join(QLatin1Char(' '));
    analysis.parentProcess = stringMember(body, "parentProc").value_or(QString());
    analysis.consecutiveCrashCount = intMember(body, "consecutiveCrashCount").value_or(0);
    // One sign is enough: the bundle prefix, a path under "/System/", or the header's flag as the
    // text "true" or the number 1. An absent optional compares unequal, so a missing flag does not
    // count.
    analysis.isAppleSystemProcess = analysis.bundleID.startsWith(QLatin1String("com.apple."))
        || stringMember(body, "procPath").value_or(QString()).startsWith(QLatin1String("/System/"))
        || stringMember(header, "is_first_party") == QStringLiteral("true") || intMember(header, "is_first_party") == 1;
    analysis.topFrames = ipsTopFrames(body, kFrameLimit);
    const QString bugType = stringMember(body, "bug_type").value_or(stringMember(header, "bug_type").value_or(QString()));
    const QString kind = ipsReportKind(bugType, extensionOf(path));
    // Passes the bare indicator and not the joined summary, so a process called "abort" in the
    // "by" part does not select the abort sentence here.
    analysis.plainEnglish = DiagnosticReportAnalysis::plainEnglishExplanation(
        analysis.processName, analysis.isAppleSystemProcess, analysis.exceptionType, analysis.signal, indicator,
        analysis.consecutiveCrashCount, kind);
    analysis.rawExcerpt = excerpt(text);
    analysis.parseNotes = QStringLiteral("Parsed from the system .ips diagnostic report.");
    return analysis;
}

// Tries two layouts. In the first, line one is a header object and the remaining lines are the
// body; when the body does not parse, the header serves as both. In the second the whole text is
// one object and the header is empty. Indented JSON that opens with a lone "{" fails the first
// test for that reason and is caught by the second. No value tells analyze() to go on to its other
// tests.
std::optional<DiagnosticReportAnalysis> parseIPSReport(const QString &text, const QString &path)
{
    const QStringList pieces = text.split(QLatin1Char('\n'));
    if (!pieces.isEmpty()) {
        if (const auto header = jsonObjectFromText(pieces.first())) {
            const auto body = jsonObjectFromText(pieces.mid(1).join(QLatin1Char('\n')));
            return buildIPSAnalysis(*header, body ? *body : *header, path, text);
        }
    }
    if (const auto whole = jsonObjectFromText(text))
        return buildIPSAnalysis(json::object(), *whole, path, text);
    return std::nullopt;
}

QStringList legacyTopFrames(const QString &text, int limit)
{
    const QRegularExpressionMatch crashed = pattern(QStringLiteral("Thread \\d+ Crashed:")).match(text);
    // Starts at the crashed thread's heading so that frames of earlier threads are not picked up.
    // Without a heading the whole text is searched.
    const QString part = crashed.hasMatch() ? text.mid(crashed.capturedStart()) : text;
    static const QRegularExpression numbered = pattern(QStringLiteral("^\\d+\\s+"));
    QStringList lines;
    for (const QString &line : part.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Frame lines must begin with their number in the first column. Other lines are passed
        // over, and the list ends at the limit or at the next line that begins with "Thread". The
        // crashed thread's own heading does not end it, because no frame has been collected yet.
        if (numbered.match(line).hasMatch()) {
            lines.append(trimSpacesAndTabs(line));
            if (lines.size() >= limit)
                break;
        } else if (!lines.isEmpty() && line.startsWith(QLatin1String("Thread")) && !line.trimmed().isEmpty()) {
            break;
        }
    }
    return lines;
}

// Also reads the reports legacyCrashText() writes, as their names end in ".crash". The patterns
// are not tied to the start of a line and take the first hit, so the order of lines in a report
// matters. Fields without a line stay empty, which is usual for those reports: they carry no
// identifier, codes or system version.
DiagnosticReportAnalysis parseLegacyCrashReport(const QString &text, const QString &path)
{
    DiagnosticReportAnalysis analysis;
    analysis.path = path;
    auto capture = [&text](const char *source) {
        return firstRegexCapture(text, QString::fromLatin1(source)).value_or(QString());
    };
    // The lazy group stops at the first blank followed by "[", so "Process:  my tool [123]" gives
    // "my tool" without the process number.
    analysis.processName = firstRegexCapture(text, QStringLiteral("Process:\\s+(.+?)\\s+\\["))
                               .value_or(diagnosticReportProcessName(path));
    analysis.bundleID = capture("Identifier:\\s+(\\S+)");
    const QString executablePath = capture("Path:\\s+(.+)");
    const QString exceptionLine = capture("Exception Type:\\s+(.+)");
    analysis.terminationSummary = capture("Exception Codes:\\s+(.+)");
    analysis.capturedAt = capture("Date/Time:\\s+(.+)");
    analysis.osVersion = capture("OS Version:\\s+(.+)");
    analysis.parentProcess = capture("Parent Process:\\s+(.+)");

    // "EXC_CRASH (SIGABRT)" splits into type and signal. A ")" before the first "(" gives
    // no sound split, so such a line stays whole.
    const qsizetype open = exceptionLine.indexOf(QLatin1Char('('));
    const qsizetype close = exceptionLine.indexOf(QLatin1Char(')'));
    if (open >= 0 && close > open) {
        // An exported line "Signal 11 (SIGSEGV)" gives the signal "SIGSEGV" and the type "Signal
        // 11". The signal is what selects the memory access sentence later, since that type
        // matches none of the known names.
        analysis.signal = trimSpacesAndTabs(exceptionLine.mid(open + 1, close - open - 1));
        analysis.exceptionType = trimSpacesAndTabs(exceptionLine.left(open));
    } else {
        analysis.exceptionType = exceptionLine;
    }
    analysis.isAppleSystemProcess = analysis.bundleID.startsWith(QLatin1String("com.apple."))
        || executablePath.startsWith(QLatin1String("/System/"));
    analysis.topFrames = legacyTopFrames(text, kFrameLimit);
    // The exception codes take the place the indicator has for JSON reports, so the word "abort"
    // in them selects the abort sentence. The text layout is not searched for a crash count, hence
    // 0.
    analysis.plainEnglish = DiagnosticReportAnalysis::plainEnglishExplanation(
        analysis.processName, analysis.isAppleSystemProcess, analysis.exceptionType, analysis.signal,
        analysis.terminationSummary, 0, QStringLiteral("crash"));
    analysis.rawExcerpt = excerpt(text);
    analysis.parseNotes = QStringLiteral("Parsed from legacy .crash text report.");
    return analysis;
}

DiagnosticReportAnalysis parseHangReport(const QString &text, const QString &path, const QString &kind)
{
    if (auto analysis = parseIPSReport(text, path)) {
        analysis->plainEnglish = DiagnosticReportAnalysis::plainEnglishExplanation(
            analysis->processName, analysis->isAppleSystemProcess,
            analysis->exceptionType.isEmpty() ? kind.toUpper() : analysis->exceptionType, analysis->signal,
            analysis->terminationSummary, analysis->consecutiveCrashCount, kind);
        analysis->parseNotes = QStringLiteral("Parsed as a ") + kind + QStringLiteral(" report.");
        return *analysis;
    }
    // Nothing is read from the text here except the excerpt. A kind of "hang" becomes the
    // exception type "HANG", which the explanation repeats as "The system labeled it: HANG."
    DiagnosticReportAnalysis analysis;
    analysis.path = path;
    analysis.processName = diagnosticReportProcessName(path);
    analysis.exceptionType = kind.toUpper();
    // The prefix is compared without regard to case, while the three full names must match
    // exactly.
    analysis.isAppleSystemProcess = analysis.processName.toLower().startsWith(QLatin1String("com.apple"))
        || analysis.processName == QLatin1String("launchd") || analysis.processName == QLatin1String("kernel")
        || analysis.processName == QLatin1String("WindowServer");
    // Without the report's own facts the advice stays the one for apps.
    analysis.plainEnglish = DiagnosticReportAnalysis::plainEnglishExplanation(analysis.processName, false, kind.toUpper(),
                                                                              {}, {}, 0, kind);
    analysis.rawExcerpt = excerpt(text);
    analysis.parseNotes = QStringLiteral("Limited ") + kind + QStringLiteral(" parse — open the file for full detail.");
    return analysis;
}

} // namespace

// The order of the tests decides how a mixed file is read. A failed JSON attempt is not final: the
// text goes on to the later tests, so an ".ips" file with an "Exception Type:" line is still read
// as a text report.
DiagnosticReportAnalysis DiagnosticReportAnalysis::analyze(const QString &text, const QString &path)
{
    const QString extension = extensionOf(path).toLower();
    // Content can outweigh the extension: a ".crash" file that opens with "{" is tried as JSON
    // first.
    if (extension == QLatin1String("ips") || text.trimmed().startsWith(QLatin1Char('{'))) {
        if (auto analysis = parseIPSReport(text, path))
            return *analysis;
    }
    // Comes before the hang and spin test, so a ".hang" file containing "Exception Type:" is read
    // as a crash report. A ".crash" file is accepted even when no pattern matches, and is then
    // named from its path.
    if (extension == QLatin1String("crash") || text.contains(QLatin1String("Exception Type:")))
        return parseLegacyCrashReport(text, path);
    if (extension == QLatin1String("hang") || extension == QLatin1String("spin"))
        return parseHangReport(text, path, extension);

    DiagnosticReportAnalysis analysis;
    analysis.path = path;
    analysis.processName = diagnosticReportProcessName(path);
    analysis.plainEnglish = QStringLiteral("Vellomar couldn’t interpret this file automatically. Use Show in the file "
                                           "manager to open it in a text editor.");
    analysis.rawExcerpt = excerpt(text);
    analysis.parseNotes = QStringLiteral("Couldn’t parse this report format. You can still open the file in the file manager.");
    return analysis;
}

// Builds the text in a fixed order: what happened, the likely cause, advice, the crash count and a
// closing caveat. The cause is left out when nothing is known about it, and the count when it is
// below 2. `codes` is only searched for "abort" and is not shown.
QString DiagnosticReportAnalysis::plainEnglishExplanation(const QString &name, bool isApple, const QString &exceptionType,
                                                          const QString &signal, const QString &codes, int64_t count,
                                                          const QString &kind)
{
    QStringList sentences;
    const QString lowerKind = kind.toLower();
    if (lowerKind.contains(QLatin1String("hang")) || lowerKind == QLatin1String("spin"))
        sentences.append(QStringLiteral("“") + name
                         + QStringLiteral("” stopped responding (a hang/spin report). That usually means the app or "
                                          "process was stuck, not that the whole computer died."));
    else
        sentences.append(QStringLiteral("“") + name + QStringLiteral("” quit unexpectedly — the system wrote this crash report."));

    // Upper-case copies make the matching below independent of case; they are also what the label
    // sentence shows.
    const QString e = exceptionType.toUpper();
    const QString s = signal.toUpper();
    // Only the first matching cause is named, so a BAD_ACCESS type wins even when the signal is
    // SIGABRT. A signal without its own sentence is quoted instead: "Signal 4" with "SIGILL" gives
    // "The system labeled it: SIGNAL 4 / SIGILL."
    if (e.contains(QLatin1String("BAD_ACCESS")) || s.contains(QLatin1String("SIGSEGV")) || s.contains(QLatin1String("SIGBUS"))) {
        sentences.append(QStringLiteral("It looks like invalid memory access (classic crash). Often a bug in that app/process."));
    } else if (s.contains(QLatin1String("SIGABRT")) || codes.contains(QLatin1String("abort"), Qt::CaseInsensitive)) {
        sentences.append(QStringLiteral("It aborted on purpose (Abort/SIGABRT) — often a failed assert or a fatal error "
                                        "handler inside the process."));
    } else if (s.contains(QLatin1String("SIGTRAP")) || e.contains(QLatin1String("BREAKPOINT"))) {
        sentences.append(QStringLiteral("It hit a trap/breakpoint exception (common in test runners and some forced fatals)."));
    } else if (!e.isEmpty() || !s.isEmpty()) {
        QStringList labels;
        if (!e.isEmpty())
            labels.append(e);
        if (!s.isEmpty())
            labels.append(s);
        sentences.append(QStringLiteral("The system labeled it: ") + labels.join(QStringLiteral(" / ")) + QLatin1Char('.'));
    }

    if (isApple)
        sentences.append(QStringLiteral("This looks like a system process. Quitting random apps usually won’t "
                                        "“fix” it; if it keeps repeating, note the time and check for system updates."));
    else
        sentences.append(QStringLiteral("If this is an app you use, try updating it, or open it again after a reboot. "
                                        "Vellomar can’t patch other apps’ bugs."));
    // A count of 1 is just the crash being reported, and 0 means the report gave none, so neither
    // adds a sentence.
    if (count > 1)
        sentences.append(QStringLiteral("The system counted ") + QString::number(count)
                         + QStringLiteral(" consecutive crashes for this process."));
    sentences.append(QStringLiteral("This is Vellomar’s reading of the system’s report — not a full debugger analysis."));
    return sentences.join(QLatin1Char(' '));
}

} // namespace vellomar::stability
