#include "previews/PreviewPool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace vellomar::previews {

QThreadPool *previewDecodePool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("previewDecodePool"));
        // A long animation must not hold up the next file's decode behind it forever.
        pool->setMaxThreadCount(2);
    }
    return pool;
}

} // namespace vellomar::previews
