#include "platform/FaultInjection.h"

#include <QMutex>

namespace vellomar::platform {
namespace {
QMutex s_mutex;
FaultHandler s_handler;
} // namespace

int injectedFailure(FileOperation operation, const QString &path)
{
    FaultHandler handler;
    {
        QMutexLocker lock(&s_mutex);
        if (!s_handler)
            return 0;
        handler = s_handler;
    }
    // Called outside the lock so a handler may itself touch files or count calls.
    return handler(operation, path);
}

void setFaultHandler(FaultHandler handler)
{
    QMutexLocker lock(&s_mutex);
    s_handler = std::move(handler);
}

void clearFaultHandler()
{
    QMutexLocker lock(&s_mutex);
    s_handler = nullptr;
}

} // namespace vellomar::platform
