/*
 * Checks two steps of finding a content identifier: picking one text entry out of the bytes of an
 * Apple maker note, then getting that same text from a whole JPEG or HEIC file. The byte-level
 * tests build notes in memory and damage them; the file-level test embeds such a note in pictures
 * written to a temporary directory. In both, a value that is absent or unreadable has to come back
 * as an empty optional.
 */
#include "media/AppleMakerNote.h"
#include "media/ContentIdentifier.h"

#include "MediaFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vellomar::media;
using namespace vellomar::media::testing;

namespace {

const QByteArray kIdentifier = QByteArrayLiteral("8A1F6C2E-3B4D-4E5F-9A0B-1C2D3E4F5A6B");

// Text entries are stored with a closing NUL that counts towards their length, while the expected
// results lack it, so the reader has to strip it.
QByteArray cString(const QByteArray &text)
{
    return text + QByteArray(1, '\0');
}

TEST(AppleMakerNote, FindsTheTextEntryInEitherByteOrder)
{
    for (bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian);
        // Each entry is tag, type and value. "abc" with its NUL is exactly four bytes and fits in
        // the entry, whereas the identifier has to be reached through an offset. Tag 1 carries
        // four bytes under the non-text type 9.
        const QByteArray note = appleMakerNote(
            {{1, 9, QByteArray(4, '\1')}, {8, 2, cString("abc")}, {17, 2, cString(kIdentifier)}}, bigEndian);
        EXPECT_EQ(appleMakerNoteText(note, kAppleContentIdentifierTag), QString::fromLatin1(kIdentifier));
        // Short values live inside the entry itself.
        EXPECT_EQ(appleMakerNoteText(note, 8), QStringLiteral("abc"));
        EXPECT_FALSE(appleMakerNoteText(note, 42));
        // An entry that is not text is no identifier.
        EXPECT_FALSE(appleMakerNoteText(note, 1));
    }
}

TEST(AppleMakerNote, DamagedBytesGiveNothingWithoutReadingOutside)
{
    const QByteArray good = appleMakerNote({{17, 2, cString(kIdentifier)}});
    // Every prefix: a note cut anywhere must be refused, never read past its end.
    for (qsizetype length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        const QByteArray cut = good.left(length);
        EXPECT_FALSE(appleMakerNoteText(cut, kAppleContentIdentifierTag));
    }
    // Overwrites bytes in a copy without changing the length, so only the patched field is wrong.
    // The offsets follow the note's layout: byte order at 12, entry count at 14, then the first
    // entry with its tag at 16, type at 18, length at 20 and value offset at 24.
    const auto corrupt = [&good](int at, QByteArray bytes) {
        QByteArray copy = good;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    // Value offset far outside, length that wraps, entry count beyond the buffer, wrong
    // signature, unknown byte order.
    EXPECT_FALSE(appleMakerNoteText(corrupt(24, QByteArray("\xff\xff\xff\xf0", 4)), 17));
    EXPECT_FALSE(appleMakerNoteText(corrupt(20, QByteArray("\xff\xff\xff\xff", 4)), 17));
    // Asks for the absent tag 99, so the search cannot end early at the intact entry 17.
    EXPECT_FALSE(appleMakerNoteText(corrupt(14, QByteArray("\x00\x40", 2)), 99));
    EXPECT_FALSE(appleMakerNoteText(corrupt(14, QByteArray("\xff\xff", 2)), 17));
    EXPECT_FALSE(appleMakerNoteText(corrupt(0, QByteArray("Apple iPS")), 17));
    EXPECT_FALSE(appleMakerNoteText(corrupt(12, QByteArray("XX")), 17));
}

class ContentIdentifierTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
};

TEST_F(ContentIdentifierTest, ReadsTheStillIdentifierFromJpegAndHeic)
{
    const QByteArray note = appleMakerNote({{8, 2, cString("x")}, {17, 2, cString(kIdentifier)}});
    const QString jpeg = m_dir.filePath(QStringLiteral("IMG_0001.JPG"));
    ASSERT_TRUE(writeImage(jpeg, detailedImage(64, 48), "jpeg"));
    ASSERT_TRUE(setExif(jpeg, {{"Exif.Image.Make", "Apple"}}, note));
    EXPECT_EQ(stillContentIdentifier(jpeg), QString::fromLatin1(kIdentifier));

    const QString plain = m_dir.filePath(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(writeImage(plain, detailedImage(64, 48), "jpeg"));
    EXPECT_FALSE(stillContentIdentifier(plain));
    // Now a maker note is present but has no entry 17, a different case from the picture without
    // Exif above.
    ASSERT_TRUE(setExif(plain, {{"Exif.Image.Make", "Apple"}}, appleMakerNote({{8, 2, cString("x")}})));
    EXPECT_FALSE(stillContentIdentifier(plain));
    EXPECT_FALSE(stillContentIdentifier(writeBytes(m_dir.filePath(QStringLiteral("noise.jpg")), QByteArray(300, '\x5a'))));
    EXPECT_FALSE(stillContentIdentifier(m_dir.filePath(QStringLiteral("missing.heic"))));

    const QString heic = m_dir.filePath(QStringLiteral("IMG_0002.HEIC"));
    const QString reason = writeHeic(heic, detailedImage(64, 48), 1, exifBlock({{"Exif.Image.Make", "Apple"}}, note));
    // The skip comes last so that the JPEG checks above have already run where HEIC cannot be
    // written.
    if (!reason.isEmpty())
        GTEST_SKIP() << "HEIC cannot be written here: " << reason.toStdString();
    EXPECT_EQ(stillContentIdentifier(heic), QString::fromLatin1(kIdentifier));
}

} // namespace
