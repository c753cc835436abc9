#pragma once

#include "platform/Error.h"
#include "platform/FileIdentity.h"

#include <QList>
#include <QString>

#include <optional>

namespace vellomar::core {
class RemovalGate;
}

namespace vellomar::compress {

// A smaller version staged beside its original under its hidden staging name (StagingName.h),
// about to take the original's place once the original is disposed of.
struct StagedResult {
    QString stagedPath;
    QString originalPath;
    std::optional<platform::FileIdentity> original; // the original as the encoder saw it
    // The staged file as it was once staged; none in a record made before it was written down.
    std::optional<platform::FileIdentity> staged;
    // The original is to be exchanged with the staged file and deleted from the staged name,
    // so the staged name may hold the original, and the original's name the new file.
    bool exchange = false;

    friend bool operator==(const StagedResult &, const StagedResult &) = default;
};

// The record of staged results, written down before an original is disposed of, so a
// process killed between the disposal and the final rename leaves something the next start
// can finish (the original is gone: the staged file takes its name) or undo (the original is
// still there as it was: the staged file goes). A JSON array in "compress-staged.json" in the
// application's support folder, written atomically. Stateless functions; the engine calls
// them from one thread at a time (placement on its worker, recovery on the engine's worker
// before any run).
namespace StagedResultJournal {

[[nodiscard]] QString defaultPath();

// A missing file is an empty journal. An entry without both paths is left out.
[[nodiscard]] platform::Result<QList<StagedResult>> read(const QString &journalPath);
[[nodiscard]] platform::Status add(const QString &journalPath, const StagedResult &entry);
// Forgets the entry of that staged path; the file goes when nothing is left.
[[nodiscard]] platform::Status remove(const QString &journalPath, const QString &stagedPath);
// Puts `entry` in the place of the entry of `stagedPath` (the staged file moved), in one write.
[[nodiscard]] platform::Status replace(const QString &journalPath, const QString &stagedPath, const StagedResult &entry);

// Finishes or undoes every entry, as above, and forgets it; an entry whose staged file is
// gone is forgotten, and said so in the log. The record is outside input (damaged, stale or
// planted), so an entry is acted on only when it names what Vellomar itself staged: a staged
// file in its original's folder, under the staging name made for that original or a visible
// name a result takes beside it (placedExtension), a regular file (a link is not followed)
// that is still the file written down. An entry of an exchange whose staged name holds the
// original (same file, size and modification time) while the original's name holds the
// staged file is finished: the original is deleted from the staged name through `gate`. Any other entry, one written without the
// staged file's identity included, is dropped and its file left where it is, named in the
// log. Finishing gives the staged file the original's base name with its own extension, never
// replacing; undoing removes it through `gate` with the identity written down. An entry that
// cannot be settled now (the rename or removal fails) stays for the next start. Returns how
// many were finished (took the original's name).
int recover(const QString &journalPath, const core::RemovalGate &gate);

} // namespace StagedResultJournal
} // namespace vellomar::compress
