#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>

class QIODevice;

// Replacing a whole file at once. A replace overwrites whatever the path holds, so outside this
// layer, the removal gate and the Quarantine store each call is for Vellomar's own state files or
// for a path the user chose in a save panel, and carries its reason on its line as
// "// file-effect: <reason>" (scripts/check-file-effects.sh holds the code to it).
namespace vellomar::platform {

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
