/*
 * Runs openStoredFile on files written to a temporary folder, with an opener that only notes the
 * paths it is given. An empty return value means no refusal, and a refused file must never reach
 * the opener. The table covers both grounds for refusal, the file's permissions and its name or
 * contents.
 */
#include "quarantine/StoredFileOpening.h"

#include "support/ScreenTestSupport.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace vellomar::quarantine {
namespace {

struct OpenCase {
    const char *name;
    const char *fileName;
    QByteArray contents;
    bool executable;
    bool refused;
};

class OpenTable : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenTable, RefusesProgramsAndLaunchersOnly)
{
    const OpenCase &c = GetParam();
    QTemporaryDir folder(testing::testHomeDirectory() + QStringLiteral("/open-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QString::fromUtf8(c.fileName));
    testing::writeBytes(path, c.contents);
    // Adds the owner's execute bit to the permissions the file already has, so it stays readable.
    if (c.executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);

    QStringList opened;
    // The opener holds a reference to the local list, so it has to be replaced before the test
    // returns.
    setFileOpenerForTesting([&opened](const QString &file) { opened.append(file); });
    const QString refusal = openStoredFile(path);
    setFileOpenerForTesting({});

    EXPECT_EQ(!refusal.isEmpty(), c.refused);
    EXPECT_EQ(opened, c.refused ? QStringList() : QStringList{path});
}

// The ELF bytes are split into two literals because a hex escape takes in every hex digit after
// it, and the E would otherwise join 7F. The JPEG bytes appear twice, so only the execute bit
// explains the different result.
INSTANTIATE_TEST_SUITE_P(
    Files, OpenTable,
    ::testing::Values(OpenCase{"photo", "beach.jpg", QByteArray("\xFF\xD8\xFF\xE0", 4), false, false},
                      OpenCase{"text", "notes.txt", "hello", false, false},
                      OpenCase{"executableBit", "photo.jpg", QByteArray("\xFF\xD8\xFF\xE0", 4), true, true},
                      OpenCase{"desktopLauncher", "Tool.desktop", "[Desktop Entry]\nExec=rm -rf ~\n", false, true},
                      OpenCase{"elfWithoutBit", "update.bin", QByteArray("\x7F" "ELF\x02\x01\x01", 7), false, true},
                      OpenCase{"shellScriptByContent", "install-helper", "#!/bin/sh\necho hi\n", false, true}),
    [](const ::testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.name); });

TEST(StoredFileOpeningTest, AMissingFileOpensNothingAndIsNotReported)
{
    QStringList opened;
    setFileOpenerForTesting([&opened](const QString &file) { opened.append(file); });
    EXPECT_TRUE(openStoredFile(testing::testHomeDirectory() + QStringLiteral("/gone.jpg")).isEmpty());
    setFileOpenerForTesting({});
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
} // namespace vellomar::quarantine
