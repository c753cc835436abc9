/*
 * Checks which home, standard, cache and Trash folders HomeLayout reports, for a normal run and
 * for one started with "--uitesting". The inputs are a user-dirs.dirs file written into
 * XDG_CONFIG_HOME and an override of the launch arguments. Both are shared by the whole process,
 * so scope guards undo them before another test can see them.
 */
#include "platform/HomeLayout.h"

#include "platform/AppPaths.h"
#include "platform/LaunchArguments.h"
#include "platform/Trash.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <optional>

using vellomar::platform::HomeLayout;

namespace {

// Writes the user-dirs.dirs that xdg-user-dirs keeps; removed again when the guard goes.
auto writeUserDirs(const QByteArray &lines)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QDir().mkpath(config);
    const QString path = config + QStringLiteral("/user-dirs.dirs");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines);
    file.close();
    // The path is captured by value because the guard runs after this function has returned. The
    // caller must keep the guard in a named variable, or the file is removed again at once.
    return qScopeGuard([path] { QFile::remove(path); });
}

} // namespace

TEST(HomeLayout, AStandardFolderAtTheHomeOrAboveCountsAsAbsent)
{
    const QString home = vellomar::testing::testHomeDirectory();
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Fetched")));
    // This link has a path below the home but leads to the home itself, so comparing the path text
    // alone would not reject it.
    ASSERT_TRUE(QFile::link(home, home + QStringLiteral("/HomeLink")));
    const auto removeLink = qScopeGuard([&] { QFile::remove(home + QStringLiteral("/HomeLink")); });
    const struct {
        const char *line;
        std::optional<QString> expected;
    } cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"/\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME/HomeLink\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", home + QStringLiteral("/Fetched")},
        {"", home + QStringLiteral("/Downloads")},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.line);
        // Lives for one round, so each case starts without the previous file. The case with an
        // empty line gives the default Downloads folder.
        const auto guard = writeUserDirs(entry.line);
        EXPECT_EQ(HomeLayout::folder(HomeLayout::Folder::downloads), entry.expected);
        EXPECT_EQ(HomeLayout::standardFolders().contains(home), false);
    }
}

TEST(HomeLayout, EveryHomeLookUpGivesTheSameAnswer)
{
    const QString home = vellomar::testing::testHomeDirectory();
    EXPECT_EQ(HomeLayout::userHome(), QDir::cleanPath(home));
    EXPECT_EQ(HomeLayout::home(), HomeLayout::userHome());
    EXPECT_EQ(HomeLayout::automatedRunHome(), std::nullopt);
    EXPECT_EQ(HomeLayout::cacheFolder(), qEnvironmentVariable("XDG_CACHE_HOME"));
    EXPECT_EQ(HomeLayout::trashFolder(), vellomar::platform::Trash::userTrash().root());

    // An automated run works in its fixture home, whose own folders are the standard ones,
    // whatever the user's folders are set to.
    const auto guard = writeUserDirs("XDG_DOWNLOAD_DIR=\"$HOME/\"\n");
    vellomar::platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar"), QStringLiteral("--uitesting")});
    // Without this the override would stay in force for later tests in the same process.
    const auto restore = qScopeGuard([] { vellomar::platform::clearLaunchArgumentsOverride(); });
    const QString fixture = HomeLayout::home();
    EXPECT_TRUE(fixture.contains(QStringLiteral("/UITestHomes/")));
    // The user's real home stays available unchanged; only home() moves to the fixture.
    EXPECT_EQ(HomeLayout::userHome(), QDir::cleanPath(home));
    EXPECT_EQ(HomeLayout::folder(HomeLayout::Folder::downloads), fixture + QStringLiteral("/Downloads"));
    EXPECT_TRUE(QFileInfo(fixture + QStringLiteral("/Documents")).isDir());
    // Its cache and its Trash are the fixture home's own, never the user's.
    EXPECT_EQ(HomeLayout::automatedRunHome(), fixture);
    EXPECT_EQ(HomeLayout::cacheFolder(), fixture + QStringLiteral("/.cache"));
    EXPECT_EQ(HomeLayout::trashFolder(), fixture + QStringLiteral("/.local/share/Trash"));
}
