#pragma once

#include "filerules/FileRuleModel.h"
#include "platform/Trash.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Trash auto-empty: deletes for good the Trash entries that were trashed more than the chosen
// number of days ago, then the oldest others while the Trash is larger than the size cap.
// Age is the entry's trashing date (its ".trashinfo" DeletionDate), not the date its content
// last changed: an old file trashed today is a day old here. Only real Trash entries are ever
// deleted: an item without its own ".trashinfo" was not trashed by anybody and stays, and a
// `files/` or `info/` folder that is a link is not looked into. Blocks the caller: the
// application runs it on the file rules' worker.
namespace vellomar::core {
class RemovalGate;
} // namespace vellomar::core

namespace vellomar::filerules {

struct TrashCandidate {
    platform::Trash::Entry entry;
    int64_t bytes = 0;
};

struct TrashEmptyResult {
    int removed = 0;
    int64_t freedBytes = 0;
    QStringList failures; // "<name>: <what went wrong>"
    bool needsConfirmation = false;
};

// The Trash the rules empty: the user's, or the fixture home's ".local/share/Trash" in
// automated runs, so a test run never deletes anything of the user's.
[[nodiscard]] platform::Trash rulesTrash(bool automatedRun);

// A file's size; a folder's, the sum of its non-hidden regular files at any depth; 0 when
// nothing is there or it cannot be read.
[[nodiscard]] int64_t trashItemSize(const QString &path);

// The entries to delete, in deletion order. Aged: trashed before now − days (an undated entry
// is aged only when days is 0). When the total is above the cap, every entry oldest first
// (undated first, stable) is taken until the rest fits, together with the aged ones, in that
// order; otherwise the aged ones in listing order.
[[nodiscard]] QList<TrashCandidate> trashEntriesToEmpty(const QList<TrashCandidate> &entries, int64_t olderThanDays,
                                                        int64_t sizeCapBytes, const QDateTime &now);

// Nothing unless auto-empty is on and was confirmed once (then `needsConfirmation`).
// Each entry is removed through `gate` (RemovalGate::removeTrashEntry).
[[nodiscard]] TrashEmptyResult emptyTrash(const FileRulesTrustSettings &trust, const platform::Trash &trash,
                                          const QDateTime &now, const core::RemovalGate &gate);
// The same through a gate of the default Quarantine.
[[nodiscard]] TrashEmptyResult emptyTrash(const FileRulesTrustSettings &trust, const platform::Trash &trash,
                                          const QDateTime &now);

// "Emptied n Trash item(s) · <size>".
[[nodiscard]] QString trashEmptiedNotice(int removed, int64_t freedBytes);
inline const QString kConfirmTrashNotice =
    QStringLiteral("Confirm Trash auto-empty once in File → Trust before Vellomar deletes anything.");

} // namespace vellomar::filerules
