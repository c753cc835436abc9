#include "CompressTestSupport.h"

#include "compress/OutputCheck.h"

#include <QDateTime>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vellomar::compress;
using namespace vellomar::compress::testing;
using vellomar::core::MediaKind;
namespace fixtures = vellomar::media::testing;

TEST(OutputCheck, OnlyAReadableNewFileIsAccepted)
{
    auto folder = makeFolder();
    const QString photo = writePhoto(folder->filePath(QStringLiteral("good.jpg")));
    const QString movie = folder->filePath(QStringLiteral("good.mov"));
    ASSERT_EQ(fixtures::writeMovie(movie, fixtures::MovieSpec{}), QString());
    const QString cut = fixtures::truncatedCopy(photo, folder->filePath(QStringLiteral("cut.jpg")), 200);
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
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(then, QFileDevice::FileModificationTime));
    file.close();
    copyDates(original, copy);
    EXPECT_EQ(QFileInfo(copy).lastModified().toUTC(), then);
    // A missing original changes nothing and reports nothing.
    copyDates(folder->filePath(QStringLiteral("gone.jpg")), copy);
    EXPECT_EQ(QFileInfo(copy).lastModified().toUTC(), then);
}
