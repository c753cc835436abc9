// What an automated run may touch: its fixture home (made in a fixed order), its own seed
// folders, and nothing the user owns, even when it is pointed at a real folder.
#include "automation/AutomationRun.h"
#include "automation/FixturePlaces.h"
#include "core/QuarantineRecord.h"
#include "core/files/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "platform/AppPaths.h"
#include "platform/AutomationPolicy.h"
#include "platform/HomeLayout.h"
#include "platform/LaunchArguments.h"
#include "support/FaultPlan.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vellomar::automation {
namespace {

// TearDown() undoes the process-wide state the tests change: the argument override, the automation
// policy and the suite variable. It also runs when a failed ASSERT has ended a test early, so
// nothing leaks into the next one.
class AutomatedRunSafetyTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        platform::clearLaunchArgumentsOverride();
        platform::installAutomationPolicy(std::nullopt);
        qunsetenv("VELLOMAR_TEST_SUITE");
    }
    // The program name goes first, as in a real argument list, so callers pass only the flags.
    static void launchWith(const QStringList &arguments)
    {
        platform::setLaunchArgumentsForTesting(QStringList{QStringLiteral("vellomar")} + arguments);
    }
};

TEST_F(AutomatedRunSafetyTest, TheFixtureHomeGetsItsEightFoldersInOrder)
{
    // Compared as a whole list below, so a swapped, repeated or extra folder fails as surely as a
    // missing one.
    const QStringList folders{"Downloads",    "Documents",    "Desktop", "Pictures",
                              "Library/Caches", "Library/Logs", ".Trash",  "Pictures/Screenshots"};
    // The empty suite name is the fallback case: it has to end in "/default" instead of in a name
    // of its own.
    for (const char *suite : {"FixtureHomeOrder", ""}) {
        SCOPED_TRACE(suite);
        qputenv("VELLOMAR_TEST_SUITE", suite);
        const QString home = platform::HomeLayout::fixtureHomePath();
        EXPECT_TRUE(home.endsWith(*suite ? QStringLiteral("/UITestHomes/FixtureHomeOrder")
                                         : QStringLiteral("/UITestHomes/default")))
            << home.toStdString();
        QStringList made;
        {
            // The plan logs file operations while it lives. The inner scope ends it before the
            // folder checks and the removal, so only the work of fixtureHome() is in the log.
            platform::FaultPlan plan;
            EXPECT_EQ(platform::HomeLayout::fixtureHome(), home);
            for (const auto &[operation, path] : plan.log()) {
                // The added slash leaves out the home itself and folders beside it. The cut at
                // size + 1 drops that slash too, so home + "/Library/Caches" is recorded as
                // "Library/Caches".
                if (operation == platform::FileOperation::MakeDirectory && path.startsWith(home + QLatin1Char('/')))
                    made.append(path.mid(home.size() + 1));
            }
        }
        EXPECT_EQ(made, folders);
        for (const QString &folder : folders)
            EXPECT_TRUE(QFileInfo(home + QLatin1Char('/') + folder).isDir()) << folder.toStdString();
        // Leaves no home behind, so a later run of the test starts without these folders.
        QDir(home).removeRecursively();
    }
}

TEST_F(AutomatedRunSafetyTest, AutomaticCleanMovesOnlyFixturesInAnAutomatedRun)
{
    testing::TestTree realFolder; // stands for VELLOMAR_UI_FIXTURE_ROOT at a user's folder
    qputenv("VELLOMAR_TEST_SUITE", "AutoCleanLimits");
    const QString home = platform::HomeLayout::fixtureHomePath();
    const QString temp = platform::privateTempDirectory();
    // The first two cases share one path and differ only in the run flag. The "-other" path starts
    // with the same characters as the home, so a prefix test without a separator would let it
    // through. The ".." path does lie under the home as text and leaves it only once it is
    // resolved. The last file has the "vellomar-ui-" prefix but sits in no seed folder.
    const struct {
        const char *trace;
        QString path;
        bool automatedRun;
        bool mayMove;
    } cases[] = {
        {"the user's folder, normal run", realFolder.path("copy.jpg"), false, true},
        {"the user's folder, automated run", realFolder.path("copy.jpg"), true, false},
        {"the fixture home", home + QStringLiteral("/Pictures/copy.jpg"), true, true},
        {"a seed folder", temp + QStringLiteral("/vellomar-ui-seed-ABC/original/copy.mp3"), true, true},
        {"a sibling named like the home", home + QStringLiteral("-other/copy.jpg"), true, false},
        {"out of the home by ..", home + QStringLiteral("/../elsewhere/copy.jpg"), true, false},
        {"the temporary folder itself", temp + QStringLiteral("/vellomar-ui-file.jpg"), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        // The policy names the user's folder in every case, so the refusal in the second one shows
        // that naming a folder there does not open it to automatic moves.
        platform::installAutomationPolicy(platform::AutomationPolicy{c.automatedRun, realFolder.root()});
        EXPECT_EQ(automaticCleanMayMove(c.path), c.mayMove) << c.path.toStdString();
    }
}

// The run's temporary suite is removed at its end, its Quarantine with it, but only when
// that holds fixtures alone.
TEST_F(AutomatedRunSafetyTest, ATemporaryStoreHoldingAUserFileIsNeverDeleted)
{
    testing::TestTree user;
    // The unreadable manifest belongs to a fixture file, yet the store has to stay: without a
    // readable manifest nothing proves that it holds fixtures alone.
    const struct {
        const char *trace;
        bool fromTheUser;
        bool manifestReadable;
        bool kept;
    } cases[] = {
        {"fixtures only", false, true, false},
        {"a user's file", true, true, true},
        {"an unreadable manifest", false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trace);
        // Must come before the AutomationRun, which finds the flag but no suite name and so makes
        // a temporary suite.
        launchWith({QStringLiteral("--uitesting")});
        QString support;
        QString stored;
        {
            // The cleanup under test happens when the run is destroyed at the end of this scope.
            // The two paths are declared outside it because they are checked afterwards.
            AutomationRun run;
            ASSERT_TRUE(run.temporarySuite().has_value());
            support = platform::supportDirectory();
            const QString root = core::QuarantineStore::defaultRoot();
            core::QuarantineRecord record;
            // This path alone decides whose file it is; the stored copy has the same name, place
            // and contents in every case.
            record.originalPath = c.fromTheUser ? user.path(QStringLiteral("Pictures/beach.jpg"))
                                                : platform::HomeLayout::fixtureHome() + QStringLiteral("/Pictures/beach.jpg");
            record.fileName = QStringLiteral("beach.jpg");
            record.quarantinePath = root + QStringLiteral("/Files/beach.jpg");
            testing::writeFileContents(record.quarantinePath, "the only copy");
            const QString manifest = root + QLatin1Char('/') + QLatin1String(core::QuarantineManifest::kFileName);
            if (c.manifestReadable)
                ASSERT_TRUE(core::QuarantineManifest::write({record}, manifest).ok());
            else
                testing::writeFileContents(manifest, "{ not json");
            stored = record.quarantinePath;
        }
        EXPECT_EQ(QFileInfo::exists(stored), c.kept) << stored.toStdString();
        // The support folder shares the fate of the stored file: both go or both stay.
        EXPECT_EQ(QFileInfo::exists(support), c.kept);
        // Clears away what the kept cases leave on purpose.
        QDir(support).removeRecursively();
    }
}

} // namespace
} // namespace vellomar::automation
