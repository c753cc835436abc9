#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

namespace vellomar::compress {

// Writes a new file that must not exist yet through one descriptor and checks every step: the
// open (O_EXCL), each write (a short write goes on, a failed one stops), the sync and the
// close, so a full disk, a file-size limit or a failing device comes back with its own errno
// instead of leaving a short file that looks written. On failure whatever was written is
// removed. Asks the fault seam Open(path), Write(path) and Sync(path). Thread-safe; blocks.
[[nodiscard]] platform::Status writeNewFile(const QString &path, const QByteArray &bytes);

// The message of a failed write of the smaller version of `originalName`, with the reason.
[[nodiscard]] platform::Error newFileWriteError(const platform::Error &cause, const QString &originalName);

} // namespace vellomar::compress
