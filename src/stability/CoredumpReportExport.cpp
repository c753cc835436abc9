#include "stability/CoredumpReportExport.h"

#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/FileContents.h"
#include "platform/FileOps.h"
#include "platform/HomeLayout.h"
#include "platform/JsonFile.h"

#include <QRegularExpression>
#include <QSet>

#include <cstring>

#include <unistd.h>

namespace vellomar::stability {
namespace {

constexpr qint64 kJournalWindowSeconds = 2592000; // 30 days, as the listing shows
const QString kLedgerName = QStringLiteral(".exported");
constexpr qsizetype kLongestCommandName = 64;

QString withoutControlCharacters(const QString &text)
{
    QString clean = text;
    for (QChar &c : clean) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return clean;
}

std::optional<int64_t> number(const platform::JournalFields &fields, const char *key)
{
    bool ok = false;
    const qlonglong value = fields.value(QByteArray(key)).toLongLong(&ok);
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

QString signalNameOf(int signal)
{
    const char *abbreviation = sigabbrev_np(signal);
    return abbreviation ? QStringLiteral("SIG") + QString::fromLatin1(abbreviation) : QString();
}

// The first "Stack trace of thread N:" block of the coredump message is the crashed thread.
void readStack(const QString &message, CoredumpCrash &crash)
{
    static const QRegularExpression header(QStringLiteral("^Stack trace of thread (\\d+):$"));
    static const QRegularExpression frame(QStringLiteral("^#(\\d+)\\s+(.*)$"));
    bool inStack = false;
    for (const QString &raw : message.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!inStack) {
            const QRegularExpressionMatch match = header.match(line);
            if (match.hasMatch()) {
                inStack = true;
                crash.crashedThread = match.captured(1).toLongLong();
            }
            continue;
        }
        const QRegularExpressionMatch match = frame.match(line);
        if (!match.hasMatch())
            break;
        crash.frames.append(QString::number(crash.frames.size()) + QStringLiteral("   ") + withoutControlCharacters(match.captured(2)));
    }
}

QSet<QString> readLedger(const QString &folder)
{
    const auto bytes = platform::readFileBytes(folder + QLatin1Char('/') + kLedgerName);
    QSet<QString> keys;
    if (bytes.ok() && bytes.value()) {
        for (const QByteArray &line : bytes.value()->split('\n')) {
            if (!line.isEmpty())
                keys.insert(QString::fromUtf8(line));
        }
    }
    return keys;
}

} // namespace

QString safeCommandName(const QByteArray &name)
{
    // Kernel command names have at most 15 bytes; a longer one did not come from the kernel.
    QString safe = withoutControlCharacters(QString::fromUtf8(name)).left(kLongestCommandName);
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    return safe.isEmpty() ? QStringLiteral("unknown") : safe;
}

std::optional<CoredumpCrash> coredumpCrashFromFields(const platform::JournalFields &fields)
{
    const auto pid = number(fields, "COREDUMP_PID");
    const auto microseconds = number(fields, "COREDUMP_TIMESTAMP").value_or(number(fields, "__REALTIME_TIMESTAMP").value_or(-1));
    if (!pid || *pid <= 0 || microseconds < 0)
        return std::nullopt;
    CoredumpCrash crash;
    crash.pid = *pid;
    crash.crashedThread = *pid;
    crash.commandName = safeCommandName(fields.value(QByteArrayLiteral("COREDUMP_COMM")));
    crash.executablePath = withoutControlCharacters(QString::fromUtf8(fields.value(QByteArrayLiteral("COREDUMP_EXE"))));
    crash.time = QDateTime::fromMSecsSinceEpoch(microseconds / 1000, Qt::UTC);
    crash.signal = static_cast<int>(number(fields, "COREDUMP_SIGNAL").value_or(0));
    const QString recordedName = QString::fromLatin1(fields.value(QByteArrayLiteral("COREDUMP_SIGNAL_NAME")));
    // Anchored as a whole: "$" alone would let a trailing line feed through.
    static const QRegularExpression signalPattern(QRegularExpression::anchoredPattern(QStringLiteral("SIG[A-Z0-9+-]+")));
    crash.signalName = signalPattern.match(recordedName).hasMatch() ? recordedName : signalNameOf(crash.signal);
    readStack(QString::fromUtf8(fields.value(QByteArrayLiteral("MESSAGE"))), crash);
    crash.key = QStringLiteral("%1:%2").arg(microseconds).arg(crash.pid);
    return crash;
}

QByteArray legacyCrashText(const CoredumpCrash &crash)
{
    const QDateTime local = crash.time.toLocalTime();
    // The report is read with first-match patterns, so the lines we write ourselves come
    // before the two that carry outside text (a command or path that reads "Exception Type:"
    // can then never stand in for the real line).
    QString text;
    text += QStringLiteral("Date/Time:             %1\n").arg(local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz t")));
    text += QStringLiteral("Exception Type:        Signal %1 (%2)\n").arg(crash.signal).arg(crash.signalName);
    text += QStringLiteral("Process:               %1 [%2]\n").arg(crash.commandName, QString::number(crash.pid));
    text += QStringLiteral("Path:                  %1\n").arg(crash.executablePath);
    text += QStringLiteral("\nThread %1 Crashed:\n").arg(crash.crashedThread);
    for (const QString &frame : crash.frames)
        text += frame + QLatin1Char('\n');
    return text.toUtf8();
}

QString exportFileName(const CoredumpCrash &crash)
{
    return crash.commandName + QLatin1Char('-') + crash.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"))
        + QStringLiteral(".crash");
}

QString exportedReportsFolder()
{
    return platform::HomeLayout::cacheFolder() + QStringLiteral("/Vellomar/DiagnosticReports");
}

CoredumpExport exportCoredumpReports(const QList<platform::JournalFields> &records, const QString &folder)
{
    CoredumpExport result;
    const auto keepFirstFailure = [&result](platform::Status status) {
        if (result.status.ok() && !status.ok())
            result.status = std::move(status);
    };
    QSet<QString> ledger = readLedger(folder);
    QStringList written;
    for (const platform::JournalFields &fields : records) {
        const auto crash = coredumpCrashFromFields(fields);
        if (!crash || ledger.contains(crash->key))
            continue;
        QString path = folder + QLatin1Char('/') + exportFileName(*crash);
        // Two crashes of one command within a second: the second keeps its own report.
        if (platform::entryExists(path))
            path.insert(path.size() - 6, QLatin1Char('-') + QString::number(crash->pid));
        if (platform::entryExists(path))
            continue;
        // file-effect: a report Vellomar writes into its own reports folder, under a free name
        if (platform::Status saved = platform::writeFileAtomically(path, legacyCrashText(*crash)); !saved.ok()) {
            keepFirstFailure(std::move(saved));
            continue;
        }
        (void)platform::setModificationTime(path, crash->time);
        ledger.insert(crash->key);
        written.append(crash->key);
    }
    if (!written.isEmpty()) {
        QStringList keys = ledger.values();
        keys.sort();
        // A ledger that cannot be written brings the reports back after the user removed them.
        // file-effect: the ledger Vellomar keeps in its own reports folder
        keepFirstFailure(platform::writeFileAtomically(folder + QLatin1Char('/') + kLedgerName,
                                                       keys.join(QLatin1Char('\n')).toUtf8() + '\n'));
    }
    result.written = static_cast<int>(written.size());
    return result;
}

platform::Status exportNewCoredumpReports(const QDateTime &now)
{
    const auto records = platform::readCoredumpJournal(getuid(), now.addSecs(-kJournalWindowSeconds));
    if (records.isEmpty())
        return {};
    return exportCoredumpReports(records, exportedReportsFolder()).status;
}

} // namespace vellomar::stability
