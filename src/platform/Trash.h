#pragma once

#include "platform/Error.h"
#include "platform/StopTest.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vellomar::platform {

struct MoveSteps;
struct Moved;

// The freedesktop Trash: `files/` holds the trashed entries, `info/<name>.trashinfo` says
// where each came from and when it was trashed. The user's Trash is `$XDG_DATA_HOME/Trash`;
// automated runs and tests point an instance at another root. Thread-safe, blocking.
class Trash final {
public:
    explicit Trash(QString root);
    // `$XDG_DATA_HOME/Trash` (default `~/.local/share/Trash`).
    [[nodiscard]] static Trash userTrash();
    // The Trash another drive keeps for this user that `path` is or lies in, links resolved:
    // `$topdir/.Trash-$uid` or `$topdir/.Trash/$uid`, `$topdir` the root of a mounted file
    // system (a bind mount's too). None for any other path.
    [[nodiscard]] static std::optional<QString> driveTrashHolding(const QString &path);

    [[nodiscard]] const QString &root() const { return m_root; }
    [[nodiscard]] QString filesFolder() const;
    [[nodiscard]] QString infoFolder() const;

    // Moves the file, link or folder at `path` into the Trash under a free name and records
    // its origin and the current local time. The `.trashinfo` is claimed first (exclusive
    // create), so two moves never take one name; when the move fails it is removed again and
    // the entry stays where it was, unless the failed move kept its copy in `files/` (its source
    // could not go back, see moveFile): that copy keeps its record. A folder on another file
    // system cannot be moved (EXDEV);
    // a file on another one is copied, and `stop` can end that copy (moveFile).
    // Returns the path the entry now has inside `files/`.
    [[nodiscard]] Result<QString> moveToTrash(const QString &path, const StopTest &stop = {}) const;
    // The same, moved as moveFile moves with `steps` (the version checked, the note of a copy
    // before it starts); `moved` (when given) learns how the entry went.
    [[nodiscard]] Result<QString> moveToTrash(const QString &path, const MoveSteps &steps, Moved *moved = nullptr) const;

    struct Entry {
        QString name;         // the name inside files/
        QString path;         // files/<name>
        QString infoPath;     // info/<name>.trashinfo
        QString originalPath; // empty when the info file is missing or unreadable
        std::optional<QDateTime> deletionDate; // local time; absent when undated
        // Whether it has its own info file (a regular file in a real info/ folder). An entry
        // without one is no Trash entry (another program's leftovers) and is never removed.
        bool hasOwnInfo = false;
    };
    // Every entry of `files/` (hidden names included), with what its info file says. None
    // when the Trash folder or files/ is a link or not a folder; no info read when info/ is one.
    [[nodiscard]] QList<Entry> entries() const;

    // Removes the entry for good: its file or whole folder, then its `.trashinfo`. When the
    // removal fails part-way the info file is kept, so the rest stays dated. Refused (EPERM,
    // nothing removed) when the Trash folder, files/ or info/ is a link or not a folder, when the
    // entry is not directly in files/, and when it has no `.trashinfo` of its own that is a
    // regular file. The Trash folder is opened once without following a link, both folders
    // relative to it the same way, and the entry and its record are removed relative to them,
    // so a folder swapped for a link meanwhile is never followed.
    [[nodiscard]] Status removeEntry(const Entry &entry) const;

    // Removes the record a move into this Trash claimed for the entry `name` when that entry
    // never arrived (the move was killed while it copied): only while nothing is at
    // files/<name> and the record is a regular file of info/ saying the entry came from
    // `originalPath`; refused (EPERM) for any other. No record, or no info/ folder, is nothing
    // to do. The folders are opened as removeEntry opens them. Asks Remove(record).
    [[nodiscard]] Status removeClaimedRecord(const QString &name, const QString &originalPath) const;

private:
    QString m_root;
};

} // namespace vellomar::platform
