#pragma once

#include "platform/Error.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// What anybody may ask of the file system about a path, and the one change that cannot cost a
// file: creating missing folders. What moves, copies or removes a file is in
// platform/FileEffects.h, which only the removal gate, the Quarantine store and this layer
// include; other code acts on its own files through platform/OwnFiles.h. All functions are
// thread-safe and block the calling thread.
namespace vellomar::platform {

// Creates a folder with its missing parents (like mkdir -p). Asks MakeDirectory(path).
[[nodiscard]] Status makeDirectories(const QString &path);

// Whether anything (a dangling symbolic link included) exists at the path.
[[nodiscard]] bool entryExists(const QString &path);
// Whether a regular file, or a link to one, exists at the path.
[[nodiscard]] bool fileExists(const QString &path);
// Whether a folder, or a link to one, exists at the path.
[[nodiscard]] bool directoryExists(const QString &path);

// Whether the regular files at `first` and `second` (links followed) hold the same bytes.
// False when either is missing, is not a regular file or cannot be read; a FIFO is never
// waited on.
[[nodiscard]] bool haveSameBytes(const QString &first, const QString &second);

// The size and dates of a file as the file system reports them; each absent when unreadable.
struct FileFacts {
    std::optional<int64_t> byteSize;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> modifiedAt;
};
[[nodiscard]] FileFacts readFileFacts(const QString &path);

// The absolute path with "." and ".." removed and no trailing slash, symbolic links kept.
[[nodiscard]] QString standardizedPath(const QString &path);
// Whether `path` is `folder` or lies below it, both standardized ("/a/b2" is not inside "/a/b").
[[nodiscard]] bool isSameOrInside(const QString &path, const QString &folder);

// The standardized path with symbolic links resolved; the part of the path that does not
// exist yet is appended unchanged to its deepest existing ancestor, resolved.
[[nodiscard]] QString resolvedPath(const QString &path);

} // namespace vellomar::platform
