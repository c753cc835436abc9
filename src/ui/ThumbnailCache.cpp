/*
 * Keeps decoded pictures in a QCache under text keys, with one mutex around every access to it. A
 * caller makes a key with keyFor(), tries find() and, on a miss, decodes and passes the same key
 * to insert(). Key texts are built before locking to keep the lock short.
 */
#include "ui/ThumbnailCache.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace vellomar::ui {

ThumbnailCache &ThumbnailCache::shared()
{
    // About a thousand 112-pixel tiles: several screens of cards, a small part of any library.
    static ThumbnailCache cache(48LL * 1000 * 1000);
    return cache;
}

// 48,000,000 bytes become 46,875 KiB; anything below 1 KiB still counts as 1.
ThumbnailCache::ThumbnailCache(qint64 capacityBytes)
    : m_capacityKiB(std::max<qint64>(1, capacityBytes / 1024)), m_pictures(m_capacityKiB)
{
}

ThumbnailCache::Key ThumbnailCache::keyFor(const QString &path, core::MediaKind kind, int pixelSide)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    return {path, kind, modified.isValid() ? modified.toMSecsSinceEpoch() : 0, pixelSide};
}

// The path goes last, so a "|" inside it cannot be confused with the separators.
QString ThumbnailCache::textOf(const Key &key)
{
    return QStringLiteral("%1|%2|%3|").arg(static_cast<int>(key.kind)).arg(key.modifiedMsecs).arg(key.pixelSide)
        + key.path;
}

std::optional<QImage> ThumbnailCache::find(const Key &key)
{
    const QString text = textOf(key);
    const QMutexLocker lock(&m_mutex);
    // The picture is copied under the lock, since another thread's insert() may evict and delete
    // the stored one.
    if (const QImage *picture = m_pictures.object(text))
        return *picture;
    return std::nullopt;
}

void ThumbnailCache::insert(const Key &key, const QImage &picture)
{
    // A null picture costs 1, so remembered failures also count towards the bound.
    const qint64 cost = std::max<qint64>(1, picture.sizeInBytes() / 1024);
    const QString text = textOf(key);
    const QMutexLocker lock(&m_mutex);
    m_pictures.insert(text, new QImage(picture), cost);
}

void ThumbnailCache::clear()
{
    const QMutexLocker lock(&m_mutex);
    m_pictures.clear();
}

qint64 ThumbnailCache::storedBytes() const
{
    const QMutexLocker lock(&m_mutex);
    return m_pictures.totalCost() * qint64(1024);
}

qsizetype ThumbnailCache::count() const
{
    const QMutexLocker lock(&m_mutex);
    return m_pictures.count();
}

} // namespace vellomar::ui
