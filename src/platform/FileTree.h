#pragma once

#include "platform/Error.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// Measuring and removing whole folders of the application's own scratch data without ever
// following a symbolic link: a link is measured and removed as the link itself, so nothing
// outside the folder being tidied can be counted or deleted. Thread-safe; blocks the caller.
namespace vellomar::platform {

// One direct entry of a folder, as the entry itself (links not followed).
struct FolderEntry {
    QString name;
    QString path;
    bool isDirectory = false; // a real folder, not a link to one
    bool isSymbolicLink = false;
    bool isRegularFile = false; // a regular file itself, not a link to one
    std::optional<QDateTime> modifiedAt;
    std::optional<QDateTime> createdAt;
};

// The direct entries of a folder, hidden ones included; empty when it cannot be listed.
[[nodiscard]] QList<FolderEntry> listFolderEntries(const QString &folder);
// The same, telling a folder that cannot be listed apart from an empty one. A link given as
// `folder` is followed. Asks the fault seam Read(folder) first.
[[nodiscard]] Result<QList<FolderEntry>> readFolderEntries(const QString &folder);

// A regular file's size, or the total size of the regular files below a real folder.
// Links and anything unreadable count 0.
[[nodiscard]] int64_t treeByteSize(const QString &path);

// treeByteSize of what `path` names, following a symbolic link given as `path` itself (links
// below it still count 0). For measuring a folder the caller chose; entries of a listing are
// measured with treeByteSize, so a link among them never counts its target.
[[nodiscard]] int64_t directoryByteSize(const QString &path);

// Removes a file, a link or a whole folder with its contents; links are removed, never their
// targets. Asks the fault seam Remove(path) for every entry it removes. Stops at the first
// failure, which is returned; what was removed before it stays removed.
[[nodiscard]] Status removeTree(const QString &path);

// Whether `path` is a real folder (not a link to one).
[[nodiscard]] bool isRealDirectory(const QString &path);

} // namespace vellomar::platform
