/*
 * Checks where the application keeps its settings, data, cache and temporary files, and how
 * environment variables steer that. The tests change HOME, the XDG variables and
 * VELLOMAR_TEST_SUITE, then ask the path functions again, which must follow the change within the
 * same process. Because the environment is shared by the whole process, a test that changes it has
 * to put it back before the next one runs.
 */
#include "platform/AppPaths.h"
#include "platform/HomeLayout.h"
#include "platform/Preferences.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

using namespace vellomar::platform;

// A suite name becomes a folder name and a settings file name, so separators and the special names
// "." and ".." are refused, while "..." is an ordinary name. The application's own name is refused
// in either spelling tried, but "Vellomar2" passes: the whole name counts, not its beginning.
TEST(TestSuiteName, AcceptsOnlySafeFileNames)
{
    const struct {
        const char *name;
        bool valid;
    } cases[] = {
        {"suite-1", true}, {"A.b_c", true}, {"...", true},  {".", false},      {"..", false},
        {"a/b", false},    {"../x", false}, {"", false},    {"space d", false}, {"é", false},
        {"Vellomar", false}, {"VELLOMAR", false}, {"Vellomar2", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidTestSuiteName(QString::fromUtf8(c.name)), c.valid);
    }
}

TEST(SupportDirectory, MovesIntoTestSuiteFolderOnlyForValidSuite)
{
    const QString base = applicationSupportDirectory() + QStringLiteral("/Vellomar");
    // Guards the run itself: the paths must lie in the test home, not in the home of whoever runs
    // the tests.
    EXPECT_TRUE(base.startsWith(vellomar::testing::testHomeDirectory()));
    EXPECT_EQ(supportDirectory(), base);

    qputenv("VELLOMAR_TEST_SUITE", "ui-run");
    EXPECT_EQ(supportDirectory(), base + QStringLiteral("/Test/ui-run"));
    // An invalid suite name is ignored as a whole, leaving the normal folder, rather than being
    // cleaned up into some other name.
    qputenv("VELLOMAR_TEST_SUITE", "../../escape");
    EXPECT_EQ(supportDirectory(), base);
    qunsetenv("VELLOMAR_TEST_SUITE");
}

TEST(Preferences, SuiteSelectsItsOwnFile)
{
    // Written with no suite set, so it lands in the standard settings. The suite must not see it,
    // while openStandardUserDefaults still does even with the suite active.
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
    EXPECT_EQ(HomeLayout::userHome(), vellomar::testing::testHomeDirectory());
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", "relative/home");
    // A relative HOME would make every path depend on the working directory, so it must not be
    // returned as it stands.
    EXPECT_NE(HomeLayout::userHome(), QStringLiteral("relative/home"));
    qputenv("HOME", saved);
}

// A link in place of our "tmp" folder: its target keeps its mode and is not used.
TEST(PrivateTempDirectory, NeverChangesAFolderReachedThroughALink)
{
    const QString own = cacheDirectory() + QStringLiteral("/Vellomar/tmp");
    // The name has to be free, and its parent has to exist, before the link can be made there.
    QDir(own).removeRecursively();
    QDir().mkpath(cacheDirectory() + QStringLiteral("/Vellomar"));
    QTemporaryDir user;
    // Mode 0755. Read permission for others is the bit watched below: tightening the folder to
    // owner-only through the link would clear it.
    ASSERT_TRUE(QFile::setPermissions(user.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                       | QFile::ExeOther));
    ASSERT_TRUE(QFile::link(user.path(), own));
    const QString temp = privateTempDirectory();
    // With the link in the way, another usable folder must be given instead of an empty path.
    EXPECT_NE(temp, own);
    EXPECT_FALSE(temp.isEmpty());
    EXPECT_TRUE(QFileInfo(temp).isDir());
    EXPECT_TRUE(QFileInfo(user.path()).permissions() & QFile::ReadOther);
    // The same folder on every call of the run.
    EXPECT_EQ(privateTempDirectory(), temp);
    // Removes the link itself, not the folder it points to. With the name free again, the next
    // call returns to the usual place, so the substitute is not kept for good.
    QFile::remove(own);
    EXPECT_EQ(privateTempDirectory(), own);
}

// With HOME unset or relative, every folder still derives from the real home.
TEST(UserHomeDirectory, DefaultFoldersFollowTheRealHomeWhenHomeIsUnsetOrRelative)
{
    const QByteArray savedHome = qgetenv("HOME");
    const char *variables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
    QList<QByteArray> saved;
    for (const char *variable : variables) {
        saved.append(qgetenv(variable));
        // With these set, the folders would not be derived from the home directory, and the checks
        // below would say nothing about it.
        qunsetenv(variable);
    }
    // Two rounds: the empty optional unsets HOME, the other sets it to a relative path.
    for (const std::optional<QByteArray> &home : {std::optional<QByteArray>(), std::optional<QByteArray>("relative")}) {
        if (home)
            qputenv("HOME", *home);
        else
            qunsetenv("HOME");
        const QString real = HomeLayout::userHome();
        EXPECT_TRUE(QDir::isAbsolutePath(real));
        EXPECT_NE(real, QStringLiteral("/"));
        EXPECT_EQ(configDirectory(), real + QStringLiteral("/.config"));
        EXPECT_EQ(applicationSupportDirectory(), real + QStringLiteral("/.local/share"));
        EXPECT_EQ(cacheDirectory(), real + QStringLiteral("/.cache"));
        EXPECT_EQ(supportDirectory(), real + QStringLiteral("/.local/share/Vellomar"));
    }
    // A relative XDG variable is ignored, as the XDG rules say.
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", "relative/config");
    // HOME is back to its saved value by now, so the default under it is what a relative
    // XDG_CONFIG_HOME must fall back to.
    EXPECT_EQ(configDirectory(), QString::fromLocal8Bit(savedHome) + QStringLiteral("/.config"));
    for (int i = 0; i < 3; ++i)
        qputenv(variables[i], saved.at(i));
}
