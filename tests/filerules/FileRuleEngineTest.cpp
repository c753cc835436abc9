/*
 * Runs the rule planner over small folder trees and compares the items it plans. plan() walks the
 * watched folders, turns their entries into candidates and tries the rules in order, giving items
 * with a rule, a reason and, for moves, a destination. planSample() starts from ready candidates
 * instead, and candidates() shows the walk alone. PlanSettings carries what a plan depends on
 * besides folders and rules: the time, the walk permission, the home, the duplicate context and
 * the speed. FaultPlan lets two tests watch file operations or make one fail.
 */
#include "filerules/FileRuleEngine.h"

#include "RulesTestTree.h"
#include "core/Fingerprints.h"
#include "core/files/FolderAccess.h"
#include "filerules/FileRulePaths.h"
#include "support/FaultPlan.h"

#include <gtest/gtest.h>

using namespace vellomar::filerules;
using vellomar::filerules::testing::TestTree;
using vellomar::filerules::testing::candidateAt;
using Kind = FileRuleConditionKind;

namespace {

// Taken once at program start and shared by the plans below, so the age of a file does not shift
// between two plans.
const QDateTime kNow = QDateTime::currentDateTimeUtc();

// The random id keeps rules apart. With the default stopAfterMatch a file is finished at its first
// matching rule, so a test that wants several items for one file has to pass false.
FileRule ruleWith(const QString &name, QList<FileRuleCondition> conditions, FileRuleAction action, bool stopAfterMatch = true)
{
    FileRule rule;
    rule.id = QUuid::createUuid();
    rule.name = name;
    rule.conditions = std::move(conditions);
    rule.action = std::move(action);
    rule.stopAfterMatch = stopAfterMatch;
    return rule;
}

// The folder is enabled and not paused unless a test changes it afterwards. The random id also
// means that no rule scope can match it by accident.
WatchedFolder watched(const QString &path, bool includeSubfolders = false)
{
    return WatchedFolder{QUuid::createUuid(), path, true, false, includeSubfolders};
}

// Every folder of the tree may be walked; grants are tested on their own.
PlanSettings openSettings(const QString &home = QStringLiteral("/nonexistent-home"))
{
    PlanSettings settings;
    settings.now = kNow;
    settings.walk.isGranted = [](const QString &) { return true; };
    // The home serves to shorten paths in the reason texts. The default lies outside the tree, so
    // a test that expects "~" has to pass its own root.
    settings.home = home;
    return settings;
}

// Flattens each item into one line so that order and content are compared together. Only the file
// name is shown, so tests with equal names in several folders must check the path as well.
QStringList describe(const QList<FileRulePlanItem> &items)
{
    QStringList lines;
    for (const FileRulePlanItem &item : items)
        lines.append(item.fileName + QStringLiteral(" → ") + item.ruleName + QStringLiteral(" → ")
                     + item.destinationPath.value_or(QStringLiteral("none")));
    return lines;
}

} // namespace

TEST(FileRuleEngine, BuiltInRulesPlanADownloadsFolder)
{
    TestTree tree;
    const QString downloads = tree.folder("Downloads");
    // Forty days is past the limit of 30 given to the built-in rules. Only setup.dmg gets this
    // date; fresh.dmg differs from it in age alone and must stay unplanned.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-40);
    tree.file("Downloads/Screenshot 2024.png");
    tree.file("Downloads/invoice-march.pdf");
    tree.file("Downloads/insurance.pdf");
    tree.file("Downloads/manual.pdf");
    tree.file("Downloads/setup.dmg", "x", old);
    tree.file("Downloads/fresh.dmg");
    tree.file("Downloads/cat.jpg");
    // The next three files must leave no item: notes.txt fits no built-in rule, movie.crdownload
    // is no candidate because of its name, and deep.pdf lies in a subfolder that this folder is
    // not set to include.
    tree.file("Downloads/notes.txt");
    tree.file("Downloads/movie.crdownload");
    tree.file("Downloads/sub/deep.pdf");
    const QString base = downloads + "/Vellomar";
    const auto items = plan({watched(downloads)}, defaultRules(downloads, 30), openSettings(tree.root()));
    // Capitals sort before small letters, so "Screenshot 2024.png" precedes "cat.jpg". The PNG
    // goes to Screenshots and not to Images because the earlier rule stops after its match.
    EXPECT_EQ(describe(items), QStringList({
                                   "Screenshot 2024.png → Screenshots → " + base + "/Screenshots/Screenshot 2024.png",
                                   "cat.jpg → Images → Pictures → " + base + "/Images/cat.jpg",
                                   "insurance.pdf → Insurance PDFs → " + base + "/Insurance/insurance.pdf",
                                   "invoice-march.pdf → Finance PDFs → " + base + "/Finance/invoice-march.pdf",
                                   "manual.pdf → Other PDFs → " + base + "/PDFs/manual.pdf",
                                   "setup.dmg → Old installers → none",
                               }));
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0].reason, QStringLiteral("Rule “Screenshots” · Name contains “screenshot” · Move to folder → "
                                              "~/Downloads/Vellomar/Screenshots/Screenshot 2024.png"));
    // The reason shows the first six extensions and an ellipsis for the rest. A quarantined item
    // has no destination path, so a fixed label stands after the arrow.
    EXPECT_EQ(items[5].reason,
              QStringLiteral("Rule “Old installers” · Extension is .dmg, .pkg, .zip, .tar, .gz, .tgz… · Older than 30 days · "
                             "Quarantine → Quarantine"));
    EXPECT_EQ(items[5].ruleID, kOldInstallersRuleID);
    EXPECT_EQ(items[5].path, downloads + "/setup.dmg");
}

TEST(FileRuleEngine, RulesChainAndReviewItemsSayWhere)
{
    TestTree tree;
    const QString inbox = tree.folder("inbox");
    tree.file("inbox/a.pdf");
    // The three rules fit the same file. "tag" does not stop, so "review" is tried too; "review"
    // stops, so "never" is not reached and two items remain.
    const QList<FileRule> rules{ruleWith("tag", {FileRuleCondition::extensionIn({"pdf"})}, FileRuleAction::addTags({"Red"}), false),
                                ruleWith("review", {FileRuleCondition::extensionIn({"pdf"})}, FileRuleAction::sendToReview()),
                                ruleWith("never", {FileRuleCondition::extensionIn({"pdf"})}, FileRuleAction::quarantine())};
    const auto items = plan({watched(inbox)}, rules, openSettings());
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].ruleName, QStringLiteral("tag"));
    EXPECT_EQ(items[0].reason, QStringLiteral("Rule “tag” · Extension is .pdf · Add file manager tags → Add file manager tags"));
    EXPECT_EQ(items[1].reason, QStringLiteral("Rule “review” · Extension is .pdf · Send to Review → Review"));
}

TEST(FileRuleEngine, FoldersAreWalkedInOrderAndCollisionsNumberedInWalkOrder)
{
    TestTree tree;
    const QString first = tree.folder("first");
    const QString second = tree.folder("second");
    // The target is only a path and is not created. The numbers in the expected names therefore
    // come from destinations already given out in this plan, not from files on disk.
    const QString target = tree.path("target");
    tree.file("first/a.txt");
    tree.file("second/a.txt");
    tree.file("first/sub/a.txt");
    WatchedFolder disabled = watched(tree.folder("disabled"));
    disabled.isEnabled = false;
    tree.file("disabled/a.txt");
    // A paused folder is still planned, unlike a disabled one: its file appears last in the result
    // below.
    WatchedFolder paused = watched(second);
    paused.isPaused = true;
    const QList<FileRule> rules{ruleWith("move", {FileRuleCondition::extensionIn({"txt"})}, FileRuleAction::moveToFolder(target))};
    const auto items = plan({disabled, watched(first, true), paused}, rules, openSettings());
    EXPECT_EQ(describe(items), QStringList({"a.txt → move → " + target + "/a.txt", "a.txt → move → " + target + "/a 2.txt",
                                            "a.txt → move → " + target + "/a 3.txt"}));
    EXPECT_EQ(items[1].path, first + "/sub/a.txt");
    EXPECT_EQ(items[2].path, second + "/a.txt");
}

TEST(FileRuleEngine, FolderScopeAppliesToFoldersButNotToTheSample)
{
    TestTree tree;
    const QString inbox = tree.folder("inbox");
    const QString sample = tree.file("inbox/a.pdf");
    tree.file("target/a.pdf");
    FileRule scoped = ruleWith("scoped", {FileRuleCondition::extensionIn({"pdf"})}, FileRuleAction::moveToFolder(tree.path("target")));
    // This id belongs to no watched folder, so plan() must not apply the rule. The sample is not
    // tied to a watched folder, and the same rule still applies there.
    scoped.folderIDs = {QUuid::createUuid()};
    EXPECT_TRUE(plan({watched(inbox)}, {scoped}, openSettings()).isEmpty());
    const auto candidate = FileCandidate::make(sample);
    ASSERT_TRUE(candidate);
    const auto items = planSample({*candidate}, {scoped}, std::nullopt, openSettings());
    ASSERT_EQ(items.size(), 1);
    // The sample never looks at the disk, so the taken name is still offered.
    EXPECT_EQ(items[0].destinationPath, tree.path("target/a.pdf"));
}

TEST(FileRuleEngine, SubfolderWalksSkipHiddenFoldersAndNeverFollowLinks)
{
    TestTree tree;
    const QString inbox = tree.folder("inbox");
    // The file's own name is not hidden, so it can only be left out because its folder is.
    tree.file("inbox/.cache/hidden.txt");
    tree.file("outside/secret.txt");
    // The link leads out of the watched folder; if the walk followed it, secret.txt would appear
    // among the names.
    tree.link("inbox/linked folder", tree.path("outside"));
    tree.file("inbox/b/c/deep.txt");
    tree.file("inbox/a.txt");
    QStringList names;
    // The extra 1 removes the separator after the folder, leaving relative paths such as
    // "b/c/deep.txt".
    for (const FileCandidate &candidate : candidates(inbox, true))
        names.append(candidate.path.mid(inbox.size() + 1));
    EXPECT_EQ(names, QStringList({"a.txt", "b/c/deep.txt"}));
    // A folder that does not exist gives an empty list, with or without subfolders, rather than an
    // error.
    EXPECT_TRUE(candidates(tree.path("missing"), true).isEmpty());
    EXPECT_TRUE(candidates(tree.path("missing"), false).isEmpty());
}

// No sandbox keeps an imported folder list closed on Linux: only granted folders, Downloads
// and the environment's extra folders are ever walked.
TEST(FileRuleEngine, OnlyGrantedOrStandardFoldersAreWalked)
{
    TestTree tree;
    const QString downloads = tree.folder("Downloads");
    const QString imported = tree.folder("imported");
    const QString granted = tree.folder("granted/inner");
    for (const char *file : {"Downloads/a.pdf", "imported/b.pdf", "granted/inner/c.pdf"})
        tree.file(file);
    // The grant is for the parent, while the watched folder is granted/inner, so a grant must
    // cover what lies below it.
    vellomar::core::FolderAccess::remember({tree.path("granted")});
    // Set to empty so that a value from the surrounding shell cannot allow the imported folder.
    qputenv("VELLOMAR_FILE_EXTRA_FOLDERS", QByteArray());
    const QList<FileRule> rules{ruleWith("q", {FileRuleCondition::extensionIn({"pdf"})}, FileRuleAction::quarantine())};
    PlanSettings settings;
    settings.now = kNow;
    settings.walk = WalkPermission::standard(downloads);
    // An import may pair the fixed Downloads id with any path: it counts for nothing.
    WatchedFolder disguised = watched(imported);
    disguised.id = kDownloadsFolderID;
    // The trailing slash on Downloads must not prevent the match with the standard folder. The
    // disguised folder adds nothing, which shows that permission follows the path and not the id.
    const auto items = plan({watched(downloads + "/"), disguised, watched(granted)}, rules, settings);
    EXPECT_EQ(describe(items), QStringList({"a.pdf → q → none", "c.pdf → q → none"}));

    qputenv("VELLOMAR_FILE_EXTRA_FOLDERS", (imported + ":/elsewhere").toUtf8());
    // The permission is built again once the variable has changed. The imported folder is now on
    // the colon-separated list, and the folder refused above yields its one item.
    settings.walk = WalkPermission::standard(downloads);
    EXPECT_EQ(plan({disguised}, rules, settings).size(), 1);
    qunsetenv("VELLOMAR_FILE_EXTRA_FOLDERS");
}

// A folder stored as typed must never be resolved against the working directory.
TEST(FileRuleEngine, EmptyOrRelativeFoldersAreNeverWalked)
{
    TestTree tree;
    tree.file("rel/a.pdf");
    const QString previous = QDir::currentPath();
    // From here "rel" would lead to a real folder with a matching PDF. The settings grant every
    // path, so only the refusal of relative and empty paths can keep the plan empty.
    ASSERT_TRUE(QDir::setCurrent(tree.root()));
    const QList<FileRule> rules{ruleWith("q", {FileRuleCondition::extensionIn({"pdf"})}, FileRuleAction::quarantine())};
    const auto items = plan({watched("rel"), watched(""), watched("./rel")}, rules, openSettings());
    // Restored before the check, because the working directory belongs to the whole process and
    // later tests would inherit it.
    QDir::setCurrent(previous);
    EXPECT_TRUE(items.isEmpty());
}

TEST(FileRuleEngine, NoFileIsOpenedWithoutADuplicateRule)
{
    TestTree tree;
    const QString inbox = tree.folder("inbox");
    tree.file("inbox/a.pdf");
    tree.file("inbox/b.jpg");
    // No fault is set in this test; the object serves only as a log of file operations.
    vellomar::platform::FaultPlan faults;
    FileRule rule = ruleWith("q", {FileRuleCondition::extensionIn({"pdf"})}, FileRuleAction::quarantine());
    FileRule disabledDuplicates = ruleWith("d", {FileRuleCondition::bare(Kind::exactDuplicate)}, FileRuleAction::quarantine());
    disabledDuplicates.isEnabled = false;
    PlanSettings settings = openSettings();
    // The context is not empty, so the absence of reads cannot be put down to a library with
    // nothing to compare. The only duplicate rule is disabled, and that alone must spare the
    // files.
    settings.context.exactKeeperByHash.insert("abc", "/lib/a.pdf");
    EXPECT_EQ(plan({watched(inbox)}, {rule, disabledDuplicates}, settings).size(), 1);
    // Listing the folder opens the folder; no file in it is opened.
    for (const auto &[operation, path] : faults.log())
        EXPECT_FALSE(operation == vellomar::platform::FileOperation::Open && path != inbox) << path.toStdString();
}

TEST(FileRuleEngine, DuplicateRulesHashInCandidateOrder)
{
    TestTree tree;
    const QString inbox = tree.folder("inbox");
    QList<vellomar::core::MediaItem> library;
    for (int i = 0; i < 12; ++i) {
        // Each file gets its own content: 0 gives 1000 bytes, and 10 gives "10" repeated 1010
        // times, or 2020 bytes. No two library files can then share a hash.
        const QByteArray contents = QByteArray::number(i).repeated(1000 + i);
        const QString libraryFile = tree.file(QStringLiteral("library/%1.bin").arg(i, 2, 10, QLatin1Char('0')), contents);
        // Even numbers are exact copies of the library file and odd ones differ by a suffix. The
        // padding to two digits makes name order equal number order; unpadded, "10" would sort
        // before "2".
        if (i % 2 == 0)
            tree.file(QStringLiteral("inbox/%1.bin").arg(i, 2, 10, QLatin1Char('0')), contents);
        else
            tree.file(QStringLiteral("inbox/%1.bin").arg(i, 2, 10, QLatin1Char('0')), contents + "changed");
        vellomar::core::MediaItem item;
        item.path = libraryFile;
        item.contentHash = vellomar::core::sha256File(libraryFile).value();
        library.append(item);
    }
    const QString unreadable = tree.file("inbox/99.bin", "gone");
    const QList<FileRule> rules{
        ruleWith("dup", {FileRuleCondition::bare(Kind::exactDuplicate)}, FileRuleAction::quarantine()),
        ruleWith("unique", {FileRuleCondition::bare(Kind::isUnique)}, FileRuleAction::sendToReview()),
    };
    PlanSettings settings = openSettings();
    settings.context = FileDuplicateContext::make(library, std::nullopt, 5);
    // Whatever the speed changes about the hashing, the items must still come back in candidate
    // order, which the loop below checks by index.
    settings.speed = vellomar::core::ScanSpeed::fast;
    // Created after the library files have been hashed, so the failure is in place only for the
    // plan. It concerns 99.bin alone, which sorts last and becomes item 12.
    vellomar::platform::FaultPlan faults;
    faults.failOperation(vellomar::platform::FileOperation::Open, QStringLiteral("99.bin"), EIO);
    const auto items = plan({watched(inbox)}, rules, settings);
    ASSERT_EQ(items.size(), 13);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].fileName, QStringLiteral("%1.bin").arg(i, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(items[i].ruleName, i % 2 == 0 ? QStringLiteral("dup") : QStringLiteral("unique"));
        // A keeper is named only where an exact library match exists; items from the "unique" rule
        // have none.
        EXPECT_EQ(items[i].keeperPath.has_value(), i % 2 == 0);
    }
    // A file that cannot be read has no content hash, so it counts as unique.
    EXPECT_EQ(items[12].ruleName, QStringLiteral("unique"));
    EXPECT_EQ(items[12].path, unreadable);
}
