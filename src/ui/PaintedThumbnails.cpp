#include "ui/PaintedThumbnails.h"

#include "ui/ThumbnailImage.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace vellomar::ui {

PaintedThumbnails::PaintedThumbnails(int pixelSide, QObject *parent) : QObject(parent), m_pixelSide(pixelSide) {}

PaintedThumbnails::~PaintedThumbnails()
{
    const QStringList loading = m_loads.keys();
    for (const QString &path : loading)
        cancel(path);
}

ThumbnailCache::Key PaintedThumbnails::keyOf(const QString &path, core::MediaKind kind)
{
    auto found = m_keys.find(path);
    if (found == m_keys.end() || found->kind != kind)
        found = m_keys.insert(path, ThumbnailCache::keyFor(path, kind, m_pixelSide));
    return *found;
}

QImage PaintedThumbnails::picture(const QString &path, core::MediaKind kind)
{
    if (kind != core::MediaKind::photo && kind != core::MediaKind::video)
        return {};
    m_askedThisPaint.insert(path);
    const ThumbnailCache::Key key = keyOf(path, kind);
    if (const std::optional<QImage> stored = ThumbnailCache::shared().find(key))
        return *stored;
    if (m_loads.contains(path))
        return {};
    auto *watcher = new QFutureWatcher<QImage>(this);
    m_loads.insert(path, watcher);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        const QFuture<QImage> future = watcher->future();
        m_loads.remove(key.path);
        watcher->deleteLater();
        ThumbnailCache::shared().insert(key, future.resultCount() > 0 ? future.result() : QImage());
        Q_EMIT ready();
    });
    watcher->setFuture(QtConcurrent::run(thumbnailPool(), &loadThumbnailImage, path, kind, m_pixelSide));
    return {};
}

bool PaintedThumbnails::hasFailed(const QString &path) const
{
    const auto key = m_keys.constFind(path);
    if (key == m_keys.cend())
        return false;
    const std::optional<QImage> stored = ThumbnailCache::shared().find(*key);
    return stored && stored->isNull();
}

void PaintedThumbnails::beginPaint()
{
    m_askedThisPaint.clear();
}

void PaintedThumbnails::endPaint(bool wholeView)
{
    if (!wholeView)
        return;
    const QStringList loading = m_loads.keys();
    for (const QString &path : loading)
        if (!m_askedThisPaint.contains(path))
            cancel(path);
}

void PaintedThumbnails::cancel(const QString &path)
{
    QFutureWatcher<QImage> *watcher = m_loads.take(path);
    if (!watcher)
        return;
    // Stops a load that has not begun; one already decoding finishes unwatched.
    watcher->disconnect(this);
    watcher->cancel();
    watcher->deleteLater();
}

} // namespace vellomar::ui
