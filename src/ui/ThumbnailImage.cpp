#include "ui/ThumbnailImage.h"

#include "media/ImageDecoder.h"
#include "media/VideoFrameReader.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace vellomar::ui {

QImage makeAspectFillThumbnail(const QImage &source, QSize target)
{
    const double w = source.width();
    const double h = source.height();
    if (w <= 0 || h <= 0 || target.isEmpty())
        return source;

    const double scale = std::max(target.width() / w, target.height() / h);
    const QRectF drawn((target.width() - w * scale) / 2.0, (target.height() - h * scale) / 2.0, w * scale,
                       h * scale);

    QImage result(target, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(drawn, source, QRectF(0, 0, w, h));
    painter.end();
    return result;
}

QImage loadThumbnailImage(const QString &path, core::MediaKind kind, int pixelSide)
{
    if (pixelSide <= 0)
        return {};
    // Both readers bound the longer side; asking for twice the tile keeps the shorter side
    // of anything up to 2:1 at or above the tile, so filling never enlarges the picture.
    const int bound = pixelSide * 2;
    QImage picture;
    switch (kind) {
    case core::MediaKind::photo:
        picture = media::decodeImage(path, bound);
        break;
    case core::MediaKind::video:
        // Half a second in rather than the first frame, which is often black.
        picture = media::readVideoFrame(path, 0.5, bound);
        break;
    default:
        return {};
    }
    if (picture.isNull())
        return {};
    return makeAspectFillThumbnail(picture, QSize(pixelSide, pixelSide));
}

namespace {

QPointer<QThreadPool> s_installedThumbnailPool;

} // namespace

std::unique_ptr<QThreadPool> makeThumbnailPool()
{
    auto pool = std::make_unique<QThreadPool>();
    pool->setObjectName(QStringLiteral("thumbnailPool"));
    pool->setThreadPriority(QThread::LowPriority);
    // A screenful of tiles decodes in a blink on two threads; more would only take cores
    // from the interface while a list scrolls.
    pool->setMaxThreadCount(2);
    return pool;
}

void setThumbnailPool(QThreadPool *pool)
{
    s_installedThumbnailPool = pool;
}

QThreadPool *thumbnailPool()
{
    if (s_installedThumbnailPool)
        return s_installedThumbnailPool;
    static QPointer<QThreadPool> own;
    if (!own) {
        own = makeThumbnailPool().release();
        own->setParent(QCoreApplication::instance());
    }
    return own;
}

} // namespace vellomar::ui
