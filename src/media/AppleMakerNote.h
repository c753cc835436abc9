#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace vellomar::media {

// Reads one text entry of an Apple maker note (Exif tag 0x927c) from its raw bytes:
// the "Apple iOS\0" signature, a 2-byte version, the "MM"/"II" byte order, then a TIFF-style
// directory whose value offsets count from the start of the maker note.
// Returns the entry's text (trailing NULs dropped) when `tag` is present with the ASCII type,
// none otherwise. Every count and offset is checked against the buffer: damaged or hostile
// bytes give none, never a read outside `makerNote`. Pure function, thread-safe.
[[nodiscard]] std::optional<QString> appleMakerNoteText(QByteArrayView makerNote, uint16_t tag);

// The maker-note entry that holds a Live Photo's content identifier.
inline constexpr uint16_t kAppleContentIdentifierTag = 17;

} // namespace vellomar::media
