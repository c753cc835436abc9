#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Reading a whole file and appending a line to one, for files that are not written whole
// (an append-only history). Thread-safe; blocks the caller.
namespace vellomar::platform {

// The bytes of a regular file. None when nothing is at the path; an error when something is
// there but cannot be read (or is not a regular file), so callers never take damage for
// emptiness. With a `maxBytes` of 0 or more, only that many bytes from the start are read.
// Asks the fault seam Open(path), then Read(path).
[[nodiscard]] Result<std::optional<QByteArray>> readFileBytes(const QString &path, qint64 maxBytes = -1);

enum class AppendOutcome {
    appended,
    notOpened, // the file is missing or cannot be opened for writing; nothing changed
    failed,    // opened, but the write failed (a full disk, a file-size limit, a failing device)
};

// What an append did and, unless it appended, why: the errno and a message naming the file.
struct AppendResult {
    AppendOutcome outcome = AppendOutcome::appended;
    Error error;

    [[nodiscard]] bool ok() const { return outcome == AppendOutcome::appended; }
    [[nodiscard]] Status status() const { return ok() ? Status() : Status(error); }
};

// Appends `line` to the end of an existing regular file with one O_APPEND write(2), so the
// line is never interleaved with another writer's (a short write goes on with the rest, which
// then reports the errno that cut it short). When the file does not end in a line feed (a
// line torn by an earlier crash), a line feed goes first in the same write, so the new line
// never fuses with the torn one. Asks the fault seam Open(path), then Write(path).
[[nodiscard]] AppendResult appendLineToFile(const QString &path, const QByteArray &line);

// Sets a file's modification time (links not followed). Asks SetAttributes(path).
[[nodiscard]] Status setModificationTime(const QString &path, const QDateTime &time);

} // namespace vellomar::platform
