#pragma once

#include <QString>

#include <cstdint>

namespace vellomar::platform {

// A byte count as the screens show file sizes: decimal units ("0 bytes", "532 bytes",
// "1.2 MB"), in the user's locale.
[[nodiscard]] QString formatByteCount(int64_t bytes);

} // namespace vellomar::platform
