/*
 * Applies hand-built rule plans to files in a temporary tree and checks both the reported outcome
 * and what is left on disk. A test writes its files, builds plan items with itemFor and passes
 * them through applyNow to applyPlan, which sorts them into moved, copied, inPlace, toQuarantine,
 * toReview, errors and a count of skipped ones. Where a test injects failures, the FaultPlan must
 * be alive while the plan is applied. The last two tests touch no files: they check the log
 * entries and notice texts made from an outcome or from plain counts.
 */
#include "RulesControllerTestSupport.h"
#include "RulesTestTree.h"

#include "core/files/RemovalGate.h"
#include "filerules/FileRulesApply.h"
#include "platform/FileIdentity.h"
#include "platform/FileTags.h"
#include "support/FaultPlan.h"

#include <QDir>
#include <QFileInfo>

using namespace vellomar;
using namespace vellomar::filerules;
using vellomar::filerules::testing::TestTree;
namespace rt = vellomar::filerules::testing;

namespace {

// The files of these tests are written just before they are applied: a copy would wait for
// them to be quiet (the tests of moves across file systems look at that).
FileRuleApplyOutcome applyNow(const QList<FileRulePlanItem> &plan)
{
    const core::RemovalGate gate;
    return applyPlan(plan, gate, {.stop = {}, .quietAcrossFileSystems = {}});
}

// Builds an item as if a planner had made it, with a fresh rule ID each time. It leaves seen and
// keeperPath unset, so a test that depends on either sets it on the returned item before applying.
FileRulePlanItem itemFor(const QString &path, const FileRuleAction &action, const std::optional<QString> &destination)
{
    FileRulePlanItem item;
    item.path = path;
    item.fileName = QFileInfo(path).fileName();
    item.ruleID = QUuid::createUuid();
    item.ruleName = QStringLiteral("Rule");
    item.action = action;
    item.destinationPath = destination;
    return item;
}

// Probes by writing an empty tag list, which also clears the tags the file had. Call it before
// giving the file the tags a test relies on.
bool supportsTags(const QString &path) { return platform::writeTags(path, {}).ok(); }

TEST(FileRulesApply, MovesFileIntoNewFoldersAndNumbersATakenName)
{
    TestTree tree;
    const QString a = tree.file(QStringLiteral("in/a.txt"), "a");
    const QString b = tree.file(QStringLiteral("in/b.txt"), "b");
    tree.file(QStringLiteral("out/b.txt"), "other");
    const QString deep = tree.path(QStringLiteral("new/deeper/a.txt"));
    // The two moves cover both cases: the first needs two folders that do not exist yet, the
    // second aims at a name that is already taken.
    const auto outcome = applyNow({
        itemFor(a, FileRuleAction::moveToFolder(tree.path(QStringLiteral("new/deeper"))), deep),
        itemFor(b, FileRuleAction::moveToFolder(tree.path(QStringLiteral("out"))), tree.path(QStringLiteral("out/b.txt"))),
    });
    // An ASSERT, because the lines below index the list and must not run when a move is missing.
    ASSERT_EQ(outcome.moved.size(), 2);
    EXPECT_TRUE(QFile::exists(deep));
    // The number goes before the extension, so a taken "b.txt" becomes "b 2.txt", and the reported
    // destination is the name really used, not the planned one.
    EXPECT_EQ(outcome.moved[1].destinationPath, tree.path(QStringLiteral("out/b 2.txt")));
    EXPECT_EQ(rt::readAll(tree.path(QStringLiteral("out/b.txt"))), QByteArray("other"));
    // The tree's root stands in for the home folder here, which is why the summary below shortens
    // the path to "~/out/b 2.txt".
    const auto entries = activityEntries(outcome, QDateTime::currentDateTime(), tree.root());
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].summary, QStringLiteral("Moved → ~/out/b 2.txt"));
    EXPECT_EQ(entries[1].sourcePath, b);
}

TEST(FileRulesApply, SkipsWhatChangesNothingAndReportsWhatCannotBeDone)
{
    TestTree tree;
    const QString kept = tree.file(QStringLiteral("kept.txt"));
    const QString gone = tree.path(QStringLiteral("gone.txt"));
    const QString file = tree.file(QStringLiteral("file.txt"));
    // A relative folder with no planned destination is the case that must be reported rather than
    // skipped. The rule gets its own name because the error text quotes it.
    FileRulePlanItem noFolder = itemFor(file, FileRuleAction::moveToFolder(QStringLiteral("relative")), std::nullopt);
    noFolder.ruleName = QStringLiteral("Sort receipts");
    const auto outcome = applyNow({
        itemFor(kept, FileRuleAction::rename(QStringLiteral("{name}.{ext}")), kept),
        itemFor(gone, FileRuleAction::moveToFolder(tree.root()), tree.path(QStringLiteral("x/gone.txt"))),
        itemFor(gone, FileRuleAction::quarantine(), std::nullopt),
        itemFor(gone, FileRuleAction::sendToReview(), std::nullopt),
        noFolder,
        itemFor(kept, FileRuleAction::quarantine(), std::nullopt),
    });
    // The rename to its own path is one skip, and two of the three items for the missing file are
    // the others. The third of those gives the first error.
    EXPECT_EQ(outcome.skipped, 3);
    ASSERT_EQ(outcome.errors.size(), 2);
    EXPECT_TRUE(outcome.errors[0].startsWith(QStringLiteral("gone.txt: "))) << outcome.errors[0].toStdString();
    EXPECT_EQ(outcome.errors[1], QStringLiteral("file.txt: the rule “Sort receipts” names no folder it can file into."));
    // Quarantine items are only collected for the caller, so the file is still in its place
    // afterwards.
    ASSERT_EQ(outcome.toQuarantine.size(), 1);
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(QFile::exists(file));
}

// A copy rule ran every few seconds must not add "name 2", "name 3" … of the same file.
TEST(FileRulesApply, ACopyWhoseIdenticalFileIsAtTheTargetIsSkipped)
{
    TestTree tree;
    const QString source = tree.file(QStringLiteral("in/report.pdf"), "report");
    const QString target = tree.path(QStringLiteral("out/report.pdf"));
    const auto item = itemFor(source, FileRuleAction::copyToFolder(tree.path(QStringLiteral("out"))), target);
    EXPECT_EQ(applyNow({item}).copied.size(), 1);
    // The same item applied again finds its own earlier copy at the target, with equal content,
    // and so counts as skipped.
    const auto again = applyNow({item});
    EXPECT_TRUE(again.copied.isEmpty());
    EXPECT_EQ(again.skipped, 1);
    // The planner numbers the destination once the name is taken; still the same file.
    auto numbered = item;
    numbered.destinationPath = tree.path(QStringLiteral("out/report 2.pdf"));
    EXPECT_EQ(applyNow({numbered}).skipped, 1);
    EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("out/report 2.pdf"))));
    // A different file of the same name is still copied beside it.
    rt::writeAll(source, "changed report");
    // The item has no seen identity, so the rewritten source is not refused as changed since
    // planning. Its content now differs from out/report.pdf, and the copy takes the numbered name.
    const auto changed = applyNow({numbered});
    ASSERT_EQ(changed.copied.size(), 1);
    EXPECT_EQ(changed.copied[0].destinationPath, tree.path(QStringLiteral("out/report 2.pdf")));
}

// What was planned is what is filed: a file saved anew after planning stays where it is.
TEST(FileRulesApply, AFileChangedSincePlanningIsNeitherMovedNorCopied)
{
    TestTree tree;
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "move");
        const QString file = tree.file(QStringLiteral("in/report.pdf"), "planned");
        const QString out = tree.path(copy ? QStringLiteral("copies") : QStringLiteral("moved"));
        auto item = itemFor(file, copy ? FileRuleAction::copyToFolder(out) : FileRuleAction::moveToFolder(out),
                            out + QStringLiteral("/report.pdf"));
        // The identity must be taken before the file is rewritten below, since the difference
        // between the two is what makes the item refused.
        item.seen = platform::fileIdentity(file);
        ASSERT_TRUE(item.seen);
        // The new text has 26 bytes against 7 before, so the size differs even if both writes got
        // the same timestamp.
        rt::writeAll(file, "saved again after the plan");
        const auto outcome = applyNow({item});
        ASSERT_EQ(outcome.errors.size(), 1);
        EXPECT_TRUE(outcome.errors[0].contains(QStringLiteral("changed since it was planned")))
            << outcome.errors[0].toStdString();
        EXPECT_EQ(rt::readAll(file), QByteArray("saved again after the plan"));
        EXPECT_FALSE(QFile::exists(out + QStringLiteral("/report.pdf")));
    }
}

// A pass made the destination folders before the gate refused the move, so a refused or
// failed item left an empty folder behind; now a folder is made only for what is filed.
TEST(FileRulesApply, ADestinationFolderIsMadeOnlyWhenSomethingIsFiledIntoIt)
{
    TestTree tree;
    enum class Then { changed, failed, filed };
    for (const Then then : {Then::changed, Then::failed, Then::filed})
        for (const bool copy : {false, true}) {
            const std::string label = std::string(copy ? "copy, " : "move, ")
                + (then == Then::changed ? "changed" : then == Then::failed ? "failed" : "filed");
            // Written anew in each round, because a move that succeeded has taken the file away
            // and a changed round has left other content in it.
            const QString file = tree.file(QStringLiteral("in/report.pdf"), "planned");
            const QString top = tree.path(QStringLiteral("Filed"));
            const QString out = top + QStringLiteral("/2025/01");
            // Clears what a filed round made; otherwise the folder checks of the next round would
            // find the old folders.
            QDir(top).removeRecursively();
            auto item = itemFor(file, copy ? FileRuleAction::copyToFolder(out) : FileRuleAction::moveToFolder(out),
                                out + QStringLiteral("/report.pdf"));
            item.seen = platform::fileIdentity(file);
            if (then == Then::changed)
                rt::writeAll(file, "saved again after the plan");
            // Declared inside the loop so that an injected failure ends with its round and cannot
            // reach the next one.
            platform::FaultPlan faults;
            if (then == Then::failed)
                faults.failOperation(copy ? platform::FileOperation::Copy : platform::FileOperation::Rename,
                                     QStringLiteral("report.pdf"), EIO);
            const auto outcome = applyNow({item});
            EXPECT_EQ(outcome.errors.isEmpty(), then == Then::filed) << label;
            EXPECT_EQ(QFileInfo::exists(out), then == Then::filed) << label;
            // The topmost new folder is checked as well as the deepest, since removing only "01"
            // after a failure would still leave Filed/2025 behind.
            EXPECT_EQ(QFileInfo::exists(top), then == Then::filed) << label;
        }
}

TEST(FileRulesApply, TagChangesThatLeaveTheTagsAsTheyAreAreSkipped)
{
    TestTree tree;
    const QString file = tree.file(QStringLiteral("tagged.txt"));
    if (!supportsTags(file))
        GTEST_SKIP() << "the test folder's file system keeps no user attributes";
    ASSERT_TRUE(platform::writeTags(file, {QStringLiteral("Work")}).ok());
    // " work " matches the existing "Work" once trimmed and compared without case, so only "Red"
    // is new and "Work" keeps its spelling.
    const auto add = itemFor(file, FileRuleAction::addTags({QStringLiteral(" work "), QStringLiteral("Red")}), std::nullopt);
    EXPECT_EQ(applyNow({add}).inPlace.size(), 1);
    EXPECT_EQ(platform::readTags(file).value(), (QStringList{QStringLiteral("Work"), QStringLiteral("Red")}));
    const auto second = applyNow({add});
    EXPECT_TRUE(second.inPlace.isEmpty());
    EXPECT_EQ(second.skipped, 1);
    // Removal ignores case too: "RED" takes away "Red". Applied a second time it finds nothing to
    // remove and is skipped.
    const auto remove = itemFor(file, FileRuleAction::removeTags({QStringLiteral("RED")}), std::nullopt);
    EXPECT_EQ(applyNow({remove}).inPlace.size(), 1);
    EXPECT_EQ(platform::readTags(file).value(), QStringList{QStringLiteral("Work")});
    EXPECT_EQ(applyNow({remove}).skipped, 1);
    // Two tags that differ only in case, new to the file, are both added.
    const auto both = itemFor(file, FileRuleAction::addTags({QStringLiteral("x"), QStringLiteral("X")}), std::nullopt);
    EXPECT_EQ(applyNow({both}).inPlace.size(), 1);
    // "Work" is still there from before, and "x" and "X" make three.
    EXPECT_EQ(platform::readTags(file).value().size(), 3);
}

TEST(FileRulesApply, FailuresAtTheFaultSeamBecomeErrorsAndLeaveTheFile)
{
    TestTree tree;
    const QString a = tree.file(QStringLiteral("in/a.txt"));
    const QString b = tree.file(QStringLiteral("in/b.txt"));
    const QString c = tree.file(QStringLiteral("in/c.txt"));
    // Each item meets a different failing step: the rename of a move, the making of a folder, and
    // a copy.
    platform::FaultPlan faults;
    faults.failOperation(platform::FileOperation::Rename, QStringLiteral("a.txt"), ENOSPC);
    faults.failOperation(platform::FileOperation::MakeDirectory, QStringLiteral("blocked"), EACCES);
    faults.failOperation(platform::FileOperation::Copy, QStringLiteral("c.txt"), EIO);
    const auto outcome = applyNow({
        itemFor(a, FileRuleAction::moveToFolder(tree.path(QStringLiteral("out"))), tree.path(QStringLiteral("out/a.txt"))),
        itemFor(b, FileRuleAction::moveToFolder(tree.path(QStringLiteral("blocked"))), tree.path(QStringLiteral("blocked/b.txt"))),
        itemFor(c, FileRuleAction::copyToFolder(tree.path(QStringLiteral("out"))), tree.path(QStringLiteral("out/c.txt"))),
    });
    // One failure does not stop the pass: all three items are tried, and their errors come in plan
    // order.
    ASSERT_EQ(outcome.errors.size(), 3);
    EXPECT_TRUE(outcome.errors[0].startsWith(QStringLiteral("a.txt: ")));
    EXPECT_TRUE(outcome.errors[1].startsWith(QStringLiteral("b.txt: ")));
    EXPECT_TRUE(outcome.errors[2].startsWith(QStringLiteral("c.txt: ")));
    for (const QString &path : {a, b, c})
        EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("out/c.txt"))));
}

TEST(FileRulesApply, EntriesComeInOutcomeOrderWithTheirSummaries)
{
    FileRuleApplyOutcome outcome;
    // The first destination lies below the home "/h" given to activityEntries and is shortened to
    // "~/x/a"; the second lies outside it and is shown in full.
    outcome.moved = {itemFor(QStringLiteral("/h/a"), FileRuleAction::moveToFolder(QStringLiteral("/h/x")), QStringLiteral("/h/x/a")),
                     itemFor(QStringLiteral("/h/b"), FileRuleAction::moveToFolder(QStringLiteral("/elsewhere")), QStringLiteral("/elsewhere/b"))};
    auto quarantined = itemFor(QStringLiteral("/h/c"), FileRuleAction::quarantine(), std::nullopt);
    // Only an item with a keeper names it in its summary, so one quarantine item has a keeper and
    // the other has none.
    quarantined.keeperPath = QStringLiteral("/h/keep/c");
    outcome.toQuarantine = {quarantined, itemFor(QStringLiteral("/h/d"), FileRuleAction::quarantine(), std::nullopt)};
    outcome.toReview = {itemFor(QStringLiteral("/h/e"), FileRuleAction::sendToReview(), std::nullopt)};
    outcome.errors = {QStringLiteral("f: failed")};
    const auto entries = activityEntries(outcome, QDateTime::currentDateTime(), QStringLiteral("/h"));
    QStringList summaries;
    for (const auto &entry : entries)
        summaries.append(entry.summary);
    // Five entries come from six results: the error gives no entry.
    EXPECT_EQ(summaries, (QStringList{QStringLiteral("Moved → ~/x/a"), QStringLiteral("Moved → /elsewhere/b"),
                                      QStringLiteral("Quarantined (kept ~/keep/c)"), QStringLiteral("Quarantined"),
                                      QStringLiteral("Sent to Review")}));
}

TEST(FileRulesApply, NoticesCountWhatHappened)
{
    // Parts with a count of zero are left out, and when all are zero a sentence takes their place.
    EXPECT_EQ(appliedPassNotice(3, 1, 0, 0, 0, 1), QStringLiteral("moved 3 · copied 1 · 1 failed"));
    EXPECT_EQ(appliedPassNotice(0, 0, 2, 1, 1, 0), QStringLiteral("updated 2 · Quarantined 1 · review 1"));
    EXPECT_EQ(appliedPassNotice(0, 0, 0, 0, 0, 0), QStringLiteral("Nothing to file."));
    // The flag adds only the "Dry run · " prefix; the count decides between "file" and "files".
    EXPECT_EQ(dryRunNotice(2, true), QStringLiteral("Dry run · 2 files would be filed."));
    EXPECT_EQ(dryRunNotice(1, false), QStringLiteral("1 file would be filed."));
}

} // namespace
