#pragma once

#include "core/MediaItem.h"

#include <QString>

#include <optional>

struct statx;

namespace vellomar::core {

// The stamp of a status read with statx (device, inode, modification and change time).
[[nodiscard]] FileStamp stampOfStatus(const struct ::statx &info);

// What sits at `path` now, without following a symbolic link; none when nothing is there or
// it is not a regular file. `byteSize` (when given) receives its size.
[[nodiscard]] std::optional<FileStamp> regularFileStamp(const QString &path, int64_t *byteSize = nullptr);

// The stamp of the open file `fd` when it is a regular file; none for anything else (a FIFO,
// a device, a folder) or when its status cannot be read.
[[nodiscard]] std::optional<FileStamp> openRegularFileStamp(int fd, int64_t *byteSize = nullptr);

// True when the file at the item's path is still the one its scan listed: same device, inode,
// size, modification and change time. An item that no scan listed has nothing to compare and
// counts as unchanged.
[[nodiscard]] bool isStillAsScanned(const MediaItem &item);

} // namespace vellomar::core
