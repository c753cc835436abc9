#pragma once

#include <QString>

#include <optional>

namespace vellomar::media {

// The content identifier that ties a Live Photo still to its motion clip.
//
// stillContentIdentifier: the string under key 17 of the Apple maker note in the still's
// Exif (JPEG, HEIC/HEIF, TIFF and anything else exiv2 opens). None when the file cannot be
// read, has no Apple maker note, or the entry is missing or not a string.
//
// movieContentIdentifier: the value of the first "com.apple.quicktime.content.identifier"
// metadata entry of the movie (container metadata first, then each stream's). None when the
// file does not open as a movie or has no such entry.
//
// Both are plain, stateless functions that read the file; they may block on I/O, so callers
// run them off the main thread. Thread-safe. Damaged input gives none, never a crash.
[[nodiscard]] std::optional<QString> stillContentIdentifier(const QString &path);
[[nodiscard]] std::optional<QString> movieContentIdentifier(const QString &path);

} // namespace vellomar::media
