/*
 * Gives the rules tests raw file access and a fixture that starts every test from the same state.
 * SetUp wipes the support folder, the preferences, the launch arguments and two environment
 * variables, then names four folders under a temporary root. TearDown undoes the argument override
 * and the variables so later tests don't inherit them. Only Downloads is created on disk; the
 * other three are just paths.
 */
#pragma once

#include "filerules/FileRulePaths.h"
#include "filerules/FileRulesStore.h"
#include "platform/AppPaths.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"
#include "support/ClearedPreferences.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vellomar::filerules::testing {

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeAll(const QString &path, const QByteArray &bytes)
{
    // The path needs a slash: left() with -1 returns the whole string, so a bare name would become
    // a folder.
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A clean support folder and preferences for every test, and a Downloads folder of its own.
class RulesStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(platform::supportDirectory()).removeRecursively();
        vellomar::testing::clearAppPreferences();
        platform::setLaunchArgumentsForTesting({QStringLiteral("vellomar")});
        for (const char *name : {"VELLOMAR_FILE_EXTRA_FOLDERS", "VELLOMAR_FILE_INCLUDE_SUBFOLDERS"})
            qunsetenv(name);
        // A failed assertion leaves SetUp here, before the paths are set.
        ASSERT_TRUE(m_root.isValid());
        paths = {m_root.filePath(QStringLiteral("Downloads")), m_root.filePath(QStringLiteral("Documents")),
                 m_root.filePath(QStringLiteral("Pictures")), m_root.filePath(QStringLiteral("Screenshots"))};
        QDir().mkpath(paths.downloads);
    }
    void TearDown() override
    {
        platform::clearLaunchArgumentsOverride();
        for (const char *name : {"VELLOMAR_FILE_EXTRA_FOLDERS", "VELLOMAR_FILE_INCLUDE_SUBFOLDERS"})
            qunsetenv(name);
    }

    [[nodiscard]] QString root() const { return m_root.path(); }

    QTemporaryDir m_root{vellomar::testing::testHomeDirectory() + QStringLiteral("/rules-XXXXXX")};
    FileRulePaths paths;
};

} // namespace vellomar::filerules::testing
