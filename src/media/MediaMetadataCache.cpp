#include "media/MediaMetadataCache.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace vellomar::media {

namespace {
// Several files can be read at once (a compare view asks for two) while the pool stays small
// enough not to compete with scans.
constexpr int kReadThreads = 2;
} // namespace

MediaMetadataCache::MediaMetadataCache(QObject *parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(kReadThreads);
    // Reads only feed a view; they must not slow the interface or a running scan.
    m_pool.setThreadPriority(QThread::LowPriority);
}

MediaMetadataCache::~MediaMetadataCache()
{
    // Reads still queued are not worth finishing; running ones are waited for by the pool.
    m_pool.clear();
    m_pool.waitForDone();
}

namespace {
QPointer<MediaMetadataCache> s_installed;
QPointer<MediaMetadataCache> s_fallback;
} // namespace

MediaMetadataCache &MediaMetadataCache::shared()
{
    if (s_installed)
        return *s_installed;
    // Owned by the application object, so it is drained when that goes, before exit.
    if (!s_fallback)
        s_fallback = new MediaMetadataCache(QCoreApplication::instance());
    return *s_fallback;
}

void MediaMetadataCache::setShared(MediaMetadataCache *cache)
{
    s_installed = cache;
}

void MediaMetadataCache::load(const QString &path, MediaMetadata::Source source)
{
    if (m_entries.contains(path) || m_inFlight.contains(path))
        return;
    m_inFlight.insert(path);
    const QPointer<MediaMetadataCache> self(this);
    m_pool.start([self, path, source] {
        MediaMetadata record = MediaMetadata::read(path, source);
        // Queued onto the cache's thread; if the cache is destroyed first the call is dropped.
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, record = std::move(record), path] {
                    if (self)
                        self->store(record, path);
                },
                Qt::QueuedConnection);
    });
}

void MediaMetadataCache::store(const MediaMetadata &record, const QString &path)
{
    m_inFlight.remove(path);
    m_entries.insert(path, record);
    m_recent.append(path);
    while (m_recent.size() > kCapacity) {
        const QString oldest = m_recent.takeFirst();
        if (!m_recent.contains(oldest))
            m_entries.remove(oldest);
    }
    Q_EMIT entriesChanged();
}

const MediaMetadata &MediaMetadataCache::entry(const QString &path) const
{
    const auto found = m_entries.constFind(path);
    return found != m_entries.cend() ? *found : MediaMetadata::empty();
}

} // namespace vellomar::media
