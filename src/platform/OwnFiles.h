#pragma once

#include "platform/Error.h"
#include "platform/FileIdentity.h"
#include "platform/StopTest.h"

#include <QString>

#include <optional>

// Vellomar's own files: the scratch, staging and download files it makes and the state it keeps
// in its own folders. Each function acts on a path together with the identity the file had when
// Vellomar made it (or found it in its own folders), and refuses, changing nothing, when the
// path now holds another file, so a wrong or reused path never costs a user's file. A user's
// file never goes through here: it goes through core::RemovalGate. Thread-safe; blocks.
namespace vellomar::platform {

// A file or folder Vellomar made, and which one it is (device, inode and kind).
struct OwnFile {
    QString path;
    FileIdentity identity;
};

// What is at `path` now, a link not followed: for a file or folder Vellomar has just made
// there. None when nothing is there.
[[nodiscard]] std::optional<OwnFile> recordOwnFile(const QString &path);
// The same, only when it is a regular file: for a file Vellomar has just written at a path of
// its own choosing, which nothing else should stand at.
[[nodiscard]] std::optional<OwnFile> recordOwnRegularFile(const QString &path);
// The file Vellomar has just made at `path` and holds open as `fd`: the strongest record, since
// the descriptor names the file it created whatever the path holds meanwhile.
[[nodiscard]] std::optional<OwnFile> recordOwnFile(const QString &path, int fd);
// An entry at `path` inside one of Vellomar's own folders (its support, config and cache
// folders and the private temporary folder): a state file, or a scratch folder an earlier run
// left. None for any other path, so a path built wrong never reaches the user's files.
[[nodiscard]] std::optional<OwnFile> ownEntryAt(const QString &path);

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
