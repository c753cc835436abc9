#pragma once

#include "platform/Error.h"

#include <QList>
#include <QString>

#include <functional>

// Listing folders for the engines that look at the user's files (rules, utilities). Entries
// are reported as they are: a symbolic link is listed as a link and never followed, so a walk
// cannot leave the folder it was given. Hidden entries are those whose name begins with ".".
// Names within one folder come in byte order, so every walk of the same tree is the same.
// Thread-safe; blocks the caller.
namespace vellomar::platform {

enum class EntryType { regularFile, directory, symbolicLink, other };

struct ListedEntry {
    QString path; // the folder's path as given, "/", the name
    QString name;
    EntryType type = EntryType::other;
    // False when the name on disk is not valid in the file system's encoding (not UTF-8):
    // `name` then holds replacement characters and `path` may name another file, or none.
    bool nameIsExact = true;
};

// `name` inside `folder`, with one "/" between them however the folder was written.
[[nodiscard]] QString childPath(const QString &folder, const QString &name);

// The entries directly inside `folder`. Fails as a whole when the folder cannot be opened or
// read. Asks the fault seam Open(folder).
[[nodiscard]] Result<QList<ListedEntry>> listFolder(const QString &folder, bool skipHidden);

// Every entry below `folder` at any depth, depth first: a folder's entry comes before its
// contents. Links are listed, never followed; skipped hidden folders, and folders whose name is
// not exact, are not entered. A folder that cannot be read is passed over and the walk goes on. `visit` returning false stops it.
// Asks the fault seam Open(folder) for every folder it opens.
void walkFolderTree(const QString &folder, bool skipHidden, const std::function<bool(const ListedEntry &)> &visit);

} // namespace vellomar::platform
