#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace vellomar::platform {

// What one statx call tells about the item at a path, symbolic links followed (a link to a
// file reports the file; a link to a folder, the folder). Times are UTC. The birth time is
// the file's creation date and also the date it was added to its folder; it is absent where
// the file system keeps none. Thread-safe.
struct FileStatus {
    bool isDirectory = false;
    bool isRegularFile = false;
    int64_t byteSize = 0;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> modifiedAt;
};

// None when nothing is at the path (a dangling link included) or it cannot be looked at.
[[nodiscard]] std::optional<FileStatus> fileStatus(const QString &path);
// The same for a path already in the file system's encoding (QFile::encodeName), for callers
// that look at many files and would otherwise encode each path more than once.
[[nodiscard]] std::optional<FileStatus> fileStatus(const QByteArray &nativePath);

} // namespace vellomar::platform
