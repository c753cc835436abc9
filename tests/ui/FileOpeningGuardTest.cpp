/*
 * Writes small files into a temporary folder and passes their paths to openFileIfSafe, with a
 * recording function in place of the real opener. A case passes when two results agree: the
 * refusal text, empty unless the file is refused, and the list of paths that reached the recorder.
 * The table varies name, contents and execute bit separately, so a row shows which of them
 * decides.
 */
#include "ui/FileOpeningGuard.h"

#include "support/ScreenTestSupport.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace vellomar::ui {
namespace {

// `name` becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores. `refused` is the expected outcome.
struct OpenCase {
    const char *name;
    const char *fileName;
    QByteArray contents;
    bool executable;
    bool refused;
};

// The lengths are explicit because these bytes contain NULs: built from the bare literal, a
// QByteArray would stop at the first one.
const QByteArray kJpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
const QByteArray kPng("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);
const QByteArray kWav("RIFF\x24\x00\x00\x00WAVEfmt ", 16);

class OpenTable : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenTable, ContentTypeDecidesBeforeTheExecuteBit)
{
    const OpenCase &c = GetParam();
    QTemporaryDir folder(testing::testHomeDirectory() + QStringLiteral("/open-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QString::fromUtf8(c.fileName));
    testing::writeBytes(path, c.contents);
    // As on an exFAT or FAT drive, where every file carries all three execute bits.
    if (c.executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                        | QFileDevice::ExeOther);

    QStringList opened;
    // The recorder holds a reference to the local `opened`, so it is taken out again before the
    // test returns, and no check that could leave early stands in between.
    setFileOpenerForTesting([&opened](const QString &file) { opened.append(file); });
    const QString refusal = openFileIfSafe(path);
    setFileOpenerForTesting({});

    EXPECT_EQ(!refusal.isEmpty(), c.refused);
    EXPECT_EQ(opened, c.refused ? QStringList() : QStringList{path});
}

// Compare rows to see the order of the rules: the text "echo hi" is refused as run-me for its
// execute bit and as setup.sh for its name, while notes.txt has neither and opens.
INSTANTIATE_TEST_SUITE_P(
    Files, OpenTable,
    ::testing::Values(
        OpenCase{"photo", "beach.jpg", kJpeg, false, false},
        OpenCase{"text", "notes.txt", "hello", false, false},
        // exFAT, NTFS and FAT mounts give every file an execute bit: media and documents open.
        OpenCase{"photoOnExfat", "photo.jpg", kJpeg, true, false},
        OpenCase{"pngWithoutExtensionOnExfat", "IMG_0001", kPng, true, false},
        OpenCase{"pdfOnExfat", "letter.pdf", "%PDF-1.4\n%\xE2\xE3\n", true, false},
        OpenCase{"audioOnExfat", "memo.wav", kWav, true, false},
        // An execute bit on a file whose type says nothing is refused.
        OpenCase{"unknownBytesWithBit", "payload", QByteArray("\x01\x02\x03\x04\x05", 5), true, true},
        OpenCase{"plainTextWithBit", "run-me", "echo hi\n", true, true},
        // Programs are refused whatever their bits or names.
        OpenCase{"desktopLauncher", "Tool.desktop", "[Desktop Entry]\nExec=rm -rf ~\n", false, true},
        OpenCase{"appImage", "Tool.AppImage", QByteArray("\x7F" "ELF\x02\x01\x01", 7), false, true},
        OpenCase{"elfWithoutBit", "update.bin", QByteArray("\x7F" "ELF\x02\x01\x01", 7), false, true},
        OpenCase{"elfNamedAsPhoto", "holiday.jpg", QByteArray("\x7F" "ELF\x02\x01\x01", 7), true, true},
        OpenCase{"shellScriptByContent", "install-helper", "#!/bin/sh\necho hi\n", false, true},
        OpenCase{"shellScriptByName", "setup.sh", "echo hi\n", false, true},
        OpenCase{"pythonScript", "tool.py", "print('hi')\n", false, true},
        OpenCase{"debianPackage", "helper.deb", "!<arch>\ndebian-binary   ", false, true}),
    [](const ::testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.name); });

TEST(FileOpeningGuardTest, AMissingFileOpensNothingAndIsNotReported)
{
    QStringList opened;
    setFileOpenerForTesting([&opened](const QString &file) { opened.append(file); });
    // An empty answer also follows a successful opening, so the empty `opened` list is what proves
    // that nothing was launched.
    EXPECT_TRUE(openFileIfSafe(testing::testHomeDirectory() + QStringLiteral("/gone.jpg")).isEmpty());
    setFileOpenerForTesting({});
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
} // namespace vellomar::ui
