/*
 * Checks an image cache limited by bytes: an insert past the limit drops the entry used longest
 * ago, and a lookup counts as a use. Keys are compared by value, so one built afresh from a file
 * hits only while path, kind, size and file time all agree. Failed decodes are stored as well, as
 * null images.
 */
#include "ui/ThumbnailCache.h"

#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vellomar::testing {
namespace {

using ui::ThumbnailCache;

QImage square(int side, QColor colour)
{
    // Premultiplied ARGB32 takes four bytes a pixel, so side 64 gives 64 × 64 × 4 = 16,384 bytes.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

TEST(ThumbnailCacheTest, HoldsNoMoreThanItsBoundAndDropsTheLeastRecentlyUsedFirst)
{
    // Room for three 64-pixel pictures (16 KiB each).
    ThumbnailCache cache(3 * 16 * 1024);
    const auto key = [](int i) { return ThumbnailCache::Key{QStringLiteral("/p/%1.jpg").arg(i), core::MediaKind::photo, 1, 64}; };
    for (int i = 0; i < 3; ++i)
        cache.insert(key(i), square(64, Qt::red));
    ASSERT_TRUE(cache.find(key(0)).has_value()); // 0 is now the most recently used
    // A fourth picture would bring the total to 65,536 bytes against 49,152, so one entry has to
    // go; after the lookup above that is 1, not 0.
    cache.insert(key(3), square(64, Qt::blue));
    EXPECT_LE(cache.storedBytes(), cache.capacityBytes());
    EXPECT_TRUE(cache.find(key(0)).has_value());
    EXPECT_FALSE(cache.find(key(1)).has_value());
    EXPECT_TRUE(cache.find(key(3)).has_value());
}

TEST(ThumbnailCacheTest, AFileThatChangedOrAnotherSizeIsNotFound)
{
    QTemporaryDir dir(testHomeDirectory() + QStringLiteral("/cache-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(square(10, Qt::green).save(path));
    ThumbnailCache cache(1024 * 1024);
    const ThumbnailCache::Key before = ThumbnailCache::keyFor(path, core::MediaKind::photo, 112);
    cache.insert(before, square(112, Qt::green));
    EXPECT_TRUE(cache.find(ThumbnailCache::keyFor(path, core::MediaKind::photo, 112)).has_value());
    EXPECT_FALSE(cache.find(ThumbnailCache::keyFor(path, core::MediaKind::photo, 224)).has_value());
    EXPECT_FALSE(cache.find(ThumbnailCache::keyFor(path, core::MediaKind::video, 112)).has_value());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Path, kind and size stay as they were, so the new time is all that makes the next key
    // differ. setFileTime needs the file open.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_FALSE(cache.find(ThumbnailCache::keyFor(path, core::MediaKind::photo, 112)).has_value());
}

TEST(ThumbnailCacheTest, RemembersAFileThatDidNotDecode)
{
    ThumbnailCache cache(1024 * 1024);
    const ThumbnailCache::Key key{QStringLiteral("/p/broken.jpg"), core::MediaKind::photo, 5, 112};
    cache.insert(key, QImage());
    // The outer optional tells a miss from a hit; a null image inside a hit stands for the failed
    // decode.
    const std::optional<QImage> found = cache.find(key);
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->isNull());
}

} // namespace
} // namespace vellomar::testing
