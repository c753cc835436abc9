#pragma once

#include "platform/Error.h"
#include "platform/FileIdentity.h"

#include <QList>
#include <QString>

namespace vellomar::compress {

// A smaller version staged beside its original under a hidden name, about to take the
// original's place once the original is disposed of.
struct StagedResult {
    QString stagedPath;
    QString originalPath;
    QString base;      // the name it takes, without extension
    QString extension; // its own extension
    platform::FileIdentity original; // the original as the encoder saw it

    friend bool operator==(const StagedResult &, const StagedResult &) = default;
};

// The record of staged results, written down before an original is disposed of, so a
// process killed between the disposal and the final rename leaves something the next start
// can finish (the original is gone: the staged file takes its name) or undo (the original is
// still there as it was: the staged file goes). A JSON array in "compress-staged.json" in the
// application's support folder, written atomically. Stateless functions; the engine calls
// them from one thread at a time (placement on the main thread, recovery on its worker
// before any run).
namespace StagedResultJournal {

[[nodiscard]] QString defaultPath();

// A missing file is an empty journal.
[[nodiscard]] platform::Result<QList<StagedResult>> read(const QString &journalPath);
[[nodiscard]] platform::Status add(const QString &journalPath, const StagedResult &entry);
// Forgets the entry of that staged path; the file goes when nothing is left.
[[nodiscard]] platform::Status remove(const QString &journalPath, const QString &stagedPath);

// Finishes or undoes every entry, as above, and forgets it; an entry whose staged file is
// gone is forgotten. An entry that cannot be settled now (the rename or removal fails) stays
// for the next start. Returns how many were finished (took the original's name).
int recover(const QString &journalPath);

} // namespace StagedResultJournal
} // namespace vellomar::compress
