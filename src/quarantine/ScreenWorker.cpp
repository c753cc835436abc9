#include "quarantine/ScreenWorker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace vellomar::quarantine {

QThreadPool *screenWorker()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("quarantineScreenWorker"));
        // An arrangement asked for after another always answers after it, so the newest
        // request's answer is the last to come.
        pool->setMaxThreadCount(1);
    }
    return pool;
}

} // namespace vellomar::quarantine
