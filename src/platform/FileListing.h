#pragma once

#include "platform/Error.h"

#include "platform/FileIdentity.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// Listing one folder for every engine that looks at a folder's contents (rules, utilities,
// housekeeping, the Trash). Entries are reported as they are: a symbolic link is listed as a
// link and never followed, so nothing below a folder can lead out of it. Hidden entries are
// those whose name begins with ".". Names come in byte order, so every listing of the same
// folder is the same. Thread-safe; blocks the caller. Walking a whole tree: FileTree.h.
namespace vellomar::platform {

enum class EntryType { regularFile, directory, symbolicLink, other };

struct ListedEntry {
    QString path; // the folder's path as given, "/", the name
    QString name;
    EntryType type = EntryType::other;
    int64_t byteSize = 0; // a regular file's size; 0 for anything else
    std::optional<QDateTime> modifiedAt;
    std::optional<QDateTime> createdAt; // when the file system records it

    [[nodiscard]] bool isDirectory() const { return type == EntryType::directory; }
    [[nodiscard]] bool isRegularFile() const { return type == EntryType::regularFile; }
    [[nodiscard]] bool isSymbolicLink() const { return type == EntryType::symbolicLink; }
    // False when the name on disk is not valid in the file system's encoding (not UTF-8):
    // `name` then holds replacement characters and `path` may name another file, or none.
    bool nameIsExact = true;
    // Which file it is and which version, as the listing looked at it (a link as itself).
    FileIdentity identity;
};

// `name` inside `folder`, with one "/" between them however the folder was written.
[[nodiscard]] QString childPath(const QString &folder, const QString &name);

// The entries directly inside `folder` (a link given as `folder` is followed). Fails as a whole
// when the folder cannot be opened or read; an entry that vanishes while listed is left out.
// Asks the fault seam Read(folder) first.
[[nodiscard]] Result<QList<ListedEntry>> listFolder(const QString &folder, bool skipHidden);

// The same, empty when the folder cannot be listed.
[[nodiscard]] QList<ListedEntry> listFolderOrEmpty(const QString &folder, bool skipHidden);

// Whether `name`, decoded from the bytes `raw` on disk, encodes back to them (ASCII always does).
[[nodiscard]] bool decodesExactly(const QByteArray &raw, const QString &name);

} // namespace vellomar::platform
