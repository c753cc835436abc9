/*
 * Answers a painting view from memory and loads in the background what is lacking. The first
 * request for a path starts a pool job that puts the picture in the shared cache and returns its
 * key; the key is remembered, ready() prompts a repaint, and that repaint finds the picture.
 * Requests are noted between beginPaint() and endPaint(), which lets loads for vanished cells be
 * cancelled.
 */
#include "ui/PaintedThumbnails.h"

#include "ui/ThumbnailImage.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace vellomar::ui {

PaintedThumbnails::PaintedThumbnails(int pixelSide, QObject *parent) : QObject(parent), m_pixelSide(pixelSide) {}

PaintedThumbnails::~PaintedThumbnails()
{
    // The paths are copied first because cancel() removes entries from m_loads during the loop.
    const QStringList loading = m_loads.keys();
    for (const QString &path : loading)
        cancel(path);
}

namespace {

// On the pool: the file's key as it is on disk now, and its picture in the store (decoded
// only when the store lacks it, as when another view already loaded it).
ThumbnailCache::Key loadIntoStore(const QString &path, core::MediaKind kind, int pixelSide)
{
    const ThumbnailCache::Key key = ThumbnailCache::keyFor(path, kind, pixelSide);
    if (!ThumbnailCache::shared().find(key))
        ThumbnailCache::shared().insert(key, loadThumbnailImage(path, kind, pixelSide));
    return key;
}

} // namespace

QImage PaintedThumbnails::picture(const QString &path, core::MediaKind kind)
{
    if (kind != core::MediaKind::photo && kind != core::MediaKind::video)
        return {};
    m_askedThisPaint.insert(path);
    // The kind has to match as well, so a path asked for as another kind is loaded again. A failed
    // file returns its stored null image here, which keeps each repaint from starting another
    // load.
    if (const auto key = m_keys.constFind(path); key != m_keys.cend() && key->kind == kind)
        if (const std::optional<QImage> stored = ThumbnailCache::shared().find(*key))
            return *stored;
    if (m_loads.contains(path))
        return {};
    auto *watcher = new QFutureWatcher<ThumbnailCache::Key>(this);
    m_loads.insert(path, watcher);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        const QFuture<ThumbnailCache::Key> future = watcher->future();
        // The load is removed and its key stored before ready() is emitted, so a slot that calls
        // picture() straight away finds the finished state.
        m_loads.remove(path);
        watcher->deleteLater();
        if (future.resultCount() > 0)
            m_keys.insert(path, future.result());
        Q_EMIT ready();
    });
    watcher->setFuture(QtConcurrent::run(thumbnailPool(), &loadIntoStore, path, kind, m_pixelSide));
    return {};
}

bool PaintedThumbnails::hasFailed(const QString &path) const
{
    const auto key = m_keys.constFind(path);
    if (key == m_keys.cend())
        return false;
    // True only for a null image in the cache. A file not loaded yet, or one whose entry the cache
    // no longer holds, has not failed.
    const std::optional<QImage> stored = ThumbnailCache::shared().find(*key);
    return stored && stored->isNull();
}

void PaintedThumbnails::beginPaint()
{
    m_askedThisPaint.clear();
}

void PaintedThumbnails::endPaint(bool wholeView)
{
    // A partial repaint asks only for the cells it touched, so cancelling by its list would drop
    // loads for cells still on screen.
    if (!wholeView)
        return;
    const QStringList loading = m_loads.keys();
    for (const QString &path : loading)
        if (!m_askedThisPaint.contains(path))
            cancel(path);
}

void PaintedThumbnails::cancel(const QString &path)
{
    QFutureWatcher<ThumbnailCache::Key> *watcher = m_loads.take(path);
    if (!watcher)
        return;
    // Stops a load that has not begun; one already decoding finishes unwatched.
    watcher->disconnect(this);
    watcher->cancel();
    watcher->deleteLater();
}

} // namespace vellomar::ui
