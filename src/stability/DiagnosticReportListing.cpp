/*
 * Finds crash and hang reports on disk and derives the process name from each file name.
 * `listDiagnosticReports` walks the folders one by one, drops entries by name, extension, file
 * type and age, and turns the rest into entries. Sorting and the limit come after all folders are
 * read, so the limit applies to the combined list and not per folder. The files are never opened
 * here; what an entry holds comes from the name and the listing.
 */
#include "stability/DiagnosticReportListing.h"

#include "core/files/FolderChoosers.h"
#include "platform/FileListing.h"
#include "platform/FileOps.h"
#include "stability/CoredumpReportExport.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace vellomar::stability {
namespace {

constexpr qint64 kReportWindowMilliseconds = 2592000LL * 1000; // 30 days

QString extensionOf(const QString &name)
{
    // Only the last dot counts, so "a.b.ips" gives "ips" here and "a.b" in `baseNameOf`.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString baseNameOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace

const QStringList &diagnosticReportExtensions()
{
    static const QStringList extensions{QStringLiteral("crash"), QStringLiteral("hang"), QStringLiteral("spin"),
                                        QStringLiteral("ips")};
    return extensions;
}

QStringList defaultDiagnosticReportFolders()
{
    const QString reports = core::realHomeDirectoryPath() + QStringLiteral("/Library/Logs/DiagnosticReports");
    return {reports, reports + QStringLiteral("/Retired"), exportedReportsFolder()};
}

QList<DiagnosticReportEntry> listDiagnosticReports(const std::optional<QStringList> &folders, int limit,
                                                   const QDateTime &now)
{
    const QStringList roots = folders.value_or(defaultDiagnosticReportFolders());
    const QDateTime cutoff = now.addMSecs(-kReportWindowMilliseconds);
    QList<DiagnosticReportEntry> entries;
    for (const QString &root : roots) {
        if (!platform::entryExists(root))
            continue;
        for (const platform::ListedEntry &item : platform::listFolderOrEmpty(root, false)) {
            if (item.name.startsWith(QLatin1Char('.')))
                continue;
            const QString extension = extensionOf(item.name).toLower();
            if (!diagnosticReportExtensions().contains(extension) || !item.isRegularFile())
                continue;
            // A missing date becomes `now`, which passes the cutoff below and sorts the file among
            // the newest instead of hiding it.
            const QDateTime date = item.modifiedAt.value_or(now);
            // A file exactly 30 days old is still kept.
            if (date < cutoff)
                continue;
            entries.append({item.path, diagnosticReportProcessName(item.path),
                            diagnosticReportKindForExtension(extension), date});
        }
    }
    // Must be stable: files with equal dates stay in the order in which the folders were read.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DiagnosticReportEntry &a, const DiagnosticReportEntry &b) { return a.date > b.date; });
    // Cuts only after sorting, so the oldest entries are the ones dropped. A negative limit counts
    // as 0 and empties the list.
    if (limit < entries.size())
        entries.resize(std::max(0, limit));
    return entries;
}

QString diagnosticReportProcessName(const QString &path)
{
    const QString base = baseNameOf(QFileInfo(path).fileName());
    static const QRegularExpression datePattern(QStringLiteral("-\\d{4}-\\d{2}-\\d{2}"));
    qsizetype cut = -1;
    // The date is tried first because a process name may itself contain "_":
    // "My_App-2024-05-01-101500.ips" gives "My_App", while "Tool_2024.crash" has no such date and
    // gives "Tool".
    if (const QRegularExpressionMatch match = datePattern.match(base); match.hasMatch())
        cut = match.capturedStart();
    else
        cut = base.indexOf(QLatin1Char('_'));
    // Covers both -1 (nothing found) and 0 (the name starts with the separator), where a cut would
    // leave an empty name.
    return cut > 0 ? base.left(cut) : base;
}

} // namespace vellomar::stability
