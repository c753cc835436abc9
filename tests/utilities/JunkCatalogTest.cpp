/*
 * Pins down which folders count as junk roots, in what order, whether they can be read, which
 * paths are protected and how risky an item is. The expectations are built from the test home and
 * the environment, so they hold wherever the tests run. Two small guards change the environment or
 * the launch arguments for one scope, and fault plans make chosen reads fail. The path and name
 * rules are checked on plain text and need no files.
 */
#include "utilities/JunkCatalog.h"

#include "platform/AppPaths.h"
#include "platform/LaunchArguments.h"
#include "support/FaultPlan.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vellomar::utilities;
using RootKind = JunkCatalog::RootKind;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment final {
public:
    // The old value is read in the initialiser list, which runs before the body overwrites the
    // variable.
    ScopedEnvironment(const char *name, const QString &value) : m_name(name), m_old(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnvironment() { qputenv(m_name, m_old); }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char *m_name;
    QByteArray m_old;
};

// Holds a launch argument override for one scope. The destructor clears the override and does not
// bring back an earlier one, so these objects should not be nested.
class ScopedLaunchArguments final {
public:
    explicit ScopedLaunchArguments(const QStringList &arguments) { vellomar::platform::setLaunchArgumentsForTesting(arguments); }
    ~ScopedLaunchArguments() { vellomar::platform::clearLaunchArgumentsOverride(); }
};

} // namespace

TEST(JunkCatalog, DefaultRootsAreTheCacheHomeThenTheLibraryPlaces)
{
    const QString home = vellomar::testing::testHomeDirectory();
    const QString library = JunkCatalog::userHomeForLibrary() + QStringLiteral("/Library");
    // Lists compare position by position, so this fixes the order of the roots as well as their
    // paths.
    const QList<JunkCatalog::Root> expected{
        {RootKind::caches, qEnvironmentVariable("XDG_CACHE_HOME")},
        {RootKind::logs, library + QStringLiteral("/Logs")},
        {RootKind::temporary, vellomar::platform::privateTempDirectory()},
        {RootKind::derivedData, library + QStringLiteral("/Developer/Xcode/DerivedData")},
        {RootKind::deviceSupport, library + QStringLiteral("/Developer/Xcode/iOS DeviceSupport")},
        {RootKind::simulatorCaches, library + QStringLiteral("/Developer/CoreSimulator/Caches")},
        {RootKind::mobileBackups, library + QStringLiteral("/Application Support/MobileSync/Backup")},
    };
    EXPECT_EQ(JunkCatalog::roots(false), expected);
    EXPECT_EQ(JunkCatalog::userHomeForLibrary(), home);
    // Raw values are matched with case: the same word with a capital first letter is not
    // recognised.
    EXPECT_TRUE(JunkCatalog::rootKindFromRawValue(QStringLiteral("derivedData")).has_value());
    EXPECT_FALSE(JunkCatalog::rootKindFromRawValue(QStringLiteral("DerivedData")).has_value());
}

TEST(JunkCatalog, AutomatedRunsLeaveOutBackupsAndUseTheFixtureCache)
{
    const ScopedLaunchArguments arguments({QStringLiteral("vellomar"), QStringLiteral("--uitesting")});
    const QList<JunkCatalog::Root> roots = JunkCatalog::roots(true);
    // The seven default roots less the backups. It is an assertion because first() and last()
    // below need a list that is not empty.
    ASSERT_EQ(roots.size(), 6);
    EXPECT_EQ(roots.last().kind, RootKind::simulatorCaches);
    EXPECT_NE(roots.first().path, qEnvironmentVariable("XDG_CACHE_HOME"));
    EXPECT_TRUE(roots.first().path.endsWith(QStringLiteral("/.cache")));
    EXPECT_TRUE(roots.first().path.contains(QStringLiteral("/UITestHomes/")));
}

TEST(JunkCatalog, CacheHomeThatIsTheHomeOrAboveIsNoRoot)
{
    const QString home = vellomar::testing::testHomeDirectory();
    // Four spellings of a place that is too wide: the home, the home with a trailing slash, its
    // parent written with an unresolved "..", and the file system root. A plain text comparison
    // with the home would catch only the first.
    for (const QString &value : QStringList{home, home + QStringLiteral("/"), QDir(home).absoluteFilePath(QStringLiteral("..")),
                                 QStringLiteral("/")}) {
        SCOPED_TRACE(value.toStdString());
        const ScopedEnvironment cache("XDG_CACHE_HOME", value);
        EXPECT_TRUE(JunkCatalog::cachesRoot().isEmpty());
        // The caches root is dropped from the list altogether; no entry with an empty path is left
        // at its head.
        EXPECT_NE(JunkCatalog::roots(false).first().kind, RootKind::caches);
    }
}

TEST(JunkCatalog, LibraryIsReadableThroughTheCachesOrTheHome)
{
    EXPECT_TRUE(JunkCatalog::canReadLibrary());
    vellomar::platform::FaultPlan faults;
    // With only the cache folder unreadable, the home still answers the question, so the result
    // stays true.
    faults.failOperation(vellomar::platform::FileOperation::Read, qEnvironmentVariable("XDG_CACHE_HOME"), EACCES);
    EXPECT_TRUE(JunkCatalog::canReadLibrary());
    // Added to the fault above, which remains active. Only with both places unreadable is the
    // Library reported as unreadable.
    faults.failOperation(vellomar::platform::FileOperation::Read, vellomar::testing::testHomeDirectory(), EACCES);
    EXPECT_FALSE(JunkCatalog::canReadLibrary());
}

// Linux homes have no Library: with no cache folder either, a readable home is enough.
TEST(JunkCatalog, AHomeWithNeitherACacheFolderNorALibraryIsReadThroughTheHome)
{
    const QString home = vellomar::testing::testHomeDirectory();
    // Both absences are preconditions: if either folder existed, the home would not be the only
    // place left to try, and the checks below would prove less.
    ASSERT_FALSE(QFileInfo::exists(home + QStringLiteral("/Library")));
    const ScopedEnvironment cache("XDG_CACHE_HOME", home + QStringLiteral("/no-such-cache"));
    ASSERT_FALSE(QFileInfo::exists(JunkCatalog::cachesRoot()));
    EXPECT_TRUE(JunkCatalog::canReadLibrary());
    vellomar::platform::FaultPlan faults;
    faults.failOperation(vellomar::platform::FileOperation::Read, home, EACCES);
    EXPECT_FALSE(JunkCatalog::canReadLibrary());
}

TEST(JunkCatalog, ProtectedFragmentsAreTestedOnThePathText)
{
    // The pairs mark the edges of the rule. Something inside Mail is protected but the bare Mail
    // path is not, while Keychains matches without anything after it. DiagnosticReportsOld matches
    // too, so the text need not end at a folder boundary. Case counts, as the lower-case keychains
    // path shows. None of these paths has to exist.
    const struct {
        const char *path;
        bool protectedPlace;
    } cases[] = {
        {"/home/u/Library/Mail/x", true},
        {"/home/u/Library/Mail", false},
        {"/home/u/Library/Keychains", true},
        {"/home/u/Library/Logs/DiagnosticReports", true},
        {"/home/u/Library/Logs/DiagnosticReportsOld", true},
        {"/home/u/.Trash/file", true},
        {"/home/u/.cache/mail", false},
        {"/home/u/library/keychains", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(JunkCatalog::isProtected(QString::fromUtf8(c.path)), c.protectedPlace);
    }
}

TEST(JunkCatalog, DerivedDataRiskFollowsTheName)
{
    // Three exact names are safe and other names fall back to caution. "modulecache" differs from
    // the first only in case and is already caution.
    const struct {
        const char *name;
        JunkRisk risk;
    } cases[] = {
        {"ModuleCache", JunkRisk::safe},
        {"Index.noindex", JunkRisk::safe},
        {"SDKStatCaches", JunkRisk::safe},
        {"modulecache", JunkRisk::caution},
        {"MyApp-abcdefghijklmnop", JunkRisk::caution},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JunkCatalog::risk(RootKind::derivedData, QString::fromUtf8(c.name)), c.risk);
    }
    // For these three kinds an arbitrary name is enough to get a definite risk: critical for
    // backups, caution for device support and safe for simulator caches.
    EXPECT_EQ(JunkCatalog::risk(RootKind::mobileBackups, QStringLiteral("x")), JunkRisk::critical);
    EXPECT_EQ(JunkCatalog::risk(RootKind::deviceSupport, QStringLiteral("x")), JunkRisk::caution);
    EXPECT_EQ(JunkCatalog::risk(RootKind::simulatorCaches, QStringLiteral("x")), JunkRisk::safe);
}
