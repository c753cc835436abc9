#include "app/AppWorkers.h"
#include "media/MediaMetadataCache.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using vellomar::app::AppWorkers;
using vellomar::media::MediaMetadata;
using vellomar::media::MediaMetadataCache;

namespace {

// The compare view's metadata cache belongs to the application's workers and goes with them,
// its running reads waited for: a read left running while the process exits would use
// libraries already torn down.
TEST(AppWorkers, OwnTheSharedMetadataCacheAndEndItsReadsWithThem)
{
    QTemporaryDir dir;
    auto workers = std::make_unique<AppWorkers>();
    const QPointer<MediaMetadataCache> cache(&MediaMetadataCache::shared());
    int stored = 0;
    QObject listener;
    QObject::connect(cache.data(), &MediaMetadataCache::entriesChanged, &listener, [&stored] { ++stored; });
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (int i = 0; i < 20; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.png").arg(i));
        ASSERT_TRUE(picture.save(path, "PNG"));
        cache->load(path, MediaMetadata::Source::photo);
    }
    workers.reset();
    EXPECT_TRUE(cache.isNull());
    // The reads ended before the cache did; what they handed back finds no cache to store in.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stored, 0);
}

} // namespace
