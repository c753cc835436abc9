#include "platform/AppPaths.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vellomar::platform;

TEST(TestSuiteName, AcceptsOnlySafeFileNames)
{
    const struct {
        const char *name;
        bool valid;
    } cases[] = {
        {"suite-1", true}, {"A.b_c", true}, {"...", true},  {".", false},      {"..", false},
        {"a/b", false},    {"../x", false}, {"", false},    {"space d", false}, {"é", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidTestSuiteName(QString::fromUtf8(c.name)), c.valid);
    }
}

TEST(SupportDirectory, MovesIntoTestSuiteFolderOnlyForValidSuite)
{
    const QString base = applicationSupportDirectory() + QStringLiteral("/Vellomar");
    EXPECT_TRUE(base.startsWith(vellomar::testing::testHomeDirectory()));
    EXPECT_EQ(supportDirectory(), base);

    qputenv("VELLOMAR_TEST_SUITE", "ui-run");
    EXPECT_EQ(supportDirectory(), base + QStringLiteral("/Test/ui-run"));
    qputenv("VELLOMAR_TEST_SUITE", "../../escape");
    EXPECT_EQ(supportDirectory(), base);
    qunsetenv("VELLOMAR_TEST_SUITE");
}

TEST(Preferences, SuiteSelectsItsOwnFile)
{
    openAppUserDefaults()->setValue(QStringLiteral("autoCleanExact"), true);
    qputenv("VELLOMAR_TEST_SUITE", "other");
    {
        auto suite = openAppUserDefaults();
        EXPECT_FALSE(suite->contains(QStringLiteral("autoCleanExact")));
        EXPECT_TRUE(suite->fileName().endsWith(QStringLiteral("/Vellomar/other.conf")));
        EXPECT_TRUE(openStandardUserDefaults()->value(QStringLiteral("autoCleanExact")).toBool());
    }
    qunsetenv("VELLOMAR_TEST_SUITE");
}

TEST(Preferences, JsonBlobKeepsPathKeysAndLargeIntegers)
{
    auto settings = openAppUserDefaults();
    const nlohmann::json value = {{"/home/u/Pictures", 1}, {"big", 18446744073709551615ULL}};
    writeJsonPreference(*settings, QStringLiteral("folderAccessBookmarkDataByPath"), value);
    settings->sync();
    const auto read = readJsonPreference(*openAppUserDefaults(), QStringLiteral("folderAccessBookmarkDataByPath"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, value);

    // A value that cannot be encoded leaves the stored one in place.
    EXPECT_FALSE(writeJsonPreference(*settings, QStringLiteral("folderAccessBookmarkDataByPath"),
                                     nlohmann::json{{"\xff", 1}}));
    EXPECT_EQ(readJsonPreference(*settings, QStringLiteral("folderAccessBookmarkDataByPath")), value);
}

TEST(PrivateTempDirectory, IsOwnerOnlyAndNotTheSharedTmp)
{
    const QString path = privateTempDirectory();
    EXPECT_TRUE(path.startsWith(cacheDirectory()));
    const QFileInfo info(path);
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
}

TEST(UserHomeDirectory, FollowsAbsoluteHomeOnly)
{
    EXPECT_EQ(userHomeDirectory(), vellomar::testing::testHomeDirectory());
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", "relative/home");
    EXPECT_NE(userHomeDirectory(), QStringLiteral("relative/home"));
    qputenv("HOME", saved);
}
