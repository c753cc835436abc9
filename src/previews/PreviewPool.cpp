#include "previews/PreviewPool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace vellomar::previews {

namespace {

QPointer<QThreadPool> s_installedPool;

} // namespace

std::unique_ptr<QThreadPool> makePreviewDecodePool()
{
    auto pool = std::make_unique<QThreadPool>();
    pool->setObjectName(QStringLiteral("previewDecodePool"));
    // A long animation must not hold up the next file's decode behind it forever.
    pool->setMaxThreadCount(2);
    return pool;
}

void setPreviewDecodePool(QThreadPool *pool)
{
    s_installedPool = pool;
}

QThreadPool *previewDecodePool()
{
    if (s_installedPool)
        return s_installedPool;
    static QPointer<QThreadPool> own;
    if (!own) {
        own = makePreviewDecodePool().release();
        own->setParent(QCoreApplication::instance());
    }
    return own;
}

} // namespace vellomar::previews
