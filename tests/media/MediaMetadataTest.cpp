/*
 * Checks how media files are described: the format label, the texts for size and duration, the
 * record read from a file, and the cache that reads in the background. Label, text and eviction
 * tests need no files, while the others create them with the fixtures in a temporary directory.
 * The cache tests depend on the event loop, because a finished read changes the cache only when
 * its posted result is delivered.
 */
#include "media/MediaFormatLabel.h"
#include "media/MediaMetadata.h"
#include "media/MediaMetadataCache.h"

#include "MediaFixtures.h"
#include "support/PostedEvents.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace vellomar::media;
using namespace vellomar::media::testing;
using vellomar::testing::deliverPostedEventsUntil;

namespace {

// The extension decides even against a conflicting type, so clip.mov with public.jpeg is MOV.
// Without one, the last dotted part of the type is used in upper case, and "..." has no such part.
// JPG is spelled JPEG while TIF stays as it is, and the dot in /p.d/noext belongs to the folder.
TEST(MediaFormatLabel, ExtensionWinsAndContentTypeFillsIn)
{
    const struct {
        const char *path;
        std::optional<QString> type;
        std::optional<QString> expected;
    } cases[] = {
        {"/p/IMG_0001.jpg", std::nullopt, QStringLiteral("JPEG")},
        {"/p/IMG_0001.JPG", std::nullopt, QStringLiteral("JPEG")},
        {"/p/IMG_0001.Jpg", std::nullopt, QStringLiteral("JPEG")},
        {"/p/IMG_0001.jpeg", std::nullopt, QStringLiteral("JPEG")},
        {"/p/scan.tif", std::nullopt, QStringLiteral("TIF")},
        {"/p/clip.mov", QStringLiteral("public.jpeg"), QStringLiteral("MOV")},
        {"/p/IMG_0002", QStringLiteral("public.heic"), QStringLiteral("HEIC")},
        {"/p/IMG_0002", QStringLiteral("png"), QStringLiteral("PNG")},
        {"/p/IMG_0002", QStringLiteral("..."), std::nullopt},
        {"/p/README", std::nullopt, std::nullopt},
        {"/p/photo.png", QStringLiteral("public.jpeg"), QStringLiteral("PNG")},
        {"/p.d/noext", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        // All cases share one expectation line, so the path is added to the failure message to
        // tell them apart.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(mediaFormatLabel(QString::fromUtf8(c.path), c.type), c.expected);
    }
}

TEST(MediaMetadataText, DimensionsAndDuration)
{
    MediaMetadata record;
    EXPECT_FALSE(record.dimensionsText());
    record.pixelWidth = 4032;
    EXPECT_FALSE(record.dimensionsText());
    record.pixelHeight = 3024;
    EXPECT_EQ(record.dimensionsText(), QStringLiteral("4032 \u00d7 3024"));

    const struct {
        std::optional<double> seconds;
        std::optional<QString> text;
    } cases[] = {{std::nullopt, std::nullopt},       {0.0, std::nullopt},
                 {-3.0, std::nullopt},               {59.4, QStringLiteral("0:59")},
                 {59.5, QStringLiteral("1:00")},     {61.0, QStringLiteral("1:01")},
                 {3599.4, QStringLiteral("59:59")},  {3599.6, QStringLiteral("1:00:00")},
                 {3725.0, QStringLiteral("1:02:05")}, {36000.0, QStringLiteral("10:00:00")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds.value_or(-1));
        record.durationSeconds = c.seconds;
        EXPECT_EQ(record.durationText(), c.text);
    }
}

// Each test gets a fresh directory, which is removed with everything in it when the test ends.
class MediaMetadataReadTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
};

TEST_F(MediaMetadataReadTest, ReadsEachSourceKind)
{
    const QString photo = m_dir.filePath(QStringLiteral("IMG_1.JPG"));
    ASSERT_TRUE(writeImage(photo, detailedImage(400, 300), "jpeg"));
    // Has to follow writeImage, since setExif edits an existing file. Orientation 6 is a quarter
    // turn, so the 400 × 300 pixels must be reported as 300 × 400.
    ASSERT_TRUE(setExif(photo, {{"Exif.Image.Orientation", "6"}, {"Exif.Image.Model", "X100V"}}));
    const MediaMetadata photoRecord = MediaMetadata::read(photo, MediaMetadata::Source::photo);
    EXPECT_EQ(photoRecord.format, QStringLiteral("JPEG"));
    EXPECT_EQ(photoRecord.pixelWidth, 300);
    EXPECT_EQ(photoRecord.pixelHeight, 400);
    EXPECT_EQ(photoRecord.cameraModel, QStringLiteral("X100V"));

    // A picture without an extension is named by its contents.
    const QString bare = m_dir.filePath(QStringLiteral("IMG_0002"));
    ASSERT_TRUE(writeImage(bare, detailedImage(20, 10), "png"));
    EXPECT_EQ(MediaMetadata::read(bare, MediaMetadata::Source::photo).format, QStringLiteral("PNG"));

    // Thirty frames at the default 10 per second last 3 seconds, and the default 64 × 48 picture
    // turned by 90 degrees becomes 48 × 64.
    MovieSpec spec;
    spec.frames = 30;
    spec.rotationClockwise = 90;
    spec.withAudio = true;
    const QString video = m_dir.filePath(QStringLiteral("clip.mov"));
    ASSERT_EQ(writeMovie(video, spec), QString());
    const MediaMetadata videoRecord = MediaMetadata::read(video, MediaMetadata::Source::video);
    EXPECT_EQ(videoRecord.format, QStringLiteral("MOV"));
    EXPECT_EQ(videoRecord.pixelWidth, 48);
    EXPECT_EQ(videoRecord.pixelHeight, 64);
    // Stops the test here if there is no duration, because the next line dereferences it.
    ASSERT_TRUE(videoRecord.durationSeconds);
    // Containers may round the length or count the last frame differently; 0.15 s allows one and a
    // half frames.
    EXPECT_NEAR(*videoRecord.durationSeconds, 3.0, 0.15);
    EXPECT_EQ(videoRecord.durationText(), QStringLiteral("0:03"));

    // Read as audio, the same file gives its duration and never a size.
    const MediaMetadata audioRecord = MediaMetadata::read(video, MediaMetadata::Source::audio);
    EXPECT_TRUE(audioRecord.durationSeconds);
    EXPECT_FALSE(audioRecord.pixelWidth);

    MediaMetadata expectedOther;
    expectedOther.format = QStringLiteral("PDF");
    // doc.pdf is never created, so the label must come from the name alone. Comparing whole
    // records also proves that no other field was filled.
    EXPECT_EQ(MediaMetadata::read(m_dir.filePath(QStringLiteral("doc.pdf")), MediaMetadata::Source::other), expectedOther);

    // Unreadable files keep their format and nothing else.
    const QString broken = writeBytes(m_dir.filePath(QStringLiteral("broken.heic")), QByteArray(100, '\7'));
    MediaMetadata expectedBroken;
    expectedBroken.format = QStringLiteral("HEIC");
    EXPECT_EQ(MediaMetadata::read(broken, MediaMetadata::Source::photo), expectedBroken);
    const QString brokenVideo = writeBytes(m_dir.filePath(QStringLiteral("broken.mp4")), QByteArray(100, '\7'));
    expectedBroken.format = QStringLiteral("MP4");
    EXPECT_EQ(MediaMetadata::read(brokenVideo, MediaMetadata::Source::video), expectedBroken);
}

// The first load starts a read and the two later ones must not: one arrives while the path is in
// flight, the other once it is cached.
TEST(MediaMetadataCache, LoadsOffTheMainThreadOncePerPath)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(writeImage(photo, detailedImage(30, 20), "png"));
    MediaMetadataCache cache;
    QSignalSpy changed(&cache, &MediaMetadataCache::entriesChanged);
    EXPECT_EQ(cache.entry(photo), MediaMetadata::empty());
    cache.load(photo, MediaMetadata::Source::photo);
    // No event has been processed since load, so the path must still count as in flight, however
    // quickly the file was read.
    EXPECT_TRUE(cache.isInFlight(photo));
    cache.load(photo, MediaMetadata::Source::photo); // in flight: starts nothing
    // Runs the event loop until the result is delivered. The 30 seconds are only an upper limit
    // for slow machines.
    ASSERT_TRUE(changed.wait(30000));
    EXPECT_FALSE(cache.isInFlight(photo));
    EXPECT_EQ(cache.entry(photo).pixelWidth, 30);
    EXPECT_EQ(cache.entry(photo).format, QStringLiteral("PNG"));
    cache.load(photo, MediaMetadata::Source::photo); // cached: starts nothing
    EXPECT_FALSE(cache.isInFlight(photo));
    // Gives a wrongly started second read a chance to deliver its signal before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
}

TEST(MediaMetadataCache, EvictsTheFirstStoredAfterCapacity)
{
    MediaMetadataCache cache;
    MediaMetadata record;
    record.format = QStringLiteral("JPEG");
    // The loop includes kCapacity itself and so stores one record too many, which pushes out
    // /f/0.jpg and nothing else. The check for /f/300.jpg needs a capacity of at least 300.
    for (int i = 0; i <= MediaMetadataCache::kCapacity; ++i)
        cache.store(record, QStringLiteral("/f/%1.jpg").arg(i));
    EXPECT_EQ(cache.entries().size(), MediaMetadataCache::kCapacity);
    EXPECT_FALSE(cache.entries().contains(QStringLiteral("/f/0.jpg")));
    EXPECT_TRUE(cache.entries().contains(QStringLiteral("/f/1.jpg")));
    EXPECT_TRUE(cache.entries().contains(QStringLiteral("/f/300.jpg")));

    // Storing a path twice keeps it until its last occurrence leaves the window.
    MediaMetadataCache twice;
    twice.store(record, QStringLiteral("/same"));
    twice.store(record, QStringLiteral("/same"));
    // With the two stores of /same this makes kCapacity + 1, so only its first occurrence has left
    // the window. The store of /g/last then pushes out the second.
    for (int i = 0; i < MediaMetadataCache::kCapacity - 1; ++i)
        twice.store(record, QStringLiteral("/g/%1").arg(i));
    EXPECT_TRUE(twice.entries().contains(QStringLiteral("/same")));
    twice.store(record, QStringLiteral("/g/last"));
    EXPECT_FALSE(twice.entries().contains(QStringLiteral("/same")));
}

TEST(MediaMetadataCache, AReadFinishingAfterTheCacheIsGoneIsDropped)
{
    QTemporaryDir dir;
    auto cache = std::make_unique<MediaMetadataCache>();
    int stored = 0;
    QObject listener;
    QObject::connect(cache.get(), &MediaMetadataCache::entriesChanged, &listener, [&stored] { ++stored; });
    // Twenty reads are queued without running the event loop, so no result is delivered before the
    // wait below.
    for (int i = 0; i < 20; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.png").arg(i));
        ASSERT_TRUE(writeImage(path, detailedImage(64, 64), "png"));
        cache->load(path, MediaMetadata::Source::photo);
    }
    // Serve the first result only: the readers are busy with the next ones when the cache goes.
    ASSERT_TRUE(deliverPostedEventsUntil([&stored] { return stored > 0; }));
    // Taken before the cache is destroyed, to show at the end that at least one read had really
    // been stored.
    const QStringList loaded = cache->entries().keys();
    // From here on the counter sees only signals sent during or after the destruction.
    stored = 0;
    cache.reset();
    // What must not happen is a result reaching the deleted cache (the sanitized build reports
    // one as a use after free). The destruction waited for the running reads, so every result
    // was posted by now; delivering them all must store nothing.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(stored, 0);
    EXPECT_FALSE(loaded.isEmpty());
}

} // namespace
