#include "platform/ByteCountText.h"

#include <QLocale>

namespace vellomar::platform {

QString formatByteCount(int64_t bytes)
{
    // Decimal units, as file managers show file sizes.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace vellomar::platform
