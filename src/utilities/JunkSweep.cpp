/*
 * Turns a set of junk roots into one ranked report with the safe items already selected. scanJunk
 * chooses the roots, hands each to the scanner for its kind and gathers what they return; ranking
 * and the note run once at the end, over the whole collection. For the entries of a folder, the
 * scanners run the cheap name, link and place tests before the recursive size walk. An empty
 * optional means cancelled and ends the sweep with no partial report, while an empty list just
 * means that root had nothing to offer.
 */
#include "utilities/JunkSweep.h"

#include "platform/ByteCountText.h"
#include "platform/FileOps.h"
#include "platform/FileTree.h"
#include "utilities/ApplicationPlaces.h"
#include "utilities/ItemDates.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace vellomar::utilities {
namespace {

using JunkCatalog::RootKind;

constexpr double kStartingFraction = 0.02;
// Holds the bar below full while items are still being reported. With 4 roots and 2 items in the
// last one, the fractions would be (3 + 1/2) / 4 = 0.875 and then 1.0; the second becomes 0.96, so
// 1.0 arrives only with the ready phase.
constexpr double kItemFractionCap = 0.96;
constexpr int64_t kSmallItemThreshold = 65536;
constexpr qsizetype kLongList = 9;
// 12 hours in seconds (12 * 3600), the unit that QDateTime::secsTo returns.
constexpr qint64 kTemporaryQuietSeconds = 43200;

UtilityItem makeItem(const QString &path, int64_t size, RootKind kind)
{
    const ItemDates dates = fileDates(path);
    UtilityItem item;
    item.path = path;
    item.identity = platform::fileIdentity(path);
    item.byteSize = size;
    item.modifiedAt = dates.modifiedAt;
    item.createdAt = dates.createdAt;
    item.detail = JunkCatalog::label(kind);
    // The risk is rated from the root's kind and the entry's own name together, so items from one
    // root can differ in risk, and therefore in whether they start selected.
    item.junkRisk = JunkCatalog::risk(kind, QFileInfo(path).fileName());
    item.isSelected = item.junkRisk == JunkRisk::safe;
    return item;
}

// The tests every scanner makes before the costly size walk. A link is never an item: its
// size would be its target's, and moving it frees nothing.
bool isListable(const platform::ListedEntry &entry, const ApplicationPlaces &places)
{
    return !entry.name.startsWith(QLatin1Char('.')) && !entry.isSymbolicLink() && !JunkCatalog::isProtected(entry.path)
        && !places.isOrHolds(entry.path);
}

// Drops only dot names. Links and protected entries stay in, so a root holding nothing visible but
// a protected folder still counts as non-empty and scanJunkRoot does not offer that root whole.
QList<platform::ListedEntry> visibleEntries(const QList<platform::ListedEntry> &entries)
{
    QList<platform::ListedEntry> visible;
    for (const platform::ListedEntry &entry : entries) {
        if (!entry.name.startsWith(QLatin1Char('.')))
            visible.append(entry);
    }
    return visible;
}

const QString kAccessNote = QStringLiteral("Junk Sweep needs access to your Library folder to find caches, logs, and Xcode "
                                 "junk. Without that permission, it can\u2019t clean anything.");

// One item per listable entry of a root whose size is above 0, in listing order; the size walk
// comes after every cheap test.
Cancellable<QList<UtilityItem>> itemsOfEntries(const QList<platform::ListedEntry> &entries, RootKind kind,
                                               const CancelTest &isCancelled,
                                               const std::function<bool(const platform::ListedEntry &)> &skip)
{
    QList<UtilityItem> items;
    // Built once per listing and reused for every entry.
    const ApplicationPlaces places;
    for (const platform::ListedEntry &entry : entries) {
        // Tested before each entry, so a cancel waits at most for the size walk already under way.
        if (isCancelled())
            return std::nullopt;
        if (!isListable(entry, places) || skip(entry))
            continue;
        const int64_t size = platform::treeByteSize(entry.path);
        // An entry that measures 0 would free nothing, so it never becomes a row.
        if (size <= 0)
            continue;
        items.append(makeItem(entry.path, size, kind));
    }
    return items;
}

} // namespace

Cancellable<QList<UtilityItem>> scanCachesRoot(const QString &root, RootKind kind, const CancelTest &isCancelled)
{
    // A root that cannot be listed looks the same as an empty one here: both give an empty list,
    // not a cancelled result.
    return itemsOfEntries(platform::listFolderOrEmpty(root, false), kind, isCancelled, [](const platform::ListedEntry &entry) {
        return JunkCatalog::isSkippedCacheName(entry.name);
    });
}

Cancellable<QList<UtilityItem>> scanJunkRoot(const QString &root, RootKind kind, const CancelTest &isCancelled)
{
    // A root that cannot be listed gives nothing: taking it whole would carry protected places
    // inside it (the crash reports under Logs) into the Trash unseen.
    const auto listing = platform::listFolder(root, false);
    // An empty list, not std::nullopt: scanJunk reads std::nullopt as a cancel and would abandon
    // the remaining roots too.
    if (!listing.ok())
        return QList<UtilityItem>{};
    const QList<platform::ListedEntry> entries = visibleEntries(listing.value());
    // Hidden files are never listed one by one, so a root holding only those is offered as a
    // single item. A root with no entries at all also comes through here and gives nothing when
    // its size is 0.
    if (entries.isEmpty()) {
        const ApplicationPlaces places;
        // treeByteSize does not follow a root that is a link, so such a root is never an item.
        const int64_t size = platform::treeByteSize(root);
        // Offering the whole root would take along anything inside it, so a root that is or
        // contains one of the application's own folders is left out.
        if (size <= 0 || places.isOrHolds(root))
            return QList<UtilityItem>{};
        return QList<UtilityItem>{makeItem(root, size, kind)};
    }
    // There are no extra names to skip for these roots; isListable still drops links, protected
    // places and the application's folders.
    return itemsOfEntries(entries, kind, isCancelled, [](const platform::ListedEntry &) { return false; });
}

Cancellable<QList<UtilityItem>> scanTemporaryRoot(const QString &root, const CancelTest &isCancelled,
                                                  const QDateTime &now)
{
    QList<UtilityItem> items;
    const ApplicationPlaces places;
    for (const platform::ListedEntry &entry : platform::listFolderOrEmpty(root, false)) {
        if (isCancelled())
            return std::nullopt;
        if (!isListable(entry, places))
            continue;
        // Something written in the last 12 hours may still be in use by a running task.
        const ItemDates dates = fileDates(entry.path);
        // An entry modified 11 h 59 min before now gives 43140 and is skipped; at exactly 12 hours
        // it gives 43200 and is kept. A date in the future gives a negative number and is skipped
        // as well. An entry with no modification date passes this test.
        if (dates.modifiedAt && dates.modifiedAt->secsTo(now) < kTemporaryQuietSeconds)
            continue;
        const int64_t size = platform::treeByteSize(entry.path);
        if (size <= 0)
            continue;
        items.append(makeItem(entry.path, size, RootKind::temporary));
    }
    return items;
}

QList<UtilityItem> rankedJunkItems(QList<UtilityItem> items)
{
    // Lower risk ranks come first, and size only decides within one rank, so a large risky item
    // never climbs above a small safe one. Equal items keep the order in which the roots and their
    // listings produced them.
    std::stable_sort(items.begin(), items.end(), [](const UtilityItem &a, const UtilityItem &b) {
        const int rankA = riskRank(a.junkRisk);
        const int rankB = riskRank(b.junkRisk);
        if (rankA != rankB)
            return rankA < rankB;
        return a.byteSize > b.byteSize;
    });
    // The length is tested once, before anything is dropped. Eight items all stay, whatever their
    // size; of nine items with one at 65535 bytes, that one goes and eight remain. An item of
    // exactly 65536 bytes stays.
    if (items.size() >= kLongList)
        items.removeIf([](const UtilityItem &item) { return item.byteSize < kSmallItemThreshold; });
    return items;
}

QString junkSweepNote(const QList<UtilityItem> &items)
{
    if (items.isEmpty())
        return QStringLiteral("No cleanable junk in the folders Vellomar can see. Caches, logs, and Xcode junk are "
                              "included; other apps\u2019 container data is never scanned.");
    const auto count = [&](JunkRisk risk) {
        return std::count_if(items.begin(), items.end(), [&](const UtilityItem &item) { return item.junkRisk == risk; });
    };
    const auto safe = count(JunkRisk::safe);
    const auto caution = count(JunkRisk::caution);
    const auto critical = count(JunkRisk::critical);
    QStringList sentences{
        QStringLiteral("Safe items are selected; suggested and backups stay off until you choose them."),
        QStringLiteral("Clean moves to Trash (recoverable from the file manager)."),
    };
    // Only one of these two sentences appears, and the backup warning wins. One safe and two
    // caution items give the fixed sentences plus "2 suggested item(s)"; adding one critical item
    // replaces that last sentence with the warning.
    if (critical > 0)
        sentences.append(QStringLiteral("iOS backups are listed separately \u2014 deleting them loses that backup forever."));
    else if (caution > 0)
        sentences.append(QStringLiteral("%1 suggested item(s) may slow rebuilds if cleaned.").arg(caution));
    if (safe == 0 && caution + critical > 0)
        sentences.prepend(QStringLiteral("Nothing marked fully safe \u2014 review suggested items carefully."));
    return sentences.join(QLatin1Char(' '));
}

Cancellable<UtilityReport> scanJunk(const std::optional<QList<JunkCatalog::Root>> &rootsOverride, bool automatedRun,
                                    const ProgressSink &progress, const CancelTest &isCancelled)
{
    QList<JunkCatalog::Root> roots;
    // An override is used exactly as given, even when empty, and bypasses both the catalogue and
    // the access check.
    if (rootsOverride) {
        roots = *rootsOverride;
    } else {
        roots = JunkCatalog::roots(automatedRun);
        // Automated runs make no access probes: the fixture home is always readable.
        if (!automatedRun && !JunkCatalog::canReadLibrary()) {
            progress({UtilityPhase::ready, 1.0, 0, 0, {}, QStringLiteral("Library access needed")});
            return UtilityReport::accessNeeded(UtilityKind::junkSweep, kAccessNote);
        }
    }
    progress({UtilityPhase::scanning, kStartingFraction, 0, 0, {}, QStringLiteral("Starting junk sweep\u2026")});

    QList<UtilityItem> found;
    int64_t total = 0;
    const double rootCount = std::max<double>(roots.size(), 1);
    for (qsizetype l = 0; l < roots.size(); ++l) {
        if (isCancelled())
            return std::nullopt;
        const JunkCatalog::Root &root = roots.at(l);
        // A missing root is passed over without a progress step. Its index still counts towards
        // the fraction, so later roots keep their share of the bar.
        if (!platform::directoryExists(root.path) && !platform::fileExists(root.path))
            continue;
        const QString message = QStringLiteral("Scanning ") + JunkCatalog::label(root.kind) + QStringLiteral("\u2026");
        progress({UtilityPhase::scanning, double(l) / rootCount, total, 0, QFileInfo(root.path).fileName(), message});

        Cancellable<QList<UtilityItem>> items;
        // Kinds without a case of their own go to scanJunkRoot, and so will a newly added RootKind
        // unless it gets a case here.
        switch (root.kind) {
        case RootKind::caches: items = scanCachesRoot(root.path, root.kind, isCancelled); break;
        case RootKind::temporary: items = scanTemporaryRoot(root.path, isCancelled); break;
        default: items = scanJunkRoot(root.path, root.kind, isCancelled); break;
        }
        // Must be tested before items is dereferenced below; an empty optional here means the
        // scanner saw the cancel.
        if (!items)
            return std::nullopt;
        const double itemCount = std::max<double>(items->size(), 1);
        // The scanner has already finished by now, so these steps arrive in a burst after its size
        // walks; during the walks the bar stays at the root's starting fraction.
        for (qsizetype j = 0; j < items->size(); ++j) {
            if (isCancelled())
                return std::nullopt;
            const UtilityItem &item = items->at(j);
            found.append(item);
            total += item.byteSize;
            const double fraction = std::min((double(l) + double(j + 1) / itemCount) / rootCount, kItemFractionCap);
            progress({UtilityPhase::scanning, fraction, total, 0, item.name(), message});
        }
    }

    UtilityReport report;
    report.kind = UtilityKind::junkSweep;
    report.items = rankedJunkItems(found);
    // Summed again from the ranked list instead of reusing total, which still includes the small
    // items that ranking may have dropped. The final figure can therefore be lower than the last
    // one shown while scanning.
    for (const UtilityItem &item : report.items)
        report.bytesFound += item.byteSize;
    report.itemCount = int(report.items.size());
    report.note = junkSweepNote(report.items);
    progress({UtilityPhase::ready, 1.0, report.bytesFound, 0, {},
              QStringLiteral("Found %1 junk items \u00b7 %2").arg(report.itemCount).arg(platform::formatByteCount(report.bytesFound))});
    return report;
}

} // namespace vellomar::utilities
