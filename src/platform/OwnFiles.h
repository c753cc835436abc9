#pragma once

#include "platform/Error.h"
#include "platform/FileIdentity.h"
#include "platform/StopTest.h"

#include <QList>
#include <QString>

#include <optional>

// Vellomar's own files: the scratch, staging and download files it makes and the state it keeps
// in its own folders. Each function acts on a path together with the identity the file had when
// Vellomar made it (or found it in its own folders), and refuses, changing nothing, when the
// path now holds another file, so a wrong or reused path never costs a user's file. A user's
// file never goes through here: it goes through core::RemovalGate. Thread-safe; blocks.
namespace vellomar::platform {

class OwnFileMaker;

// A file or folder Vellomar made, and which one it is (device, inode and kind). Only the
// functions below make one: from an entry found inside Vellomar's own folders (judged by what
// the path leads to, not by its text), from the descriptor of a file just created, from a
// folder just made, or by moving one of these. A path from anywhere else never becomes one.
class OwnFile {
public:
    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] const FileIdentity &identity() const { return m_identity; }

private:
    friend class OwnFileMaker;
    OwnFile(QString path, const FileIdentity &identity) : m_path(std::move(path)), m_identity(identity) {}

    QString m_path;
    FileIdentity m_identity;
};

// What is at `path` now, a link not followed, when it lies inside one of Vellomar's own
// folders (its support, config and cache folders and the private temporary folder) or is one
// of them, as the file system resolves the path: a folder on the way that is a link counts
// where it leads. None for anything else, and when nothing is there.
[[nodiscard]] std::optional<OwnFile> recordOwnFile(const QString &path);
// The same, only when it is a regular file.
[[nodiscard]] std::optional<OwnFile> recordOwnRegularFile(const QString &path);
// The file Vellomar has just made at `path` (anywhere) and holds open as `fd`: the strongest
// record, since the descriptor names the file it created whatever the path holds meanwhile.
[[nodiscard]] std::optional<OwnFile> recordOwnFile(const QString &path, int fd);
// An entry at `path` inside one of Vellomar's own folders, or one of them: recordOwnFile().
// For a state file, or a scratch folder an earlier run left; a path built wrong never reaches
// the user's files.
[[nodiscard]] std::optional<OwnFile> ownEntryAt(const QString &path);
// A regular file Vellomar made in an earlier run (an unfinished download, a staged compress
// result) and noted in its own state with the identity it had then: while `path` still holds
// that file (same device and inode). For those notes only: the identity comes from what
// Vellomar wrote down, never from a look at the path.
[[nodiscard]] std::optional<OwnFile> notedOwnFile(const QString &path, const FileIdentity &made);
// Makes the folder `folder` and the missing ones above it (as makeDirectories does, asking the
// fault seam MakeDirectory first), each recorded from a descriptor as it is made. Returns the
// folders this call made, deepest first (none when all were there): a folder another process
// made meanwhile is not among them.
[[nodiscard]] Result<QList<OwnFile>> makeOwnFolders(const QString &folder);

// Removes the file, or the folder with everything in it (as removeTree does, never following
// a link), while `path` still holds it: same device, inode and kind. Otherwise refused with
// ESTALE and nothing is removed. Asks the fault seam Remove(path) for each entry removed.
[[nodiscard]] Status removeOwnFile(const OwnFile &file);
// Removes the folder only while it is empty and `path` still holds it; refused with ESTALE when
// it is another entry, and with the system's error (ENOTEMPTY) when anything is inside.
[[nodiscard]] Status removeOwnEmptyFolder(const OwnFile &folder);

// Moves it to `destination`, which must not exist (as moveFile does: never replacing), while
// `path` still holds it; refused with ESTALE otherwise. Returns the file at its new place: a
// move across file systems makes a new file.
[[nodiscard]] Result<OwnFile> moveOwnFile(const OwnFile &file, const QString &destination, const StopTest &stop = {});

} // namespace vellomar::platform
