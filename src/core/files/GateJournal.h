#pragma once

#include "platform/Error.h"
#include "platform/FileIdentity.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace vellomar::core {

// One change to a user's file that takes more than one step, noted before its first step so
// that a start after a kill in the middle can finish it or undo it.
struct GateStep {
    enum class Kind {
        // The checked file was renamed aside (`aside`, in its own folder) to be removed for
        // good; `destination` is empty.
        deleteAside,
        // The checked file (`original`) is being moved to another file system: copied under
        // the hidden name `aside` in the folder of `destination`, renamed to `destination`,
        // then removed.
        moveAcross,
        // The checked file (`original`) is being copied: written under the hidden name `aside`
        // in the folder of `destination`, then renamed to `destination`; the original stays.
        copyAcross,
    };
    Kind kind = Kind::deleteAside;
    QUuid id = QUuid::createUuid();
    QString original;    // where the file was when it was checked
    QString aside;       // the name it holds while the change runs
    QString destination; // where it ends; empty when it ends nowhere
    platform::FileIdentity checked; // what was checked at `original`
    // The mount points the original's folder and the destination's folder lay on when the
    // step was noted: a folder found empty or missing at the next start is a drive away only
    // while its mount point is not mounted. Empty in notes written without them.
    QString sourceMount;
    QString destinationMount;

    friend bool operator==(const GateStep &, const GateStep &) = default;
};

// The gate's journal: "gate-journal.json" in Vellomar's support folder, a JSON array of
// {"id", "kind", "original", "aside", "destination", "checked": {"device", "inode", "size",
// "modified", "changed", "type"}, "sourceMount", "destinationMount"} (the last two left out
// when empty, and read as empty when missing), replaced whole on each change. The notes of
// every gate in the process go to one file, one change at a time; a forgotten step leaves the
// file with the steps still running (an empty list when none). Thread-safe.
class GateJournal final {
public:
    inline static constexpr const char *kFileName = "gate-journal.json";

    // `path` empty: the file in the support folder.
    explicit GateJournal(QString path = {});

    [[nodiscard]] const QString &path() const { return m_path; }

    // Adds the step; the change may begin once this succeeded.
    [[nodiscard]] platform::Status note(const GateStep &step) const;
    // Drops the step with that id; an unknown id is fine.
    [[nodiscard]] platform::Status forget(const QUuid &id) const;
    // Drops every step whose id is in `ids` with one write of the file (none when nothing
    // matches): settling many steps costs one rewrite, not one per step.
    [[nodiscard]] platform::Status forget(const QSet<QUuid> &ids) const;
    // The steps noted and not forgotten. A missing file is none. An entry that cannot be read
    // whole (a field missing or of the wrong type) is left out, and dropped at the next change.
    [[nodiscard]] platform::Result<QList<GateStep>> steps() const;
    // Forgets every step, a file that cannot be read included.
    [[nodiscard]] platform::Status clear() const;

private:
    QString m_path;
};

} // namespace vellomar::core
