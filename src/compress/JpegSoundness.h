#pragma once

#include <QByteArray>

namespace vellomar::compress {

// Whether the bytes begin as a JPEG does (the start-of-image marker and another marker).
[[nodiscard]] bool looksLikeJpeg(const QByteArray &bytes);

// The proof of a JPEG Vellomar wrote: whether the bytes decode to their end marker with no
// error and no warning at all: a file cut short (libjpeg would fill the rest with grey and
// warn), damaged scan data or a missing end marker all fail. The picture is decoded at an
// eighth of its size, which still reads every coded byte. Thread-safe; blocks.
[[nodiscard]] bool jpegDecodesWhole(const QByteArray &bytes);

// The test of an original: whether its whole picture decodes, all of it coded, though the
// file may lack its end marker or carry stray bytes among its tables before the first scan or
// before its end marker (as files from some cameras and editors do). Fails on an error, on any
// warning about the coded picture (jpegWarningDamagesPicture) and on a progressive file whose
// last scans are missing.
// Thread-safe; blocks.
[[nodiscard]] bool jpegPictureIsWhole(const QByteArray &bytes);

} // namespace vellomar::compress
