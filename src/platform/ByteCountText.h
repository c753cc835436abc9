#pragma once

#include <QString>

#include <cstdint>

namespace vellomar::platform {

// The one text for a file size, written as the desktop's file managers write it: "1 byte",
// "999 bytes", then decimal units with one decimal ("1.0 kB", "12.0 kB", "1.2 MB",
// "5.0 GB"). The decimal separator follows the user's locale. A negative count keeps its
// sign. Thread-safe.
[[nodiscard]] QString formatByteCount(int64_t bytes);

} // namespace vellomar::platform
