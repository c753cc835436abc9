/*
 * Checks how scan folders are chosen, remembered and shown, with a fake presenter answering in
 * place of a real panel. The tests follow a folder from the presenter's answer through the
 * choosers into the recent list, which then decides where the next scan panel starts. Preferences,
 * the registered presenter and the launch arguments are state shared beyond one test, so the
 * fixture resets them around each. The last tests cover shortened paths and the home folder used
 * under "--uitesting".
 */
#include "core/files/FolderAccess.h"
#include "core/files/FolderChoosers.h"
#include "core/files/FolderPanelPresenter.h"
#include "platform/AppPaths.h"
#include "platform/HomeLayout.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"

#include "QuarantineTestSupport.h"
#include "support/ClearedPreferences.h"

#include <QTemporaryDir>

using namespace vellomar;
using namespace vellomar::core;

namespace {

using quarantine_test::FakePresenter;

class FolderChoosersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Recent folders live in the preferences, so a list left by an earlier test would change
        // the order and counts expected here.
        vellomar::testing::clearAppPreferences();
        setFolderPanelPresenter(&m_presenter);
        platform::setLaunchArgumentsForTesting({"vellomar"});
        // ScanChooserStartFolder first expects the plain home folder, which holds only while
        // Pictures is absent.
        QDir(QDir::homePath() + "/Pictures").removeRecursively();
    }
    void TearDown() override
    {
        // The registered pointer refers to a member of this fixture, so it must be dropped before
        // the fixture is destroyed.
        setFolderPanelPresenter(nullptr);
        platform::clearLaunchArgumentsOverride();
    }
    QString folder(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    QTemporaryDir m_dir;
    FakePresenter m_presenter;
};

TEST_F(FolderChoosersTest, RecentFoldersKeepTheNewestFiveWithoutDuplicates)
{
    const QString a = folder("A"), b = folder("B"), c = folder("C");
    EXPECT_TRUE(recordRecentScanFolders({a}).ok());
    EXPECT_TRUE(recordRecentScanFolders({b, c}).ok());
    // Within one call the last folder counts as newest: recording A, then B and C together, gives
    // C, B, A.
    EXPECT_EQ(recentScanFolderPaths(), (QStringList{c, b, a}));
    EXPECT_EQ(lastScanPanelDirectory(), c);

    // Recording a known folder again moves it to the front instead of adding a second entry.
    EXPECT_TRUE(recordRecentScanFolders({a}).ok());
    EXPECT_EQ(recentScanFolderPaths(), (QStringList{a, c, b}));

    // The list would now be F, E, D, A, C, B; the limit of five drops B, the oldest.
    EXPECT_TRUE(recordRecentScanFolders({folder("D"), folder("E"), folder("F")}).ok());
    EXPECT_EQ(recentScanFolderPaths().size(), 5);
    EXPECT_FALSE(recentScanFolderPaths().contains(b));

    EXPECT_TRUE(recordRecentScanFolders({}).ok());
    EXPECT_EQ(recentScanFolderPaths().size(), 5);
    const auto unexpected = [](const platform::Error &error) { ADD_FAILURE() << error.message.toStdString(); };
    removeRecentScanFolderSoon(a, nullptr, unexpected);
    EXPECT_FALSE(recentScanFolderPaths().contains(a));
    clearRecentScanFoldersSoon(nullptr, unexpected);
    EXPECT_TRUE(recentScanFolderPaths().isEmpty());
    // Pending writes must finish before the stored key is inspected directly. Clearing removes the
    // key itself rather than storing an empty list.
    platform::finishPreferenceWrites();
    EXPECT_FALSE(appUserDefaults()->contains(QStringLiteral("scanFolderRecentPaths")));

    // A longer list stored by hand or another version still shows only the newest five.
    const QStringList seven{"/1", "/2", "/3", "/4", "/5", "/6", "/7"};
    appUserDefaults()->setValue(QStringLiteral("scanFolderRecentPaths"), seven);
    EXPECT_EQ(recentScanFolderPaths(), seven.mid(0, 5));
}

TEST_F(FolderChoosersTest, ScanChooserStartFolder)
{
    EXPECT_EQ(defaultScanFolder(), QDir::homePath());
    QDir().mkpath(QDir::homePath() + "/Pictures");
    EXPECT_EQ(defaultScanFolder(), QDir::homePath() + "/Pictures");

    const QString trips = folder("Trips/2020");
    EXPECT_TRUE(recordRecentScanFolders({trips}).ok());
    EXPECT_EQ(defaultScanFolder(), trips);
    // Only the 2020 folder goes; its parent Trips still exists and becomes the start folder.
    QDir(trips).removeRecursively();
    EXPECT_EQ(defaultScanFolder(), m_dir.filePath("Trips"));
}

TEST_F(FolderChoosersTest, ChoosersRememberAndRecordOnlyWhenConfirmed)
{
    const QString a = folder("A"), b = folder("B");
    // An empty answer stands for a cancelled panel.
    m_presenter.answer = {};
    EXPECT_TRUE(chooseFolders("Scan", "Choose folders with photos, videos, or audio", true).isEmpty());
    EXPECT_TRUE(recentScanFolderPaths().isEmpty());

    m_presenter.answer = {a, b};
    EXPECT_EQ(chooseFolders("Scan", "Choose folders with photos, videos, or audio", true), (QStringList{a, b}));
    EXPECT_TRUE(m_presenter.requests.back().allowsMultipleSelection);
    EXPECT_FALSE(m_presenter.requests.back().canCreateDirectories);
    EXPECT_EQ(m_presenter.requests.back().prompt, "Scan");
    EXPECT_EQ(recentScanFolderPaths(), (QStringList{b, a}));
    EXPECT_TRUE(FolderAccess::beginAccess({a}));

    const QString c = folder("C");
    m_presenter.answer = {c};
    EXPECT_EQ(chooseFolder("Use Folder", "Choose or create a folder to hold quarantined files"), c);
    EXPECT_TRUE(m_presenter.requests.back().canCreateDirectories);
    // A folder picked with chooseFolder stays out of the recent scan folders, yet FolderAccess can
    // still resolve it.
    EXPECT_FALSE(recentScanFolderPaths().contains(c));
    EXPECT_TRUE(FolderAccess::resolvedURL(c).has_value());

    // Automated runs drive the choosers through the interface like a user: the panel
    // presenter is asked (and a run's own presenter answers) for "Scan", "Move Here" and
    // "Use Folder" alike.
    platform::setLaunchArgumentsForTesting({"vellomar", "--uitesting"});
    // Requests pile up over the test, so the two new ones are counted from here.
    const auto shown = m_presenter.requests.size();
    m_presenter.answer = {a};
    EXPECT_EQ(chooseFolders("Scan", "m", true), QStringList{a});
    EXPECT_EQ(chooseFolder("Move Here", "Choose or create a folder to keep these quarantined files in"), a);
    EXPECT_EQ(m_presenter.requests.size(), shown + 2);
}

TEST_F(FolderChoosersTest, AbbreviateHomePath)
{
    const QString home = QDir::homePath();
    // A path below home gets "~"; others keep at most their last two parts. Home itself falls
    // under the second rule, so /home/user becomes home/user, not "~".
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {home + "/Documents/Trips", "~/Documents/Trips"},
        {"/Volumes/Photos/2020", "Photos/2020"},
        {"/Volumes", "Volumes"},
        {home, QFileInfo(home).dir().dirName() + "/" + QFileInfo(home).fileName()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(abbreviateHomePath(c.path), c.expected);
    }
}

TEST_F(FolderChoosersTest, RealHomeIsTheFixtureHomeUnderUITesting)
{
    EXPECT_EQ(realHomeDirectoryPath(), platform::HomeLayout::userHome());
    platform::setLaunchArgumentsForTesting({"vellomar", "--uitesting"});
    const QString fixture = realHomeDirectoryPath();
    EXPECT_TRUE(fixture.startsWith(platform::applicationSupportDirectory() + "/Vellomar/UITestHomes/"));
    // The fixture home must already hold these folders once its path has been returned.
    for (const char *sub : {"Downloads", "Library/Caches", "Library/Logs", ".Trash", "Pictures/Screenshots"})
        EXPECT_TRUE(QFileInfo(fixture + "/" + sub).isDir()) << sub;
}

} // namespace
