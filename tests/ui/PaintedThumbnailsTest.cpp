/*
 * Drives the thumbnail source for views that paint their own cells. Between beginPaint and
 * endPaint a view asks for pictures; one not yet available comes back null, is loaded on the
 * shared pool and is announced by ready, after which the next painting gets it. endPaint(true)
 * says the whole view was covered, so loads for paths not asked for are dropped. Decoded pictures
 * go into a store shared by the whole process, which the fixture empties around each test.
 */
#include "ui/PaintedThumbnails.h"

#include "ui/ThumbnailCache.h"
#include "ui/ThumbnailImage.h"

#include <QDateTime>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace vellomar::testing {
namespace {

using ui::PaintedThumbnails;
using ui::ThumbnailCache;

class PaintedThumbnailsTest : public ::testing::Test {
protected:
    // Cleared before and after, because entries left in the shared store would change the counts
    // here and in later tests.
    void SetUp() override { ThumbnailCache::shared().clear(); }
    void TearDown() override { ThumbnailCache::shared().clear(); }

    QString picture(const QString &name, QColor colour)
    {
        // Saving under a name already used replaces that file, which is how a test edits a
        // picture.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Asks for `paths` in one painting of the whole view and returns what it was given.
    static QList<QImage> paint(PaintedThumbnails &thumbnails, const QStringList &paths)
    {
        // The result keeps the order of `paths`, with a null image where nothing is ready.
        QList<QImage> pictures;
        thumbnails.beginPaint();
        for (const QString &path : paths)
            pictures.append(thumbnails.picture(path, core::MediaKind::photo));
        thumbnails.endPaint(true);
        return pictures;
    }

    QTemporaryDir m_dir;
};

// Both threads of the thumbnail pool held until released, so loads stay queued.
class PoolHeld {
public:
    // Returns once each pool thread is inside a blocking task. Without the wait on `m_started`, a
    // load queued next could still find a free thread.
    PoolHeld()
    {
        for (int i = 0; i < ui::thumbnailPool()->maxThreadCount(); ++i)
            ui::thumbnailPool()->start([this] {
                m_started.release();
                m_release.acquire();
            });
        m_started.acquire(ui::thumbnailPool()->maxThreadCount());
    }
    ~PoolHeld() { release(); }
    void release()
    {
        // The flag keeps a second call, such as the destructor's after an explicit release, from
        // adding permits again.
        if (!m_released)
            m_release.release(ui::thumbnailPool()->maxThreadCount());
        m_released = true;
    }

private:
    QSemaphore m_started;
    QSemaphore m_release;
    bool m_released = false;
};

TEST_F(PaintedThumbnailsTest, OneStoreServesEveryViewAndAnEditedFileDecodesAgain)
{
    const QString path = picture(QStringLiteral("a.png"), Qt::red);
    PaintedThumbnails first(32);
    QSignalSpy ready(&first, &PaintedThumbnails::ready);
    EXPECT_TRUE(paint(first, {path}).first().isNull());
    ASSERT_TRUE(ready.wait(10000));
    const QImage decoded = paint(first, {path}).first();
    EXPECT_FALSE(decoded.isNull());
    EXPECT_EQ(ThumbnailCache::shared().count(), 1);

    // Another view finds the same picture in the store instead of decoding the file again.
    PaintedThumbnails second(32);
    QSignalSpy secondReady(&second, &PaintedThumbnails::ready);
    (void)paint(second, {path});
    // The signal may already have come while painting, and wait would not count that one, so the
    // count is looked at first.
    ASSERT_TRUE(secondReady.count() > 0 || secondReady.wait(10000));
    // Equal cache keys mean the same image data, not just equal pixels; a second decoding would
    // have a key of its own.
    EXPECT_EQ(paint(second, {path}).first().cacheKey(), decoded.cacheKey());
    EXPECT_EQ(ThumbnailCache::shared().count(), 1);

    // The file changes on disk: a view that looks at it now decodes it anew.
    picture(QStringLiteral("a.png"), Qt::blue);
    QFile file(path);
    // ReadWrite keeps the contents, where WriteOnly would truncate the file. It has to be open for
    // its time to be set.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A time 60 seconds ahead differs from the old one however coarse the file clock is.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    PaintedThumbnails third(32);
    QSignalSpy thirdReady(&third, &PaintedThumbnails::ready);
    // Null although the store still holds the red picture: the old entry no longer matches the
    // changed file.
    EXPECT_TRUE(paint(third, {path}).first().isNull());
    ASSERT_TRUE(thirdReady.wait(10000));
    const QImage fresh = paint(third, {path}).first();
    ASSERT_FALSE(fresh.isNull());
    EXPECT_GT(fresh.pixelColor(fresh.rect().center()).blue(), 200);
}

TEST_F(PaintedThumbnailsTest, ACellThatLeftTheScreenIsNotDecoded)
{
    const QString gone = picture(QStringLiteral("gone.png"), Qt::red);
    const QString kept = picture(QStringLiteral("kept.png"), Qt::green);
    PaintedThumbnails thumbnails(32);
    QSignalSpy ready(&thumbnails, &PaintedThumbnails::ready);
    {
        // The block ends before the wait below, because the destructor lets the pool go on; with
        // the threads still held, ready could not come.
        PoolHeld held;
        paint(thumbnails, {gone, kept});
        EXPECT_EQ(thumbnails.loadsInFlight(), 2);
        // A painting of part of the view says nothing about the cells it did not cover.
        thumbnails.beginPaint();
        (void)thumbnails.picture(kept, core::MediaKind::photo);
        thumbnails.endPaint(false);
        EXPECT_EQ(thumbnails.loadsInFlight(), 2);
        // A full painting without `gone` withdraws its queued load, so two loads become one.
        paint(thumbnails, {kept});
        EXPECT_EQ(thumbnails.loadsInFlight(), 1);
    }
    ASSERT_TRUE(ready.wait(10000));
    // A load that was wrongly kept would finish and be delivered here, and the count below would
    // be 2.
    ui::thumbnailPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.count(), 1);
    // The key is made from path, kind and side, so 32 must match the side given to the view.
    EXPECT_TRUE(ThumbnailCache::shared().find(ThumbnailCache::keyFor(kept, core::MediaKind::photo, 32)).has_value());
    EXPECT_FALSE(ThumbnailCache::shared().find(ThumbnailCache::keyFor(gone, core::MediaKind::photo, 32)).has_value());
}

TEST_F(PaintedThumbnailsTest, AFileThatDoesNotDecodeIsRememberedAsFailed)
{
    const QString path = m_dir.filePath(QStringLiteral("broken.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    PaintedThumbnails thumbnails(32);
    QSignalSpy ready(&thumbnails, &PaintedThumbnails::ready);
    EXPECT_FALSE(thumbnails.hasFailed(path));
    paint(thumbnails, {path});
    // A failed load also emits ready, so a view learns that it can stop waiting.
    ASSERT_TRUE(ready.wait(10000));
    EXPECT_TRUE(thumbnails.hasFailed(path));
    EXPECT_TRUE(paint(thumbnails, {path}).first().isNull());
    // The second painting must not start another load; otherwise a broken file would be decoded
    // again at each repaint.
    EXPECT_EQ(thumbnails.loadsInFlight(), 0);
}

} // namespace
} // namespace vellomar::testing
