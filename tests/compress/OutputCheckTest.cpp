/*
 * Builds real photos and movies in a folder of their own, then checks the finished-file steps on
 * them: verifyOutput, which judges a new file, and copyDates, which carries the modification time
 * across. verifyOutput answers with an empty result when it accepts a file; otherwise it returns
 * an error worded with the original's name and deletes the file. Because a refusal deletes, a file
 * that is needed again has to be checked through a copy, and whole files are made before the cut
 * ones derived from them.
 */
#include "CompressTestSupport.h"

#include "compress/OutputCheck.h"
#include "compress/VideoExporter.h"

#include <QDateTime>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vellomar::compress;
using namespace vellomar::compress::testing;
using vellomar::core::MediaKind;
namespace fixtures = vellomar::media::testing;

TEST(OutputCheck, OnlyAReadableNewFileIsAccepted)
{
    auto folder = makeScratchFolder();
    const QString photo = writePhoto(folder->filePath(QStringLiteral("good.jpg")));
    const QString movie = folder->filePath(QStringLiteral("good.mov"));
    ASSERT_EQ(fixtures::writeMovie(movie, fixtures::MovieSpec{}), QString());
    const QString cut = fixtures::truncatedCopy(photo, folder->filePath(QStringLiteral("cut.jpg")), 200);
    // Each row needs a path of its own, since a refused file is gone afterwards. The cut files are
    // made while this table is built, before the loop checks the good ones.
    const struct {
        const char *name;
        QString path;
        MediaKind kind;
        bool accepted;
    } cases[] = {
        {"a photo", photo, MediaKind::photo, true},
        {"a movie", movie, MediaKind::video, true},
        {"missing", folder->filePath(QStringLiteral("missing.jpg")), MediaKind::photo, false},
        {"empty", fixtures::writeBytes(folder->filePath(QStringLiteral("empty.jpg")), {}), MediaKind::photo, false},
        {"a cut photo", cut, MediaKind::photo, false},
        {"a cut movie", fixtures::truncatedCopy(movie, folder->filePath(QStringLiteral("cut.mov")), 100),
         MediaKind::video, false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const StepResult result = verifyOutput(test.path, test.kind, QStringLiteral("orig.jpg"));
        if (test.accepted) {
            EXPECT_EQ(result, std::nullopt);
            continue;
        }
        // This has to be an ASSERT: the next line dereferences the result, which is undefined when
        // it is empty.
        ASSERT_TRUE(result);
        EXPECT_EQ(failureMessage(*result), QStringLiteral("Vellomar couldn’t write a smaller version of orig.jpg."));
        // An unprovable file does not stay around.
        EXPECT_FALSE(QFileInfo::exists(test.path));
    }
}

TEST(OutputCheck, TheNewFileTakesTheOriginalsDate)
{
    auto folder = makeFolder();
    const QString original = writePhoto(folder->filePath(QStringLiteral("old.jpg")));
    const QString copy = writePhoto(folder->filePath(QStringLiteral("new.jpg")));
    const QDateTime then = QDateTime::fromString(QStringLiteral("2019-03-04T05:06:07Z"), Qt::ISODate);
    QFile file(original);
    // setFileTime needs an open file, and ReadWrite opens it without truncating the photo.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(then, QFileDevice::FileModificationTime));
    file.close();
    copyDates(original, copy);
    EXPECT_EQ(QFileInfo(copy).lastModified().toUTC(), then);
    // A missing original changes nothing and reports nothing.
    copyDates(folder->filePath(QStringLiteral("gone.jpg")), copy);
    // The copy still holds the date from the first call, so any write made for the missing
    // original would show here.
    EXPECT_EQ(QFileInfo(copy).lastModified().toUTC(), then);
}

// A new file cut short must never pass: a JPEG decoded at a small size fills what is missing
// with grey, and a movie whose index comes first still opens and shows its first frame.
TEST(OutputCheck, ANewFileCutShortIsRefused)
{
    auto folder = makeScratchFolder();
    const QString photo = writePhoto(folder->filePath(QStringLiteral("whole.jpg")), 640, 480);
    const QString heic = folder->filePath(QStringLiteral("whole.heic"));
    ASSERT_EQ(fixtures::writeHeic(heic, fixtures::detailedImage(640, 480)), QString());
    // A movie as the exporter writes it, its index first.
    fixtures::MovieSpec spec;
    spec.width = 1280;
    spec.height = 720;
    spec.frames = 30;
    spec.withAudio = true;
    const QString source = folder->filePath(QStringLiteral("source.mov"));
    ASSERT_EQ(fixtures::writeMovie(source, spec), QString());
    const QString movie = folder->filePath(QStringLiteral("whole.mov"));
    const std::atomic<bool> cancel = false;
    double seconds = 0;
    // The export also reports the length in seconds, which the checks below use as the expected
    // duration.
    ASSERT_EQ(exportVideo(source, movie, VideoCompressionPreset::p480, cancel, {}, &seconds), std::nullopt);
    ASSERT_GT(seconds, 0);

    for (const QString &whole : {photo, heic, movie}) {
        const MediaKind kind = whole == movie ? MediaKind::video : MediaKind::photo;
        // Checking a copy keeps the whole file for the cuts below even if it is wrongly refused.
        const QString copy = whole + QStringLiteral(".copy");
        ASSERT_TRUE(QFile::copy(whole, copy));
        EXPECT_EQ(verifyOutput(copy, kind, QStringLiteral("orig"), seconds), std::nullopt) << whole.toStdString();
        const qint64 size = QFileInfo(whole).size();
        for (const int percent : {97, 80, 50}) {
            SCOPED_TRACE(QStringLiteral("%1 cut to %2 %").arg(QFileInfo(whole).fileName()).arg(percent).toStdString());
            // Multiplying before dividing matters in integers: 1000 bytes at 97 gives 970, whereas
            // 97 / 100 first would give 0.
            const QString cut = fixtures::truncatedCopy(whole, whole + QStringLiteral(".cut"), size * percent / 100);
            EXPECT_EQ(verifyOutput(cut, kind, QStringLiteral("orig"), seconds),
                      StepResult(CompressionError::writeFailed(QStringLiteral("orig"))));
            EXPECT_FALSE(QFileInfo::exists(cut));
        }
    }
    // A JPEG that lacks only its end marker, and a movie shorter than its original.
    const QString noEnd = fixtures::truncatedCopy(photo, photo + QStringLiteral(".noend"), QFileInfo(photo).size() - 2);
    // The two bytes dropped are the FF D9 end marker. An original lacking only these is still
    // compressed, but a new file is held to the stricter rule.
    EXPECT_TRUE(verifyOutput(noEnd, MediaKind::photo, QStringLiteral("orig")));
    // The same movie passed against its true length, so only the two extra seconds cause this
    // refusal. It comes last because the refusal may cost the file itself.
    EXPECT_TRUE(verifyOutput(movie, MediaKind::video, QStringLiteral("orig"), seconds + 2));
}
