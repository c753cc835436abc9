/*
 * Checks how launch arguments and environment variables steer an automated run, from the readers
 * that turn them into optional values to the suite that keeps the run's data apart from the
 * user's. The tests put arguments in place with launchWith(), set the VELLOMAR variables and then
 * call the code, which sees each change at its next call. AutomationRun depends on that order: it
 * has to be created after the arguments and the suite variable are set, and it undoes its own
 * changes when it is destroyed. The arguments and variables belong to the whole process, so the
 * fixture clears them after each test.
 */
#include "automation/AutomationRun.h"
#include "automation/LaunchArgumentReaders.h"
#include "platform/AppPaths.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vellomar::automation {
namespace {

class LaunchArgumentsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        platform::clearLaunchArgumentsOverride();
        qunsetenv("VELLOMAR_TEST_SUITE");
        qunsetenv("VELLOMAR_SCREENSHOT_DIR");
        qunsetenv("VELLOMAR_UI_FIXTURE_ROOT");
    }
    static void launchWith(const QStringList &arguments)
    {
        platform::setLaunchArgumentsForTesting(QStringList{QStringLiteral("vellomar")} + arguments);
    }
};

TEST_F(LaunchArgumentsTest, FlagsMatchWholeArgumentsOnly)
{
    // Each argument comes close in a different way: a value added to the flag, other letter case,
    // and a longer flag that begins with the same text. A prefix or case-blind comparison would
    // accept one of them.
    launchWith({QStringLiteral("--uitesting=1"), QStringLiteral("--UITESTING"), QStringLiteral("--uitesting-goto=exact")});
    EXPECT_FALSE(platform::hasLaunchArgument(QStringLiteral("--uitesting")));
    launchWith({QStringLiteral("--uitesting")});
    EXPECT_TRUE(platform::hasLaunchArgument(QStringLiteral("--uitesting")));
}

TEST_F(LaunchArgumentsTest, ValueReadersSkipEmptyValuesAndSplitAtTheRightEquals)
{
    struct Case {
        const char *name;
        QStringList arguments;
        std::optional<QString> captureName;
        std::optional<QString> screenshotDirectory;
        std::optional<QString> gotoSection;
    };
    // An empty value counts as absent, so the reader goes on to the next argument of that name and
    // gives nullopt if there is none. With "a=b" as the capture name the result is "b", while the
    // folder "/tmp/shots=final" comes back whole, since a path may contain an equals sign.
    const Case cases[] = {
        {"none", {}, std::nullopt, std::nullopt, std::nullopt},
        {"plain values",
         {QStringLiteral("--uitesting-capture-name=settings"), QStringLiteral("--uitesting-screenshot-dir=/tmp/shots"),
          QStringLiteral("--uitesting-goto=compress")},
         QStringLiteral("settings"), QStringLiteral("/tmp/shots"), QStringLiteral("compress")},
        {"empty value falls through to the next",
         {QStringLiteral("--uitesting-capture-name="), QStringLiteral("--uitesting-capture-name=second"),
          QStringLiteral("--uitesting-goto=")},
         QStringLiteral("second"), std::nullopt, std::nullopt},
        {"folder keeps its equals sign; names take the text after the last one",
         {QStringLiteral("--uitesting-screenshot-dir=/tmp/shots=final"),
          QStringLiteral("--uitesting-capture-name=a=b")},
         QStringLiteral("b"), QStringLiteral("/tmp/shots=final"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        launchWith(c.arguments);
        EXPECT_EQ(uiTestCaptureName(), c.captureName);
        // A nullopt here also needs VELLOMAR_SCREENSHOT_DIR to be unset or empty, because the
        // reader falls back to it.
        EXPECT_EQ(uiTestScreenshotDirectory(), c.screenshotDirectory);
        EXPECT_EQ(uiTestGotoSection(), c.gotoSection);
    }
}

TEST_F(LaunchArgumentsTest, ScreenshotDirectoryFallsBackToTheEnvironment)
{
    launchWith({});
    qputenv("VELLOMAR_SCREENSHOT_DIR", "");
    EXPECT_EQ(uiTestScreenshotDirectory(), std::nullopt);
    qputenv("VELLOMAR_SCREENSHOT_DIR", "/tmp/from-env");
    EXPECT_EQ(uiTestScreenshotDirectory(), QStringLiteral("/tmp/from-env"));
    // The variable still holds "/tmp/from-env" here, so this shows that the argument wins over it.
    launchWith({QStringLiteral("--uitesting-screenshot-dir=/tmp/from-argument")});
    EXPECT_EQ(uiTestScreenshotDirectory(), QStringLiteral("/tmp/from-argument"));
}

TEST_F(LaunchArgumentsTest, FixtureRootIsNoneWhenEmpty)
{
    // The variable is still unset at this point; unset and empty have to give the same answer.
    EXPECT_EQ(uiTestFixtureRoot(), std::nullopt);
    qputenv("VELLOMAR_UI_FIXTURE_ROOT", "");
    EXPECT_EQ(uiTestFixtureRoot(), std::nullopt);
    qputenv("VELLOMAR_UI_FIXTURE_ROOT", "/fixtures");
    EXPECT_EQ(uiTestFixtureRoot(), QStringLiteral("/fixtures"));
}

TEST_F(LaunchArgumentsTest, SeedCountTakesTheFirstPositiveDecimal)
{
    struct Case {
        QStringList values;
        std::optional<int64_t> expected;
    };
    // Zero, negative numbers, words, a leading space and a number too large for 64 bits are all
    // passed over, while a plus sign is accepted. The search does not stop at a bad value: "0"
    // followed by "5" gives 5. The largest int64_t is still in range.
    const Case cases[] = {
        {{QStringLiteral("0")}, std::nullopt},
        {{QStringLiteral("-3")}, std::nullopt},
        {{QStringLiteral("abc")}, std::nullopt},
        {{QStringLiteral(" 7")}, std::nullopt},
        {{QStringLiteral("99999999999999999999")}, std::nullopt},
        {{QStringLiteral("+12")}, 12},
        {{QStringLiteral("0"), QStringLiteral("5")}, 5},
        {{QStringLiteral("9223372036854775807")}, INT64_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values.join(QLatin1Char(',')).toStdString());
        QStringList arguments;
        // One argument for each value, in order, so the two-value case makes the reader walk past
        // the first.
        for (const QString &value : c.values)
            arguments.append(QStringLiteral("--uitesting-seed-quarantine-count=") + value);
        launchWith(arguments);
        EXPECT_EQ(uiTestSeedQuarantineCount(), c.expected);
    }
}

// An automated run must not read or write the user's own preferences or support folder.
TEST_F(LaunchArgumentsTest, AutomatedRunWithoutAValidSuiteGetsATemporaryOneAndRemovesIt)
{
    // An unset variable and an empty one are separate cases because the run has to restore that
    // difference at its end. The names ".." and "a/b" would lead out of the suite's own place if
    // they were used in a path.
    const struct {
        const char *name;
        std::optional<QByteArray> suiteVariable;
    } cases[] = {{"unset", std::nullopt}, {"empty", QByteArray()}, {"unsafe", QByteArray("..")}, {"slash", QByteArray("a/b")},
                 // The standard store's own file name: the run would rewrite the user's preferences.
                 {"standard", QByteArray("Vellomar")}, {"standardOtherCase", QByteArray("vellomar")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.suiteVariable)
            qputenv("VELLOMAR_TEST_SUITE", *c.suiteVariable);
        else
            qunsetenv("VELLOMAR_TEST_SUITE");
        // Both of the user's paths are read before the run exists, because supportDirectory()
        // answers for the temporary suite once it does.
        const QString userPreferences = platform::openStandardUserDefaults()->fileName();
        const QString userSupport = platform::supportDirectory();
        launchWith({QStringLiteral("--uitesting")});
        QString suiteSupport;
        QString suitePreferences;
        {
            // The suite lasts as long as this object. The preferences opened below are declared
            // after it and so are destroyed first, which leaves no late write to bring the file
            // back after the cleanup.
            AutomationRun run;
            ASSERT_TRUE(run.temporarySuite().has_value());
            EXPECT_EQ(platform::testSuiteName(), run.temporarySuite());
            suiteSupport = platform::supportDirectory();
            suitePreferences = platform::openAppUserDefaults()->fileName();
            EXPECT_NE(suiteSupport, userSupport);
            EXPECT_NE(suitePreferences, userPreferences);
            auto defaults = platform::openAppUserDefaults();
            defaults->setValue(QStringLiteral("acceptedLegalVersion"), 4);
            // Forces the file onto the disk. Without it, the check that the file is gone could
            // pass although nothing had been removed; the folder made next serves the same
            // purpose.
            defaults->sync();
            QDir().mkpath(suiteSupport + QStringLiteral("/Quarantine"));
        }
        EXPECT_FALSE(QFile::exists(suitePreferences));
        EXPECT_FALSE(QFileInfo::exists(suiteSupport));
        // Holds only if the standard store has no file when the test starts; one appearing here
        // means that the run wrote to the user's preferences.
        EXPECT_FALSE(QFile::exists(userPreferences));
        // The run set the variable for its own use and has to put it back: absent if it was
        // absent, present if it was present, even when empty.
        EXPECT_EQ(qEnvironmentVariableIsSet("VELLOMAR_TEST_SUITE"), c.suiteVariable.has_value());
    }
}

TEST_F(LaunchArgumentsTest, AutomatedRunKeepsTheCallersValidSuiteAndOrdinaryRunsChangeNothing)
{
    qputenv("VELLOMAR_TEST_SUITE", "MySuite");
    launchWith({QStringLiteral("--uitesting")});
    {
        AutomationRun run;
        // No temporary suite means the caller's suite is used as it is.
        EXPECT_FALSE(run.temporarySuite().has_value());
        EXPECT_EQ(platform::testSuiteName(), QStringLiteral("MySuite"));
    }
    // Cleared so that the last check can tell whether the ordinary run set the variable itself.
    qunsetenv("VELLOMAR_TEST_SUITE");
    launchWith({});
    AutomationRun ordinary;
    EXPECT_FALSE(ordinary.temporarySuite().has_value());
    EXPECT_FALSE(qEnvironmentVariableIsSet("VELLOMAR_TEST_SUITE"));
}

// The Quarantine screen's layout reset of an automated run stays inside the run's suite.
TEST_F(LaunchArgumentsTest, QuarantineViewResetLeavesTheUsersLayoutAlone)
{
    const QStringList keys = {QStringLiteral("quarantineDisplayMode"), QStringLiteral("quarantineSortKey"),
                              QStringLiteral("quarantineSortAscending")};
    {
        // Both stores get the same keys but different values, "user" here and "suite" below, so
        // the checks can tell which store a reset touched.
        auto user = platform::openStandardUserDefaults();
        for (const QString &key : keys)
            user->setValue(key, QStringLiteral("user"));
        user->sync();
    }
    qputenv("VELLOMAR_TEST_SUITE", "LayoutSuite");
    launchWith({QStringLiteral("--uitesting")});
    {
        // With the flag and a valid suite in place, this opens the suite's store and not the
        // user's.
        auto suite = openQuarantineViewDefaults();
        for (const QString &key : keys)
            suite->setValue(key, QStringLiteral("suite"));
        suite->sync();
    }
    resetQuarantineViewDefaultsForUITests();
    auto suite = openQuarantineViewDefaults();
    auto user = platform::openStandardUserDefaults();
    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(suite->contains(key));
        EXPECT_EQ(user->value(key).toString(), QStringLiteral("user"));
    }

    // The suite variable is still set, but without the flag the layout store is the user's own
    // again. The reset must then do nothing, or it would delete the user's layout.
    launchWith({});
    resetQuarantineViewDefaultsForUITests();
    EXPECT_EQ(openQuarantineViewDefaults()->value(keys.first()).toString(), QStringLiteral("user"));
}

} // namespace
} // namespace vellomar::automation
