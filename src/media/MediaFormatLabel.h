#pragma once

#include <QString>

#include <optional>

namespace vellomar::media {

// The format of a media file in a few capitals, for the compare view: the file name's
// extension upper-cased ("JPG" given as "JPEG", "tif" stays "TIF"); without an extension, the
// last dot-separated piece of `contentType` upper-cased (a type read from the file's contents,
// such as "public.heic" or "heic"); else none. Touches no file. Thread-safe.
[[nodiscard]] std::optional<QString> mediaFormatLabel(const QString &path,
                                                      const std::optional<QString> &contentType = std::nullopt);

} // namespace vellomar::media
