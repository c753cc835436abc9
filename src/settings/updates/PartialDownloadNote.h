#pragma once

#include "platform/Error.h"
#include "platform/FileIdentity.h"

#include <QString>

// The hidden file an update download is being written into, noted in Vellomar's support folder
// before its first byte, so that the next download start can take away what a quit or a crash
// left behind: that file, and never a file of the user's that happens to have a similar name
// or has since taken its place. The note is "update-download.json":
// {"path": "<download folder>/.vellomar-download-<uuid>", "device": n, "inode": n}.
// Stateless functions; the updater calls them on the main thread, one download at a time.
namespace vellomar::settings::PartialDownloadNote {

// The name every partial download starts with.
[[nodiscard]] QString prefix();

// Notes `path` as the partial download, with the identity of the file just created there.
[[nodiscard]] platform::Status note(const QString &path, const platform::FileIdentity &identity);

// Removes the noted partial download while it is still the file noted (a regular file of the
// partial name form, with the noted device and inode), then forgets the note. Anything else at
// the path stays. A note that cannot be read or does not have that form is forgotten.
void removeNoted();

// Forgets the note: its file was kept under its own name or is gone.
void forget();

} // namespace vellomar::settings::PartialDownloadNote
