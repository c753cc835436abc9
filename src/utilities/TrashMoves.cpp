/*
 * Decides which paths a clean may touch and moves the selected items of a report to the Trash. A
 * scope is built first from the tool's own folders; each selected item's path is then tested
 * against it, and only a path it allows reaches the removal gate. Whatever did not leave joins the
 * unselected items in a new report, whose totals are worked out again.
 */
#include "utilities/TrashMoves.h"

#include "platform/ByteCountText.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/Trash.h"
#include "utilities/DownloadsDust.h"

#include <QFileInfo>

#include <algorithm>

namespace vellomar::utilities {
namespace {

const QString kMovingMessage = QStringLiteral("Moving to Trash\u2026");

} // namespace

CleanableScope CleanableScope::forTool(UtilityKind tool, const UtilityEngineSettings &settings)
{
    CleanableScope scope;
    if (tool == UtilityKind::junkSweep) {
        scope.m_junk = true;
        // An override replaces the catalogue's roots entirely; the two lists are never merged.
        const QList<JunkCatalog::Root> roots = settings.junkRootsOverride.value_or(JunkCatalog::roots(settings.automatedRun));
        for (const JunkCatalog::Root &root : roots) {
            // Stored in the same standardized form that allows() gives its argument, because the
            // two are compared as plain strings.
            const QString path = platform::standardizedPath(root.path);
            scope.m_entryParents.append(path);
            // The caches and temporary roots give up only their direct entries; a root of another
            // kind may also move as a whole.
            if (root.kind == JunkCatalog::RootKind::caches)
                scope.m_cachesRoot = path;
            else if (root.kind != JunkCatalog::RootKind::temporary)
                scope.m_wholeRoots.append(path);
        }
    } else if (tool == UtilityKind::downloadsDust) {
        const std::optional<QString> folder = settings.downloadsDirectoryOverride ? settings.downloadsDirectoryOverride
                                                                                  : downloadsFolder();
        // Without a folder the scope stays empty, and an empty scope refuses every path.
        if (folder)
            scope.m_entryParents.append(platform::standardizedPath(*folder));
    }
    return scope;
}

bool CleanableScope::allows(const QString &path) const
{
    const QString standardized = platform::standardizedPath(path);
    const QFileInfo info(standardized);
    const QString name = info.fileName();
    // Only the immediate parent counts: with a root /a/b, the path /a/b/c is an entry, while
    // /a/b/c/d has the parent /a/b/c and is not.
    const bool isEntry = m_entryParents.contains(info.path());
    if (!isEntry && !m_wholeRoots.contains(standardized))
        return false;
    // The name is the path's last part, so this also refuses a whole root whose own name starts
    // with a dot.
    if (name.startsWith(QLatin1Char('.')))
        return false;
    if (const auto identity = platform::fileIdentity(standardized);
        identity && identity->kind == platform::FileIdentity::Kind::symbolicLink)
        return false;
    // These tests apply to Junk Sweep alone, and a skipped cache name counts only directly under
    // the caches root; the same name under another root is not held back by it.
    if (m_junk && (JunkCatalog::isProtected(standardized)
                   || (info.path() == m_cachesRoot && JunkCatalog::isSkippedCacheName(name))))
        return false;
    return !m_places.isOrHolds(standardized);
}

Cancellable<UtilityReport> moveToTrash(const UtilityReport &report, UtilityKind kind, const CleanableScope &scope,
                                       const core::RemovalGate &gate, const ProgressSink &progress,
                                       const CancelTest &isCancelled)
{
    QList<UtilityItem> selected;
    QList<UtilityItem> remaining;
    for (const UtilityItem &item : report.items)
        (item.isSelected ? selected : remaining).append(item);

    // Sent before the first item so the phase shows at once. With nothing selected the loop is
    // skipped and the report is simply rebuilt, with 0 bytes freed.
    progress({UtilityPhase::cleaning, 0.0, report.bytesFound, 0, {}, kMovingMessage});
    const platform::Trash trash(utilityTrashRoot());
    int64_t freed = 0; // moved to the Trash, as measured when each item left
    QList<UtilityItem> failed;
    QString firstRefusal;
    for (qsizetype i = 0; i < selected.size(); ++i) {
        // Tested before each item, so a cancel noticed here leaves the current item and those
        // after it untouched.
        if (isCancelled())
            return std::nullopt;
        const UtilityItem &item = selected.at(i);
        if (scope.allows(item.path)) {
            // The identity recorded by the scan goes along with the path, which lets the gate
            // refuse an item that has changed since.
            const core::RemovalOutcome moved
                = gate.moveToTrash({item.path, item.identity, QStringLiteral("the scan")}, trash, isCancelled);
            if (moved.ok()) {
                freed += moved.bytes;
            } else {
                failed.append(item);
                // Only the first refusal is kept for the note. Other failures, and items outside
                // the scope, stay in the list without a reason.
                if (moved.refused() && firstRefusal.isEmpty())
                    firstRefusal = moved.message();
            }
        } else {
            failed.append(item);
        }
        // A failed item advances the fraction too: with four selected, the steps are 0.25, 0.5,
        // 0.75 and 1.0, while the freed bytes grow only on success.
        progress({UtilityPhase::cleaning, double(i + 1) / double(selected.size()), report.bytesFound, freed,
                  item.name(), kMovingMessage});
    }

    remaining += failed;
    // Largest first. The sort is stable, so among equal sizes the unselected items stay ahead of
    // the failed ones, each group in report order.
    std::stable_sort(remaining.begin(), remaining.end(),
                     [](const UtilityItem &a, const UtilityItem &b) { return a.byteSize > b.byteSize; });
    // Summed from the items left rather than subtracted from the old total, since the gate's
    // measure can differ from the scan's: if items of 500 and 300 were listed and the first left
    // measuring 520, then 300 remain and 520 were moved.
    int64_t remainingBytes = 0;
    for (const UtilityItem &item : remaining)
        remainingBytes += item.byteSize;
    const qsizetype r = remaining.size();
    const QString freedText = platform::formatByteCount(freed);

    UtilityReport result;
    result.kind = kind;
    result.items = remaining;
    result.bytesFound = remainingBytes;
    result.bytesFreed = freed;
    result.itemCount = int(r);
    // Items that were never selected count here as well, so the finished phase is reached only
    // when the whole list is empty.
    if (r > 0) {
        result.note = QStringLiteral("Moved %1 to Trash. %2 remaining from this scan \u2014 select more or Scan again.")
                          .arg(freedText)
                          .arg(r);
        if (!firstRefusal.isEmpty())
            result.note += QLatin1Char(' ') + firstRefusal + QLatin1Char('.');
        progress({UtilityPhase::ready, 1.0, remainingBytes, freed, {},
                  QStringLiteral("Moved %1 to Trash \u00b7 %2 remaining").arg(freedText).arg(r)});
    } else {
        result.note = QStringLiteral("Moved %1 to Trash \u2014 recoverable from the file manager.").arg(freedText);
        progress({UtilityPhase::finished, 1.0, remainingBytes, freed, {}, QStringLiteral("Moved %1 to Trash").arg(freedText)});
    }
    return result;
}

} // namespace vellomar::utilities
