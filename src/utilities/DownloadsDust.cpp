/*
 * Finds old entries directly inside the Downloads folder and reports them, largest first. The scan
 * settles which folder to use, probes it when it is the user's real one, turns the age filter into
 * a cut-off date, and has the entries listed and sized. It then copies them into report items
 * while sending progress. Cancellation gives no report at all, whereas a folder that cannot be
 * seen gives an access report.
 */
#include "utilities/DownloadsDust.h"

#include "core/files/FolderChoosers.h"
#include "platform/AppPaths.h"
#include "platform/FileOps.h"
#include "platform/FileTree.h"
#include "platform/HomeLayout.h"
#include "utilities/ApplicationPlaces.h"

#include <QFileInfo>

#include <algorithm>

namespace vellomar::utilities {
namespace {

const QString kScanningMessage = QStringLiteral("Scanning Downloads\u2026");

const QString kAccessNote = QStringLiteral("Vellomar can\u2019t see your Downloads folder, so it can\u2019t tell \u201cnothing "
                                 "old\u201d from \u201cnot allowed to look\u201d. Allow access to scan it.");

} // namespace

std::optional<QString> downloadsFolder() { return platform::HomeLayout::folder(platform::HomeLayout::Folder::downloads); }

QList<DownloadsEntry> downloadsItemSizes(const QString &folder, const QDateTime &cutoff, const CancelTest &isCancelled)
{
    QList<DownloadsEntry> found;
    if (!platform::directoryExists(folder))
        return found;
    const ApplicationPlaces places;
    for (const platform::ListedEntry &entry : platform::listFolderOrEmpty(folder, false)) {
        if (isCancelled())
            return found;
        // Entries come from lstat: a link has its own date and counts 0, so it is never listed.
        if (entry.name.startsWith(QLatin1Char('.')) || entry.isSymbolicLink())
            continue;
        // An entry with no readable date is left out, not taken as old; one dated exactly at the
        // cut-off is left out too.
        if (!entry.modifiedAt || !(*entry.modifiedAt < cutoff))
            continue;
        // Tested before the size walk, so an entry left out here costs no walk through its tree.
        if (places.isOrHolds(entry.path))
            continue;
        // Read before the size walk, so a file saved anew while it is sized reads as changed.
        const auto identity = platform::fileIdentity(entry.path);
        const int64_t size = platform::treeByteSize(entry.path);
        // Drops empty files and folders whose tree adds up to nothing, which keeps the rule that a
        // listed size is above 0.
        if (size <= 0)
            continue;
        found.append({entry.path, size, entry.modifiedAt, entry.createdAt, identity});
    }
    return found;
}

Cancellable<UtilityReport> scanDownloads(DownloadsAgeFilter filter, const std::optional<QString> &folderOverride,
                                         bool automatedRun, const ProgressSink &progress, const CancelTest &isCancelled,
                                         const QDateTime &now)
{
    progress({UtilityPhase::scanning, 0.05, 0, 0, {}, kScanningMessage});
    const std::optional<QString> found = folderOverride ? folderOverride : downloadsFolder();
    // The probe is needed because downloadsItemSizes gives the same empty list for an empty folder
    // and for one it may not list.
    if (!found || (!folderOverride && !automatedRun && !platform::listFolder(*found, false).ok())) {
        progress({UtilityPhase::ready, 1.0, 0, 0, {}, QStringLiteral("Downloads access needed")});
        return UtilityReport::accessNeeded(UtilityKind::downloadsDust, kAccessNote);
    }
    // A day counts as 86400 seconds, so a 30-day filter goes back 2592000 seconds from `now`.
    const QDateTime cutoff = now.addSecs(-qint64(days(filter)) * 86400);
    const QList<DownloadsEntry> entries = downloadsItemSizes(*found, cutoff, isCancelled);
    // A cancelled listing returns the entries found so far, so without this test a partial list
    // would be reported as complete.
    if (isCancelled())
        return std::nullopt;

    UtilityReport report;
    report.kind = UtilityKind::downloadsDust;
    const qsizetype n = entries.size();
    for (qsizetype i = 0; i < n; ++i) {
        const DownloadsEntry &entry = entries.at(i);
        UtilityItem item;
        item.path = entry.path;
        item.identity = entry.identity;
        item.byteSize = entry.byteSize;
        item.modifiedAt = entry.modifiedAt;
        item.createdAt = entry.createdAt;
        report.items.append(item);
        report.bytesFound += entry.byteSize;
        // With 40 entries the 10th reports 0.25 and the 39th, at 0.975, is held to 0.95; 1.0 is
        // kept for the ready phase. With no entries the loop does not run, so nothing is divided
        // by zero.
        progress({UtilityPhase::scanning, std::min(double(i + 1) / double(n), 0.95), report.bytesFound, 0,
                  QFileInfo(entry.path).fileName(), kScanningMessage});
    }
    // The stable sort leaves entries of equal size in listing order.
    std::stable_sort(report.items.begin(), report.items.end(),
                     [](const UtilityItem &a, const UtilityItem &b) { return a.byteSize > b.byteSize; });
    report.itemCount = int(n);
    report.note = QStringLiteral("Select files to move to Trash. Default: none selected.");
    progress({UtilityPhase::ready, 1.0, report.bytesFound, 0, {}, QStringLiteral("%1 old downloads").arg(n)});
    return report;
}

} // namespace vellomar::utilities
