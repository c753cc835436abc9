#pragma once

#include "platform/FileIdentity.h"

#include <QString>

#include <optional>

namespace vellomar::compress {

// The original as the encoder is about to open it: what a disposal later checks the path
// against. None unless a regular file is at the path: a FIFO would block the encoder for
// ever, and a link is not the file it leads to.
[[nodiscard]] std::optional<platform::FileIdentity> captureOriginal(const QString &path);

// Whether the path still holds exactly the file that was seen: the same device and inode, the
// same size and the same modification and change times. A file saved over (written anew and
// renamed into place), appended to or touched since does not.
[[nodiscard]] bool originalStillAsSeen(const QString &path, const platform::FileIdentity &seen);

} // namespace vellomar::compress
