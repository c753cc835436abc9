/*
 * Sets QT_MEDIA_BACKEND to ffmpeg when it is unset or empty, otherwise keeping its value.
 */
#include "platform/MediaBackend.h"

#include <QByteArray>
#include <QtGlobal>

namespace vellomar::platform {

void preferFfmpegMediaBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", QByteArrayLiteral("ffmpeg"));
}

} // namespace vellomar::platform
