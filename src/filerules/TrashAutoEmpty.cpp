/*
 * Chooses which Trash entries to delete for good, by age and by total size, and deletes them.
 * emptyTrash() checks the two trust switches and the shape of the Trash folders, measures each
 * entry that has its own info, lets trashEntriesToEmpty() choose from that list, and removes the
 * chosen ones one by one through the gate. The choice works only on the sizes and dates passed in,
 * so nothing is deleted until it is complete.
 */
#include "filerules/TrashAutoEmpty.h"

#include "core/files/FolderChoosers.h"
#include "core/files/RemovalGate.h"
#include "filerules/FileRuleTexts.h"
#include "platform/FileListing.h"
#include "platform/FileStatus.h"
#include "platform/FileTree.h"

#include <QFileInfo>

#include <algorithm>

namespace vellomar::filerules {

platform::Trash rulesTrash(bool automatedRun)
{
    if (automatedRun)
        return platform::Trash(core::realHomeDirectoryPath() + QStringLiteral("/.local/share/Trash"));
    return platform::Trash::userTrash();
}

int64_t trashItemSize(const QString &path)
{
    // A size that cannot be measured counts as 0: such an entry can still go for its age, but
    // never helps to bring the total under the cap.
    return platform::measureTree(path, {.skipHidden = true}).value_or(0);
}

QList<TrashCandidate> trashEntriesToEmpty(const QList<TrashCandidate> &entries, int64_t olderThanDays,
                                          int64_t sizeCapBytes, const QDateTime &now)
{
    int64_t total = 0;
    for (const auto &candidate : entries)
        total += candidate.bytes;
    // Days are blocks of 86400 seconds back from `now`, not calendar days: 30 puts the cutoff
    // 2592000 seconds ago, and an entry trashed exactly then stays. Negative values count as 0.
    const int64_t days = std::max<int64_t>(olderThanDays, 0);
    const QDateTime cutoff = now.addSecs(-days * 86400);
    const auto isAged = [&](const TrashCandidate &candidate) {
        const auto &date = candidate.entry.deletionDate;
        return date ? *date < cutoff : days == 0;
    };
    if (total <= sizeCapBytes) {
        QList<TrashCandidate> aged;
        std::copy_if(entries.cbegin(), entries.cend(), std::back_inserter(aged), isAged);
        return aged;
    }
    QList<TrashCandidate> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TrashCandidate &a, const TrashCandidate &b) {
        const auto &x = a.entry.deletionDate;
        const auto &y = b.entry.deletionDate;
        if (!x || !y)
            return !x && y;
        return *x < *y;
    });
    QList<TrashCandidate> chosen;
    // Each entry taken while over the cap lowers the total, aged or not. With a cap of 60 and
    // sizes 40, 30 and 50 from oldest to newest, the total runs 120, 80, 50: the first two go, the
    // third only if it is aged.
    for (const auto &candidate : sorted) {
        const bool overCap = total > sizeCapBytes;
        if (overCap)
            total -= candidate.bytes;
        if (overCap || isAged(candidate))
            chosen.append(candidate);
    }
    return chosen;
}

TrashEmptyResult emptyTrash(const FileRulesTrustSettings &trust, const platform::Trash &trash, const QDateTime &now)
{
    const core::RemovalGate gate;
    return emptyTrash(trust, trash, now, gate);
}

TrashEmptyResult emptyTrash(const FileRulesTrustSettings &trust, const platform::Trash &trash, const QDateTime &now,
                            const core::RemovalGate &gate)
{
    TrashEmptyResult result;
    if (!trust.autoEmptyTrash)
        return result;
    if (!trust.hasConfirmedTrashEmpty) {
        result.needsConfirmation = true;
        return result;
    }
    // A `files/` or `info/` that is a link points at somebody's folder, not at a Trash:
    // nothing in it is deleted.
    if (QFileInfo(trash.filesFolder()).isSymLink() || QFileInfo(trash.infoFolder()).isSymLink())
        return result;
    QList<TrashCandidate> entries;
    for (const auto &entry : trash.entries())
        if (entry.hasOwnInfo)
            entries.append({entry, trashItemSize(entry.path)});
    // The list is fixed before the first deletion: when an entry fails it is reported, and no
    // newer one is taken in its place to reach the cap.
    for (const auto &candidate : trashEntriesToEmpty(entries, trust.trashAgeDays, trust.trashSizeCapBytes, now)) {
        if (const core::RemovalOutcome removed = gate.removeTrashEntry(candidate.entry, trash); !removed.ok()) {
            result.failures.append(candidate.entry.name + QStringLiteral(": ") + removed.message());
            continue;
        }
        ++result.removed;
        result.freedBytes += candidate.bytes;
    }
    return result;
}

QString trashEmptiedNotice(int removed, int64_t freedBytes)
{
    return QStringLiteral("Emptied %1 Trash item%2 · %3")
        .arg(removed)
        .arg(removed == 1 ? QString() : QStringLiteral("s"))
        .arg(formatByteCountShort(freedBytes));
}

} // namespace vellomar::filerules
