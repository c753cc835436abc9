#pragma once

#include <QByteArray>

namespace vellomar::compress {

// Whether the bytes begin as a JPEG does (the start-of-image marker and another marker).
[[nodiscard]] bool looksLikeJpeg(const QByteArray &bytes);

// Whether the bytes hold a JPEG that decodes to its end marker with no error and no warning:
// a file cut short (libjpeg would fill the rest with grey and warn), damaged scan data or a
// missing end marker all fail. The picture is decoded at an eighth of its size, which still
// reads every coded byte. Thread-safe; blocks.
[[nodiscard]] bool jpegDecodesWhole(const QByteArray &bytes);

} // namespace vellomar::compress
