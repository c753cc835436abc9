#pragma once

#include "platform/Error.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class QIODevice;

namespace vellomar::platform {

// Reads a whole JSON file. A missing file is empty state (none); a file that exists but
// cannot be read or parsed is an error, so callers never mistake damage for emptiness.
// A failed open or read keeps its errno (EACCES stays a permission error).
// Readers accept escaped "\/" and integers up to 2^64 - 1 exactly.
// Steps asked of the fault seam: Open(path), Read(path).
[[nodiscard]] Result<std::optional<nlohmann::json>> readJsonFile(const QString &path);

// Writes a whole JSON file atomically: a temporary file in the same folder, fsync, then
// rename over the target. The target is either the old or the new content, never a mix.
// Creates missing parent folders. Every write and the sync are checked, so a full disk or a
// file-size limit fails the call with its errno (ENOSPC, EFBIG) and leaves the old file whole;
// the temporary file is removed on any failure.
// Steps asked of the fault seam, in order: Write(path), MakeDirectory(folder) when it is
// missing, Open(temp), Write(temp), Sync(temp), Rename(temp).
[[nodiscard]] Status writeJsonFile(const QString &path, const nlohmann::json &value, int indent = -1);

// The same for raw bytes.
[[nodiscard]] Status writeFileAtomically(const QString &path, const QByteArray &bytes);

// How far a write reaches before the call returns. `durable` flushes the content to the disk
// before the rename and the folder after it, so even a power cut leaves the old file or the
// new one. `cache` leaves the flushing to the system: the replace is still one step for every
// reader, but a power cut soon after may leave the file short or empty. For files whose loss
// only costs time, where a flush of a large file would cost more than it saves.
enum class WriteDurability { durable, cache };

// The same for content written piece by piece: `writeContent` writes into the temporary
// file and returns false on failure, which leaves the target as it was. Lets a large file be
// written without holding all of it in memory. With `cache`, the seam is not asked Sync.
[[nodiscard]] Status writeFileAtomically(const QString &path, const std::function<bool(QIODevice &)> &writeContent,
                                         WriteDurability durability = WriteDurability::durable);

} // namespace vellomar::platform
