/*
 * These tests check how stored rules, folders, trust settings and the activity log are loaded from
 * disk and preferences, and what loading itself changes there. Most write a starting file, call
 * the loader with fixed paths and a fixed time, and then compare both the returned value and the
 * bytes left on disk. That second look matters because loading may write the built-in rules, move
 * a damaged file aside or leave the file untouched. Folder clean-up is tested directly through
 * normalizedFolders, which also reads environment variables, so the state set by one step affects
 * the next calls.
 */
#include "RulesControllerTestSupport.h"

#include "filerules/FileRulesJson.h"
#include "filerules/FileRulesStore.h"
#include "platform/AppPaths.h"
#include "platform/HomeLayout.h"
#include "platform/Preferences.h"

#include <QScopeGuard>

#include <QDir>

#include <nlohmann/json.hpp>

using namespace vellomar;
using namespace vellomar::filerules;
using namespace vellomar::filerules::testing;

namespace {

// A fixed time makes the name of a set-aside file predictable: this one appears there as
// 2026-03-04-050607.
const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7));

// Each call makes a new random identifier, so two rules of the same name are not equal. Keep the
// returned rule to compare against.
FileRule ruleNamed(const QString &name)
{
    FileRule rule;
    rule.id = QUuid::createUuid();
    rule.name = name;
    rule.conditions = {FileRuleCondition::withText(FileRuleConditionKind::nameContains, QStringLiteral("a"))};
    rule.action = FileRuleAction::quarantine();
    return rule;
}

class FileRulesStore : public RulesStateTest {
protected:
    // The rules document is one of Vellomar's own files, in its settings folder.
    QString documentPath() const { return m_own.filePath(QStringLiteral("file-rules.json")); }
    // QTemporaryDir does not create missing parent folders, so the lambda makes the settings
    // folder before it returns the template. The XXXXXX part becomes a unique name, and the folder
    // is removed with the fixture.
    QTemporaryDir m_own{[]() -> QString {
        const QString folder = platform::configDirectory() + QStringLiteral("/Vellomar");
        QDir().mkpath(folder);
        return folder + QStringLiteral("/rules-XXXXXX");
    }()};
};

TEST_F(FileRulesStore, NoFileGivesTheBuiltInRulesAndWritesThem)
{
    const LoadedRules loaded = loadRulesDocument(documentPath(), paths, kNow);
    EXPECT_EQ(loaded.document.rules, defaultRules(paths.downloads, 30));
    EXPECT_EQ(loaded.document.folders, QList<WatchedFolder>{downloadsWatchedFolder(paths)});
    // Read straight from disk rather than by a second load, which could supply the built-ins again
    // and hide that nothing was written.
    const auto stored = decodeDocument(readAll(documentPath()));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value(), loaded.document);
}

TEST_F(FileRulesStore, ADocumentWithoutRulesGetsTheBuiltInsAndKeepsItsFolders)
{
    const WatchedFolder other{QUuid::createUuid(), root() + QStringLiteral("/Other"), true, true, false};
    // The document is well formed with an empty rule list, which counts as not yet filled in, not
    // as damaged: the rules are added and both folders stay in order.
    writeAll(documentPath(), encodeDocument({{}, {downloadsWatchedFolder(paths), other}}));
    const LoadedRules loaded = loadRulesDocument(documentPath(), paths, kNow);
    EXPECT_EQ(loaded.document.rules, defaultRules(paths.downloads, 30));
    EXPECT_EQ(loaded.document.folders, (QList<WatchedFolder>{downloadsWatchedFolder(paths), other}));
}

TEST_F(FileRulesStore, ABareArrayOfRulesIsUsedWithTheDownloadsFolderAndLeftAsItIs)
{
    const QList<FileRule> rules{ruleNamed(QStringLiteral("one")), ruleNamed(QStringLiteral("two"))};
    // The rule list alone, as an older version stored it.
    const auto document = nlohmann::json::parse(encodeDocument({rules, {}}).toStdString());
    // Cuts the array out of an encoded document, so the rules have the exact form the encoder
    // gives them.
    const QByteArray array = QByteArray::fromStdString(document.at("rules").dump());
    writeAll(documentPath(), array);
    const LoadedRules loaded = loadRulesDocument(documentPath(), paths, kNow);
    EXPECT_EQ(loaded.document.rules, rules);
    EXPECT_EQ(loaded.document.folders, QList<WatchedFolder>{downloadsWatchedFolder(paths)});
    // Compares bytes: the Downloads folder is added to the loaded value only, and the old file is
    // not converted by reading it.
    EXPECT_EQ(readAll(documentPath()), array);
}

// A damaged file is kept under another name, so the built-ins of the next save never replace
// what the user had.
TEST_F(FileRulesStore, ADamagedFileIsMovedAsideBeforeAnythingIsSaved)
{
    // The last sample is valid JSON, but an empty bare array is treated as damage, unlike an empty
    // "rules" list inside a document.
    for (const QByteArray &damage : {QByteArray("{\"rules\": [ {"), QByteArray("not json"), QByteArray("[]")}) {
        // Every round uses the same time, so a file set aside earlier would still hold the
        // expected name and push the next one to a name ending in -2. Emptying both folders
        // prevents that.
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
        QDir(m_own.path()).removeRecursively();
        QDir().mkpath(m_own.path());
        writeAll(documentPath(), damage);
        const LoadedRules loaded = loadRulesDocument(documentPath(), paths, kNow);
        EXPECT_EQ(loaded.document.rules, defaultRules(paths.downloads, 30));
        EXPECT_EQ(loaded.setAsidePath, documentPath() + QStringLiteral(".unreadable-2026-03-04-050607"));
        EXPECT_EQ(readAll(loaded.setAsidePath), damage);
        // Nothing is written in place of the damaged file: the built-ins exist only in memory
        // until something saves them.
        EXPECT_FALSE(QFile::exists(documentPath()));
        EXPECT_FALSE(loaded.damagedFileInPlace);
    }
    // A second damaged file at the same second does not replace the first one kept.
    writeAll(documentPath(), "second");
    // The loop left the "[]" sample under the plain name, so this file gets -2 and the first one
    // must still hold its bytes.
    const LoadedRules again = loadRulesDocument(documentPath(), paths, kNow);
    EXPECT_EQ(again.setAsidePath, documentPath() + QStringLiteral(".unreadable-2026-03-04-050607-2"));
    EXPECT_EQ(readAll(documentPath() + QStringLiteral(".unreadable-2026-03-04-050607")), QByteArray("[]"));
}

// Documents written before the Linux installers were known gain them; an edited list stays.
TEST_F(FileRulesStore, TheOldInstallersRuleGainsTheLinuxInstallersOnlyWhenUnedited)
{
    // Three lists tell an untouched rule from an edited one: all eleven entries, the first ten
    // without "ipa", and the same eleven with "ipa" moved to the front. Order counts, so the last
    // is an edit too.
    const QStringList earlier{"dmg", "pkg", "zip", "tar", "gz", "tgz", "7z", "rar", "iso", "xip", "ipa"};
    const QStringList edited = earlier.mid(0, 10);
    const QStringList reordered = QStringList{earlier.last()} + earlier.mid(0, 10);
    for (const QStringList &stored : {earlier, edited, reordered}) {
        QList<FileRule> rules = defaultRules(paths.downloads, 30);
        // Index 4 is the built-in installers rule. The user's own rule is appended after six
        // built-ins, so it is found at index 6 below.
        rules[4].conditions[0].texts = stored;
        FileRule other = ruleNamed(QStringLiteral("mine"));
        // The user's rule holds the very list that triggers the change, which shows that the list
        // alone is not enough to have a rule updated.
        other.conditions = {FileRuleCondition::extensionIn(earlier)};
        rules.append(other);
        writeAll(documentPath(), encodeDocument({rules, {downloadsWatchedFolder(paths)}}));
        const LoadedRules loaded = loadRulesDocument(documentPath(), paths, kNow);
        ASSERT_EQ(loaded.document.rules.size(), 7);
        EXPECT_EQ(loaded.document.rules[4].conditions[0].texts, stored == earlier ? installerExtensions() : stored);
        EXPECT_EQ(loaded.document.rules[6].conditions[0].texts, earlier) << "only the built-in rule changes";
    }
}

TEST_F(FileRulesStore, TheDownloadsFolderFollowsThisAccount)
{
    // The identifier marks this as the Downloads entry although its path belongs to another
    // account.
    const WatchedFolder old{kDownloadsFolderID, QStringLiteral("/Users/someone/Downloads"), true, true, false};
    const WatchedFolder first{QUuid::createUuid(), root() + QStringLiteral("/First"), true, false, false};
    struct Case {
        QList<WatchedFolder> stored;
        QList<WatchedFolder> expected;
    };
    WatchedFolder repointed = old;
    repointed.path = paths.downloads;
    WatchedFolder atDownloadsPath{QUuid::createUuid(), paths.downloads, true, false, true};
    // An entry with the Downloads identifier gets the current path but keeps its place and flags.
    // An entry with another identifier that already has that path is left as it is, with no second
    // one added. With neither present, Downloads is put in front.
    const QList<Case> cases{
        {{first, old}, {first, repointed}},
        {{atDownloadsPath}, {atDownloadsPath}},
        {{first}, {downloadsWatchedFolder(paths), first}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizedFolders(c.stored, paths), c.expected);
}

// A document written while the rules watched $HOME/Downloads follows the desktop's Downloads.
TEST_F(FileRulesStore, AStoredHomeDownloadsIsRepointedToTheDesktopsDownloads)
{
    const QString home = platform::HomeLayout::home();
    // Has to be set by the test environment: with an empty value the file below would be written
    // at the root of the file system.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QDir().mkpath(config);
    const QString userDirs = config + QStringLiteral("/user-dirs.dirs");
    writeAll(userDirs, "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    // A guard rather than a last line, because a failing ASSERT returns early and the file would
    // then change where later tests find Downloads.
    const auto removeUserDirs = qScopeGuard([&userDirs] { QFile::remove(userDirs); });
    qunsetenv("VELLOMAR_DOWNLOADS_ROOT");
    qunsetenv("VELLOMAR_FILE_DEST_ROOT");
    const WatchedFolder stored{kDownloadsFolderID, home + QStringLiteral("/Downloads"), true, false, false};
    writeAll(documentPath(), encodeDocument({defaultRules(home + QStringLiteral("/Downloads"), 30), {stored}}));
    // Uses the paths worked out from the environment, not the fixture's, since the lookup of
    // user-dirs.dirs is part of what is tested: $HOME/Fetched has to become the folder's path.
    const LoadedRules loaded = loadRulesDocument(documentPath(), FileRulePaths::current(), kNow);
    ASSERT_EQ(loaded.document.folders.size(), 1);
    EXPECT_EQ(loaded.document.folders[0].id, kDownloadsFolderID);
    EXPECT_EQ(loaded.document.folders[0].path, home + QStringLiteral("/Fetched"));
}

TEST_F(FileRulesStore, EnvironmentAddsSubfoldersAndExtraFolders)
{
    const WatchedFolder downloads = downloadsWatchedFolder(paths);
    // "TRUE" shows that case is ignored. Other words and numbers, such as "yes" and "2", leave
    // subfolders off.
    for (const auto &[value, expected] : QList<std::pair<QByteArray, bool>>{
             {"TRUE", true}, {"1", true}, {"yes", false}, {"2", false}}) {
        qputenv("VELLOMAR_FILE_INCLUDE_SUBFOLDERS", value);
        EXPECT_EQ(normalizedFolders({downloads}, paths).first().includeSubfolders, expected) << value.toStdString();
    }
    // Cleared so that the folders built below do not also get subfolders switched on.
    qunsetenv("VELLOMAR_FILE_INCLUDE_SUBFOLDERS");
    const QString extra = root() + QStringLiteral("/Extra");
    // Splits at the colons into two empty parts, the extra folder, Downloads and one more empty
    // part. Empty parts are dropped and Downloads is already listed, so two folders remain.
    qputenv("VELLOMAR_FILE_EXTRA_FOLDERS", ("::" + extra + ":" + paths.downloads + ":").toUtf8());
    const QList<WatchedFolder> folders = normalizedFolders({downloads}, paths);
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[1].path, extra);
    EXPECT_TRUE(folders[1].isEnabled);
    EXPECT_FALSE(folders[1].isPaused);
}

TEST_F(FileRulesStore, TrustThatDoesNotDecodeGivesTheDefaults)
{
    // Stores raw bytes under the key that loadTrust reads. Damaged settings fall back to the
    // defaults without an error, and the later save replaces them.
    platform::openAppUserDefaults()->setValue(QStringLiteral("fileRules.trustSettings"), QByteArray("not json"));
    EXPECT_EQ(loadTrust(), FileRulesTrustSettings{});
    FileRulesTrustSettings changed;
    changed.autoEmptyTrash = true;
    changed.trashAgeDays = 7;
    ASSERT_TRUE(saveTrust(changed).ok());
    EXPECT_EQ(loadTrust(), changed);
}

TEST_F(FileRulesStore, AutomatedRunsDecideWatchingAndLoginThemselves)
{
    ASSERT_TRUE(storeWatching(true).ok());
    ASSERT_TRUE(storeReopenAtLogin(true).ok());
    // With true stored, the first argument decides whether that value is used: when it is false
    // the stored value comes back, and when it is true the second argument is the answer.
    EXPECT_TRUE(storedWatching(false, false));
    EXPECT_FALSE(storedWatching(true, false));
    EXPECT_TRUE(storedWatching(true, true));
    EXPECT_TRUE(storedReopenAtLogin(false));
    // Here a true argument gives false although true is stored.
    EXPECT_FALSE(storedReopenAtLogin(true));
}

TEST_F(FileRulesStore, TheLogIsReadWholeAndWrittenCut)
{
    // The entries share one time, so only their position can decide which ones are cut.
    QList<FileRuleActivityEntry> entries;
    for (int index = 0; index < 250; ++index)
        entries.append({QUuid::createUuid(), kNow, QStringLiteral("f%1").arg(index), QStringLiteral("/p"),
                        QStringLiteral("r"), QStringLiteral("s")});
    const QString log = root() + QStringLiteral("/log.json");
    writeAll(log, encodeActivityLog(entries));
    // The limit applies on writing only. All 250 are read from a longer file, while writing keeps
    // the first 200, f0 to f199, and drops the 50 at the end.
    EXPECT_EQ(readActivityLog(log).size(), 250);
    ASSERT_TRUE(writeActivityLog(log, entries).ok());
    EXPECT_EQ(readActivityLog(log), entries.mid(0, 200));
    // A damaged log reads as empty instead of reporting an error, so callers cannot tell it from a
    // log without entries.
    writeAll(log, "damaged");
    EXPECT_TRUE(readActivityLog(log).isEmpty());
}

} // namespace
