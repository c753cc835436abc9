/*
 * Exercises how folder grants are remembered, looked up, opened as sessions, refreshed and
 * requested through a panel, using real folders in a temporary directory. Grants enter the store
 * through remember or a panel request, and the tests read them back as stored bookmarks or through
 * beginAccess and resolvedURL. A fake presenter supplies the user's choice from its preset answer
 * and records the requests it receives. Preferences, presenter and launch arguments are set
 * through free functions, so the fixture prepares them before each test.
 */
#include "core/files/FolderAccess.h"
#include "core/files/FolderChoosers.h"
#include "core/files/FolderPanelPresenter.h"
#include "platform/FileOps.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"

#include "QuarantineTestSupport.h"
#include "support/ClearedPreferences.h"

#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellomar;
using namespace vellomar::core;

namespace {

using quarantine_test::FakePresenter;

class FolderAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Grants live in the preferences, so leftovers from an earlier test would break the exact
        // key comparisons below.
        vellomar::testing::clearAppPreferences();
        setFolderPanelPresenter(&m_presenter);
        platform::setLaunchArgumentsForTesting({"vellomar"});
    }
    void TearDown() override
    {
        // The presenter is a member of the fixture, so the registered pointer must be dropped
        // before the fixture is destroyed.
        setFolderPanelPresenter(nullptr);
        platform::clearLaunchArgumentsOverride();
    }
    // Creates the folder before canonicalising, because canonicalFilePath returns an empty string
    // for a path that doesn't exist. Tests compare paths as exact strings, so a temporary
    // directory reached through a link has to be resolved here.
    QString folder(const QString &relative)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(path);
        return QFileInfo(path).canonicalFilePath();
    }
    static QStringList keys()
    {
        QStringList list;
        for (const auto &entry : FolderAccess::storedBookmarks())
            list.append(entry.first);
        return list;
    }

    QTemporaryDir m_dir;
    FakePresenter m_presenter;
};

TEST_F(FolderAccessTest, RememberStoresTheFolderOfAFileAndSkipsMissingPaths)
{
    const QString photos = folder("Photos");
    quarantine_test::writeFile(photos + "/a.jpg", "a");
    FolderAccess::remember({photos + "/a.jpg"});
    EXPECT_EQ(keys(), QStringList{photos});

    // As stored, or as asked of the preferences' worker.
    const auto stored = [] { return platform::readPreference(platform::PreferenceStore::app, FolderAccess::kPreferenceKey).toByteArray(); };
    // Comparing the raw value also catches a rewrite that changes the stored data but leaves the
    // folder list alone.
    const QByteArray before = stored();
    FolderAccess::remember({m_dir.filePath("missing")});
    EXPECT_EQ(stored(), before);
}

TEST_F(FolderAccessTest, LinkedFolderIsStoredUnderBothPathsAndFoundFromEither)
{
    const QString real = folder("Real");
    // Built with filePath rather than folder(), which would resolve the link to its target.
    const QString link = m_dir.filePath("Link");
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
    FolderAccess::remember({link});
    EXPECT_TRUE(keys().contains(platform::standardizedPath(link)));
    EXPECT_TRUE(keys().contains(real));

    // Neither x.jpg is created: a grant is found from the path alone.
    for (const QString &path : QStringList{real + "/x.jpg", link + "/x.jpg"}) {
        auto session = FolderAccess::beginAccess({path});
        ASSERT_TRUE(session) << path.toStdString();
        session->end();
    }
}

TEST_F(FolderAccessTest, SessionsOpenEveryCoveringGrantLongestFirstAndOnce)
{
    const QString a = folder("a");
    const QString photos = folder("a/Photos");
    FolderAccess::remember({a, photos});

    auto session = FolderAccess::beginAccess({photos + "/2020"});
    ASSERT_TRUE(session);
    // The path lies under both grants, so both open, with a/Photos ahead of the shorter a.
    EXPECT_EQ(session->urls(), (QStringList{photos, a}));
    session->end();

    // Two files under the same grant open it once, so the count is 1 and not 2. The a/Photos grant
    // covers neither file and stays out.
    session = FolderAccess::beginAccess({a + "/x.jpg", a + "/y.jpg"});
    ASSERT_TRUE(session);
    EXPECT_EQ(session->urls(), QStringList{a});
    EXPECT_EQ(FolderAccess::openCount(a), 1);
    session->end();
    // A second end must change nothing: the count stays at 0.
    session->end();
    EXPECT_EQ(FolderAccess::openCount(a), 0);
    EXPECT_TRUE(session->isStopped());

    // The key needs the slash: "a" does not cover "ab".
    folder("ab");
    EXPECT_FALSE(FolderAccess::beginAccess({m_dir.filePath("ab")}));
}

TEST_F(FolderAccessTest, NoGrantsNoSession)
{
    EXPECT_FALSE(FolderAccess::beginAccess({folder("x")}));
    EXPECT_FALSE(FolderAccess::resolvedURL(folder("x")).has_value());
}

TEST_F(FolderAccessTest, AReplacedFolderIsAStaleGrantThatIsRefreshed)
{
    const QString photos = folder("Photos");
    FolderAccess::remember({photos});
    const auto before = FolderAccess::storedBookmark(photos);
    ASSERT_TRUE(before);
    // The new folder is made while the old one still holds its inode, so the two differ:
    // made after the removal, it could be given the freed inode again.
    const QString replacement = folder("Photos replacement");
    QDir(photos).removeRecursively();
    // A folder that is gone doesn't resolve, but its entry must stay stored, since the next lookup
    // succeeds without another remember.
    EXPECT_FALSE(FolderAccess::resolvedURL(photos).has_value());
    ASSERT_TRUE(QDir().rename(replacement, photos));
    EXPECT_EQ(FolderAccess::resolvedURL(photos), photos);
    const auto after = FolderAccess::storedBookmark(photos);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->path, before->path);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(photos).constData(), &info), 0);
    // Proves the swap really changed the inode; otherwise the next check would pass even with no
    // refresh.
    EXPECT_NE(before->inode, static_cast<uint64_t>(info.st_ino));
    EXPECT_EQ(after->inode, static_cast<uint64_t>(info.st_ino));
}

TEST_F(FolderAccessTest, PermissionErrors)
{
    // A known errno decides by itself: the ENOENT row has "permission" inside a file name and is
    // still false. With code 0 the wording decides, in either letter case.
    const struct {
        platform::Error error;
        bool expected;
    } cases[] = {
        {{EACCES, "Could not move"}, true},
        {{EPERM, "x"}, true},
        {{EROFS, "x"}, true},
        {{ENOENT, "Could not move “permission-slip.pdf”: No such file or directory"}, false},
        {{0, "You don't have PERMISSION to do that"}, true},
        {{0, "Operation not permitted"}, true},
        {{0, "The file couldn’t be saved"}, false},
        {{-1001, "a.jpg is no longer where Vellomar left it"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error.message.toStdString());
        EXPECT_EQ(FolderAccess::isPermissionError(c.error), c.expected);
    }
}

TEST_F(FolderAccessTest, RestorePanelRemembersAndRecordsTheChosenFolder)
{
    const QString trips = folder("Trips");
    m_presenter.answer = {trips};
    EXPECT_TRUE(FolderAccess::requestRestoreAccess(trips + "/beach.jpg"));
    ASSERT_EQ(m_presenter.requests.size(), 1);
    EXPECT_EQ(m_presenter.requests[0].prompt, "Allow Access");
    EXPECT_EQ(m_presenter.requests[0].message,
              "Vellomar needs permission to put files back in “Trips”. Select that folder (or a parent), then click "
              "Allow Access.");
    EXPECT_TRUE(keys().contains(trips));
    EXPECT_EQ(recentScanFolderPaths(), QStringList{trips});

    // An empty answer means the panel was cancelled. The panel is shown again even though Trips is
    // already granted, so the request count reaches 2.
    m_presenter.answer = {};
    EXPECT_FALSE(FolderAccess::requestRestoreAccess(trips + "/beach.jpg"));
    EXPECT_EQ(m_presenter.requests.size(), 2);
}

TEST_F(FolderAccessTest, ToolPanelAcceptsOnlyTheToolsFolders)
{
    const QString home = QDir::homePath();
    QDir().mkpath(home + "/Downloads");
    QDir().mkpath(home + "/Documents");
    // Home is accepted because it contains Downloads, while its sibling Documents gives no access
    // to it and is refused.
    const struct {
        QString chosen;
        FolderAccess::PanelOutcome expected;
    } cases[] = {
        {home + "/Downloads", FolderAccess::PanelOutcome::granted},
        {home, FolderAccess::PanelOutcome::granted},
        {home + "/Documents", FolderAccess::PanelOutcome::wrongFolder},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        m_presenter.answer = {c.chosen};
        const auto result = FolderAccess::requestHomeAccess(UtilityKind::downloadsDust);
        EXPECT_EQ(result.outcome, c.expected);
        EXPECT_EQ(bool(result.session), c.expected == FolderAccess::PanelOutcome::granted);
        // Ended within the loop so that no grant stays open into the next case.
        if (result.session)
            result.session->end();
    }
    EXPECT_TRUE(m_presenter.requests.back().message.endsWith("Downloads Dust can’t see your files without this."));
    m_presenter.answer = {};
    EXPECT_EQ(FolderAccess::requestHomeAccess(UtilityKind::downloadsDust).outcome,
              FolderAccess::PanelOutcome::cancelled);
}

} // namespace

// One damaged entry must not cost the user every other grant at the next save.
TEST_F(FolderAccessTest, AMalformedEntryIsDroppedAloneAndTheOtherGrantsSurviveASave)
{
    const QString photos = folder("Photos");
    FolderAccess::remember({photos});
    {
        const platform::Preference<nlohmann::json> grants{FolderAccess::kPreferenceKey, nullptr};
        nlohmann::json map = grants.read();
        ASSERT_TRUE(map.is_object());
        // Two kinds of damage: a path that is a number instead of a string, and a well-typed path
        // beside a negative device.
        map["/broken"] = nlohmann::json{{"path", 7}};
        map["/half"] = nlohmann::json{{"path", "/half"}, {"device", -1}, {"inode", 1}};
        ASSERT_TRUE(grants.write(map).ok());
    }
    EXPECT_EQ(keys(), QStringList{photos});

    const QString music = folder("Music");
    // This save writes the whole set again. Had the damaged entries made the earlier read fail as
    // a whole, only Music would be left.
    FolderAccess::remember({music});
    QStringList stored = keys();
    stored.sort();
    QStringList expected{photos, music};
    expected.sort();
    EXPECT_EQ(stored, expected);
    // The surviving grant must still open, not merely be listed.
    EXPECT_TRUE(FolderAccess::beginAccess({photos + "/a.jpg"}));
}
