/*
 * Serves pictures from memory and, on a miss, queues the path for decoding on a private pool. A
 * request moves from the pending list to the in-flight set, is decoded on a worker, and comes back
 * to finish through a queued call, which files the result and starts the next request. Workers use
 * only what they captured, so the lists and sets need no lock.
 */
#include "quarantine/ThumbnailCache.h"

#include "ui/ThumbnailImage.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>

namespace vellomar::quarantine {
namespace {

constexpr int kMaxPending = 64;
constexpr int kMaxInFlight = 2;
constexpr int kCachedPictures = 600;

} // namespace

ThumbnailCache::ThumbnailCache(int pixelSide, QObject *parent)
    : QObject(parent), m_pixelSide(pixelSide), m_pictures(kCachedPictures)
{
    m_pool.setMaxThreadCount(kMaxInFlight);
}

ThumbnailCache::~ThumbnailCache()
{
    *m_alive = false;
    m_pending.clear();
    // Waits for decodes already running; one that ends after the flag is cleared posts nothing.
    m_pool.waitForDone();
}

QImage ThumbnailCache::picture(const QString &path, core::MediaKind kind)
{
    if (kind != core::MediaKind::photo && kind != core::MediaKind::video)
        return {};
    if (const QImage *cached = m_pictures.object(path))
        return *cached;
    if (m_failed.contains(path) || m_inFlight.contains(path))
        return {};
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending.at(i).path == path) {
            // A repeated request moves to the end, where startNext takes from, so it is decoded
            // next.
            m_pending.move(i, m_pending.size() - 1);
            return {};
        }
    }
    m_pending.append({path, kind});
    // The 65th request pushes out the oldest; that path is then in no set, so asking again queues
    // it anew.
    if (m_pending.size() > kMaxPending)
        m_pending.removeFirst();
    startNext();
    return {};
}

void ThumbnailCache::startNext()
{
    while (m_inFlight.size() < kMaxInFlight && !m_pending.isEmpty()) {
        const Request request = m_pending.takeLast();
        m_inFlight.insert(request.path);
        const int side = m_pixelSide;
        QPointer<ThumbnailCache> self(this);
        std::shared_ptr<bool> alive = m_alive;
        m_pool.start([self, alive, request, side] {
            const QImage image = ui::loadThumbnailImage(request.path, request.kind, side);
            if (!*alive)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, path = request.path, image] {
                    if (self)
                        self->finish(path, image);
                },
                Qt::QueuedConnection);
        });
    }
}

void ThumbnailCache::finish(const QString &path, const QImage &image)
{
    m_inFlight.remove(path);
    if (image.isNull())
        m_failed.insert(path);
    else
        m_pictures.insert(path, new QImage(image));
    // The slot was freed above, so a waiting request can take it. `ready` follows for failures as
    // well.
    startNext();
    Q_EMIT ready(path);
}

} // namespace vellomar::quarantine
