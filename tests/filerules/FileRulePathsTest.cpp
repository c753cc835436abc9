/*
 * Checks where the standard folders lie and which rules are built in for them.
 * FileRulePaths::current() works from environment variables and the desktop's user-dirs.dirs file,
 * so the tests arrange those first and then compare the resulting paths. ScopedEnvironment undoes
 * the variable changes when it goes out of scope, which matters because the environment is shared
 * by the whole process. The remaining tests cover path comparison, the content and order of
 * defaultRules(), and the splitting of the extra folder list.
 */
#include "filerules/FileRulePaths.h"

#include "core/files/FolderChoosers.h"
#include "platform/HomeLayout.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace vellomar::filerules;

namespace {

// Sets or clears environment variables for one test and restores them afterwards.
class ScopedEnvironment {
public:
    // A null value removes the variable, while an empty but non-null one such as "" sets it to
    // nothing; the cases below use both. The name is kept as a bare pointer, so it must outlive
    // this object, as a string literal does.
    void set(const char *name, const QByteArray &value)
    {
        // The flag is needed because qgetenv returns an empty value both for a variable that is
        // unset and for one that is set to nothing.
        m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        // Goes backwards so that the oldest saved value is written last. If a variable was set
        // twice, the second entry holds the first test value and the first entry holds the
        // original, which must win.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> m_saved;
};

} // namespace

// The rules watched $HOME/Downloads, so a moved or localised Downloads was never watched; a
// Downloads that is the home itself counts as absent and is looked for at its usual place.
TEST(FileRulePaths, TheStandardFoldersComeFromTheDesktopsUserDirectories)
{
    ScopedEnvironment environment;
    // Both overrides are cleared, so the folders have to come from the user directories.
    environment.set("VELLOMAR_FILE_DEST_ROOT", QByteArray());
    environment.set("VELLOMAR_DOWNLOADS_ROOT", QByteArray());
    const QString home = vellomar::platform::HomeLayout::home();
    const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
    QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME"));
    // An ASSERT leaves the test early, so the file is removed by a guard. If it stayed behind, the
    // tests that expect the plain folders below the home would read it.
    const auto removeUserDirs = qScopeGuard([&userDirs] { QFile::remove(userDirs); });
    // The first case moves Downloads and Pictures to localised names. In the second, "$HOME/" is
    // the home itself, so the result falls back to Downloads below it.
    for (const auto &[lines, downloads] : QList<std::pair<QByteArray, QString>>{
             {"XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\nXDG_PICTURES_DIR=\"$HOME/Images\"\n",
              home + "/Téléchargements"},
             {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", home + "/Downloads"}}) {
        QFile file(userDirs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines);
        file.close();
        // Called anew for each case, so it has to notice that the file was rewritten in between.
        const FileRulePaths paths = FileRulePaths::current();
        EXPECT_EQ(paths.downloads, downloads) << lines.toStdString();
        if (lines.contains("Images")) {
            EXPECT_EQ(paths.pictures, home + "/Images");
            // Screenshots has no line of its own in the file; it follows the Pictures folder.
            EXPECT_EQ(paths.screenshots, home + "/Images/Screenshots");
        }
    }
}

TEST(FileRulePaths, EnvironmentMovesTheStandardFolders)
{
    const QString home = vellomar::core::realHomeDirectoryPath();
    // The destination root moves the four folders, and a downloads root given with it changes
    // Downloads alone. Without a destination root, the others are placed beside Downloads:
    // "/tmp/x/Downloads" leads to "/tmp/x/Documents". A variable set to nothing counts as unset.
    const struct {
        QByteArray destRoot;
        QByteArray downloadsRoot;
        FileRulePaths expected;
    } cases[] = {
        {"/tmp/r", QByteArray(), {"/tmp/r/Downloads", "/tmp/r/Documents", "/tmp/r/Pictures", "/tmp/r/Pictures/Screenshots"}},
        {"/tmp/r", "/tmp/d", {"/tmp/d", "/tmp/r/Documents", "/tmp/r/Pictures", "/tmp/r/Pictures/Screenshots"}},
        {QByteArray(), "/tmp/x/Downloads",
         {"/tmp/x/Downloads", "/tmp/x/Documents", "/tmp/x/Pictures", "/tmp/x/Pictures/Screenshots"}},
        {"", "", {home + "/Downloads", home + "/Documents", home + "/Pictures", home + "/Pictures/Screenshots"}},
        {QByteArray(), QByteArray(),
         {home + "/Downloads", home + "/Documents", home + "/Pictures", home + "/Pictures/Screenshots"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.destRoot.toStdString() + " | " + c.downloadsRoot.toStdString());
        // Declared inside the loop so that each case is undone before the next one starts.
        ScopedEnvironment environment;
        environment.set("VELLOMAR_FILE_DEST_ROOT", c.destRoot);
        environment.set("VELLOMAR_DOWNLOADS_ROOT", c.downloadsRoot);
        EXPECT_EQ(FileRulePaths::current(), c.expected);
    }
}

TEST(FileRulePaths, DocumentsRootIsTheFolderItselfOnly)
{
    const FileRulePaths paths{"/u/Downloads", "/u/Documents", "/u/Pictures", "/u/Pictures/Screenshots"};
    // Paths are cleaned before they are compared: a trailing slash, "." and "x/.." make no
    // difference. Letter case does, and a folder below Documents is not the root.
    EXPECT_TRUE(FileRulePaths::isDocumentsRoot("/u/Documents/", paths));
    EXPECT_TRUE(FileRulePaths::isDocumentsRoot("/u/./Documents", paths));
    EXPECT_TRUE(FileRulePaths::isDocumentsRoot("/u/x/../Documents", paths));
    EXPECT_FALSE(FileRulePaths::isDocumentsRoot("/u/Documents/Filed", paths));
    EXPECT_FALSE(FileRulePaths::isDocumentsRoot("/u/documents", paths));
}

TEST(FileRulePaths, BuiltInRulesFileIntoVellomarInsideDownloads)
{
    const QList<FileRule> rules = defaultRules("/Users/me/Downloads", 45);
    ASSERT_EQ(rules.size(), 6);
    QStringList names;
    for (const FileRule &rule : rules) {
        names.append(rule.name);
        EXPECT_TRUE(rule.isEnabled);
        EXPECT_TRUE(rule.stopAfterMatch);
        // An empty scope does not limit a rule, so the built-in rules apply to whichever folder is
        // watched.
        EXPECT_TRUE(rule.folderIDs.isEmpty());
    }
    // The order is part of the result: each rule stops after a match, so the two specific PDF
    // rules stand before the general one.
    EXPECT_EQ(names, QStringList({"Screenshots", "Finance PDFs", "Insurance PDFs", "Other PDFs", "Old installers",
                                  "Images → Pictures"}));
    EXPECT_EQ(rules[0].id, kScreenshotsRuleID);
    EXPECT_EQ(rules[0].matchMode, FileRuleMatchMode::any);
    EXPECT_EQ(rules[0].action, FileRuleAction::moveToFolder("/Users/me/Downloads/Vellomar/Screenshots"));
    EXPECT_EQ(rules[1].id, kFinancePDFsRuleID);
    EXPECT_EQ(rules[2].id, kInsurancePDFsRuleID);
    EXPECT_EQ(rules[3].id, kOtherPDFsRuleID);
    EXPECT_EQ(rules[3].action, FileRuleAction::sortIntoPattern("/Users/me/Downloads/Vellomar", "PDFs"));
    EXPECT_EQ(rules[4].id, kOldInstallersRuleID);
    // The second argument of defaultRules() becomes the age limit in days.
    EXPECT_EQ(rules[4].conditions.at(1), FileRuleCondition::withNumber(FileRuleConditionKind::olderThanDays, 45));
    EXPECT_EQ(rules[4].conditions.at(0).texts,
              QStringList({"dmg", "pkg", "zip", "tar", "gz", "tgz", "7z", "rar", "iso", "xip", "ipa", "deb", "rpm",
                           "appimage", "flatpakref", "snap"}));
    EXPECT_EQ(rules[5].id, kImagesRuleID);
    EXPECT_EQ(rules[5].action, FileRuleAction::moveToFolder("/Users/me/Downloads/Vellomar/Images"));
    // Building the rules twice gives equal lists because their ids are constants and not random. A
    // trailing slash on the folder must not reach the destinations.
    EXPECT_EQ(defaultRules("/Users/me/Downloads", 45), rules);
    EXPECT_EQ(defaultRules("/Users/me/Downloads/", 45), rules);
}

TEST(FileRulePaths, ExtraFoldersSplitAtColons)
{
    ScopedEnvironment environment;
    // The empty pieces at the start and end are dropped, while the space inside "/srv/in box"
    // belongs to the path.
    environment.set("VELLOMAR_FILE_EXTRA_FOLDERS", "::/srv/in box:/a:");
    EXPECT_EQ(extraFolderPathsFromEnvironment(), QStringList({"/srv/in box", "/a"}));
    environment.set("VELLOMAR_FILE_EXTRA_FOLDERS", QByteArray());
    EXPECT_TRUE(extraFolderPathsFromEnvironment().isEmpty());
}
