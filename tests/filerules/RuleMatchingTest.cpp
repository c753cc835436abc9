/*
 * Checks how filing rules are matched against a file: single conditions, conditions that ask about
 * library duplicates, the order in which rules chain, the hashes that rules call for, and name
 * patterns. The candidates are built in memory and handed to the matching functions with a fixed
 * time and a duplicate context, so the results do not depend on the clock. The larger tests are
 * tables whose label or pattern is traced, so a failing row names itself. The rows mostly come in
 * pairs on either side of a limit, and changing one side alone loses the check of where the limit
 * lies.
 */
#include "filerules/RuleMatching.h"

#include "filerules/NameGlob.h"
#include "RulesTestTree.h"

#include <gtest/gtest.h>

using namespace vellomar::filerules;
using vellomar::filerules::testing::candidateAt;
using vellomar::core::MediaKind;
using Kind = FileRuleConditionKind;

namespace {

// The fixed present of these tests. Rows one millisecond or one byte from a limit would be
// unreliable if the time came from the running clock.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1750000000, Qt::UTC);

QDateTime daysBefore(double days)
{
    // The product is made in floating point and cast to 64 bits because it outgrows a 32-bit
    // integer: 31 days are 2,678,400,000 ms, above 2,147,483,647.
    return kNow.addMSecs(static_cast<qint64>(-days * 86400000.0));
}

// Rules made here stop the chain after a match unless told otherwise, so a test that expects
// several rules in the result must pass false for the earlier ones.
FileRule ruleWith(QList<FileRuleCondition> conditions, FileRuleMatchMode mode = FileRuleMatchMode::all,
                  bool stopAfterMatch = true, QString name = QStringLiteral("R"))
{
    // Whether the rule is enabled and which folders it is bound to stay at the defaults of
    // FileRule; the chaining test relies on these meaning enabled and bound to no folder.
    FileRule rule;
    rule.id = QUuid::createUuid();
    rule.name = std::move(name);
    rule.matchMode = mode;
    rule.conditions = std::move(conditions);
    rule.action = FileRuleAction::quarantine();
    rule.stopAfterMatch = stopAfterMatch;
    return rule;
}

} // namespace

// Each row evaluates one condition alone, without a rule around it. Empty texts, empty lists and
// negative day counts hold for no file, so a half-filled condition cannot sweep up a whole folder.
TEST(RuleMatching, ConditionTable)
{
    FileCandidate invoice = candidateAt("/d/invoice.pdf");
    // Both size comparisons are strict: at 1048576 bytes the file is neither larger nor smaller
    // than 1048576, but it is larger than 1048575.
    invoice.byteSize = 1048576;
    // The blank after "Work" is deliberate. The condition's tag is trimmed and the file's is not,
    // so "work" does not equal "Work ", while "  Red\n" becomes "Red" and finds "red" in any case.
    invoice.tags = {"red", "Work "};
    FileCandidate modified31 = candidateAt("/d/a.txt", daysBefore(31));
    FileCandidate modified29 = candidateAt("/d/a.txt", daysBefore(29));
    // With just a creation date, the general age condition falls back to it and holds at 31 days
    // against 30, while the condition on the modification date does not fall back and fails.
    FileCandidate createdOnly = candidateAt("/d/a.txt");
    createdOnly.createdAt = daysBefore(31);
    // A missing date fails an age condition even at a limit of 0 days; it is not taken as very
    // old.
    FileCandidate undated = candidateAt("/d/a.txt");
    FileCandidate createdNow = candidateAt("/d/a.txt");
    createdNow.createdAt = kNow;
    createdNow.addedAt = daysBefore(2);
    FileCandidate createdBefore = candidateAt("/d/a.txt");
    // One millisecond before the present is already outside "within 0 days", while a file created
    // exactly at the present is inside: that limit includes its edge.
    createdBefore.createdAt = kNow.addMSecs(-1);

    const struct {
        const char *label;
        FileRuleCondition condition;
        FileCandidate candidate;
        bool holds;
    } cases[] = {
        {"kind", FileRuleCondition::ofKind(MediaKind::document), invoice, true},
        {"kind other", FileRuleCondition::ofKind(MediaKind::photo), invoice, false},
        {"extension with dot and case", FileRuleCondition::extensionIn({".PDF"}), invoice, true},
        {"extension with blank", FileRuleCondition::extensionIn({" pdf"}), invoice, false},
        {"empty extension list", FileRuleCondition::extensionIn({}), invoice, false},
        {"contains any case", FileRuleCondition::withText(Kind::nameContains, "VOICE"), invoice, true},
        {"contains empty", FileRuleCondition::withText(Kind::nameContains, ""), invoice, false},
        {"starts with", FileRuleCondition::withText(Kind::nameStartsWith, "INV"), invoice, true},
        {"starts with empty", FileRuleCondition::withText(Kind::nameStartsWith, ""), invoice, false},
        {"older 30 at 31", FileRuleCondition::withNumber(Kind::olderThanDays, 30), modified31, true},
        {"older 30 at 29", FileRuleCondition::withNumber(Kind::olderThanDays, 30), modified29, false},
        {"older falls back to created", FileRuleCondition::withNumber(Kind::olderThanDays, 30), createdOnly, true},
        {"older without dates", FileRuleCondition::withNumber(Kind::olderThanDays, 0), undated, false},
        {"older negative", FileRuleCondition::withNumber(Kind::olderThanDays, -1), modified31, false},
        {"modified older", FileRuleCondition::withNumber(Kind::modifiedOlderThanDays, 30), createdOnly, false},
        {"created older", FileRuleCondition::withNumber(Kind::createdOlderThanDays, 30), createdOnly, true},
        {"created within 0 at now", FileRuleCondition::withNumber(Kind::createdNewerThanDays, 0), createdNow, true},
        {"created within 0 before now", FileRuleCondition::withNumber(Kind::createdNewerThanDays, 0), createdBefore, false},
        {"added older", FileRuleCondition::withNumber(Kind::addedOlderThanDays, 1), createdNow, true},
        {"added without date", FileRuleCondition::withNumber(Kind::addedOlderThanDays, 0), undated, false},
        {"larger is strict", FileRuleCondition::withNumber(Kind::sizeGreaterThan, 1048576), invoice, false},
        {"larger", FileRuleCondition::withNumber(Kind::sizeGreaterThan, 1048575), invoice, true},
        {"smaller is strict", FileRuleCondition::withNumber(Kind::sizeLessThan, 1048576), invoice, false},
        {"tag trimmed and any case", FileRuleCondition::withText(Kind::hasTag, "  Red\n"), invoice, true},
        {"file tags are not trimmed", FileRuleCondition::withText(Kind::hasTag, "work"), invoice, false},
        {"empty tag", FileRuleCondition::withText(Kind::hasTag, " "), invoice, false},
        {"unique without hash", FileRuleCondition::bare(Kind::isUnique), invoice, true},
        {"exact without hash", FileRuleCondition::bare(Kind::exactDuplicate), invoice, false},
    };
    // An empty context knows no library file, and the rows for exact and unique use a file without
    // a hash: it counts as unique, never as a duplicate.
    const FileDuplicateContext none;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(matches(c.condition, c.candidate, kNow, none), c.holds);
    }
}

TEST(RuleMatching, DuplicateConditionsUseTheLibraryButNeverTheFileItself)
{
    FileDuplicateContext context;
    // Maps a content hash to the path of the file that is kept. A file with that hash is a
    // duplicate unless its own path is the keeper's, which is why photo is one and keeper is not.
    context.exactKeeperByHash.insert("h", "/lib/keeper.jpg");
    const vellomar::core::PictureTone tone{120, 40};
    // The first entry is the photo itself at distance 0. The second differs in one bit, 1111
    // against 0111, so its distance is 1.
    context.nearHashes = {{0b1111, "/d/photo.jpg", tone}, {0b0111, "/lib/near.jpg", tone}};
    // The extra "./" makes the path differ as text from the library's entry. It must still be
    // recognised as the same file, or the photo would be its own near duplicate.
    FileCandidate photo = candidateAt("/d/./photo.jpg");
    photo.contentHash = "h";
    photo.perceptualHash = 0b1111;
    photo.pictureTone = tone;
    FileCandidate keeper = candidateAt("/lib/keeper.jpg");
    keeper.contentHash = "h";
    FileCandidate video = candidateAt("/d/clip.mov");
    video.perceptualHash = 0b1111;

    EXPECT_TRUE(matches(FileRuleCondition::bare(Kind::exactDuplicate), photo, kNow, context));
    EXPECT_FALSE(matches(FileRuleCondition::bare(Kind::isUnique), photo, kNow, context));
    EXPECT_FALSE(matches(FileRuleCondition::bare(Kind::exactDuplicate), keeper, kNow, context));
    EXPECT_TRUE(matches(FileRuleCondition::bare(Kind::isUnique), keeper, kNow, context));
    EXPECT_TRUE(matches(FileRuleCondition::withNumber(Kind::nearDuplicate, 1), photo, kNow, context));
    // At limit 0 just the photo's own entry is close enough, so a match here would mean the file
    // had been compared with itself.
    EXPECT_FALSE(matches(FileRuleCondition::withNumber(Kind::nearDuplicate, 0), photo, kNow, context));
    // The clip carries the same hash as a library picture and the limit is wide, yet it is no near
    // duplicate: a close hash alone does not decide.
    EXPECT_FALSE(matches(FileRuleCondition::withNumber(Kind::nearDuplicate, 64), video, kNow, context));

    // The condition brings its own distance as its number, but nearestNearDuplicate takes none, so
    // its limit comes from the context.
    context.maxNearDistance = 1;
    const auto near = nearestNearDuplicate(photo, context);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->path, QStringLiteral("/lib/near.jpg"));
    EXPECT_EQ(near->distance, 1);

    // The same check as the scan's grouping: a flat library picture (a pale page, a dusk sky)
    // or one far apart in brightness is no near duplicate, however close its hash.
    for (const vellomar::core::PictureTone &other : {vellomar::core::PictureTone{120, 3}, vellomar::core::PictureTone{200, 40}}) {
        // The hash equals the photo's, distance 0, so the tone alone can refuse the match. Each
        // tone differs from {120, 40} in one number, which tests the two checks separately.
        context.nearHashes = {{0b1111, "/lib/other.jpg", other}};
        EXPECT_FALSE(matches(FileRuleCondition::withNumber(Kind::nearDuplicate, 5), photo, kNow, context));
        EXPECT_FALSE(nearestNearDuplicate(photo, context));
    }
}

TEST(RuleMatching, RulesChainUntilOneStopsAndSkipOtherFolders)
{
    const FileCandidate file = candidateAt("/d/report.pdf");
    const FileRule keepsGoing = ruleWith({FileRuleCondition::extensionIn({"pdf"})}, FileRuleMatchMode::all, false, "first");
    const FileRule stops = ruleWith({FileRuleCondition::withText(Kind::nameContains, "report")}, FileRuleMatchMode::all, true, "second");
    const FileRule never = ruleWith({FileRuleCondition::extensionIn({"pdf"})}, FileRuleMatchMode::all, true, "third");
    // No conditions means no match, also in the mode where one is enough. This rule and the
    // disabled one stand first and would stop the chain, so a wrong match by either would hide the
    // expected names.
    FileRule empty = ruleWith({}, FileRuleMatchMode::any);
    FileRule disabled = ruleWith({FileRuleCondition::extensionIn({"pdf"})});
    disabled.isEnabled = false;
    FileRule elsewhere = ruleWith({FileRuleCondition::extensionIn({"pdf"})}, FileRuleMatchMode::all, false, "elsewhere");
    // A fresh id equals no other folder's, so this rule is skipped when a folder is given. Without
    // a folder the restriction is not applied, and the rule comes first in the second result.
    elsewhere.folderIDs = {QUuid::createUuid()};

    // The list order is the order of evaluation: "second" stops the chain, so "third" is left out
    // although its condition holds.
    const QList<FileRule> rules{empty, disabled, elsewhere, keepsGoing, stops, never};
    const FileDuplicateContext none;
    QStringList names;
    for (const FileRule &rule : matchingRules(rules, file, kNow, QUuid::createUuid(), none))
        names.append(rule.name);
    EXPECT_EQ(names, QStringList({"first", "second"}));
    names.clear();
    for (const FileRule &rule : matchingRules(rules, file, kNow, std::nullopt, none))
        names.append(rule.name);
    EXPECT_EQ(names, QStringList({"elsewhere", "first", "second"}));

    const FileRule anyRule = ruleWith({FileRuleCondition::extensionIn({"doc"}), FileRuleCondition::extensionIn({"pdf"})},
                                      FileRuleMatchMode::any);
    EXPECT_EQ(matchingRules({anyRule}, file, kNow, std::nullopt, none).size(), 1);
    FileRule allRule = anyRule;
    allRule.matchMode = FileRuleMatchMode::all;
    EXPECT_TRUE(matchingRules({allRule}, file, kNow, std::nullopt, none).isEmpty());
    // In the any mode the summary names the conditions that hold, here just the second. In the all
    // mode it names both, even for x.txt, which meets neither: the summary does not test the match
    // again.
    EXPECT_EQ(matchedSummary(anyRule, file, kNow, none), QStringLiteral("Extension is .pdf"));
    EXPECT_EQ(matchedSummary(allRule, candidateAt("/d/x.txt"), kNow, none),
              QStringLiteral("Extension is .doc and Extension is .pdf"));
}

TEST(RuleMatching, OnlyDuplicateConditionsOfEnabledRulesNeedHashes)
{
    // Being unique is the opposite of being an exact duplicate, so it needs the content hash too,
    // but not the perceptual one.
    FileRule duplicates = ruleWith({FileRuleCondition::bare(Kind::isUnique)});
    EXPECT_TRUE(hashNeeds({duplicates}).exact);
    EXPECT_FALSE(hashNeeds({duplicates}).near);
    duplicates.isEnabled = false;
    EXPECT_FALSE(rulesNeedHashes({duplicates}));
    EXPECT_TRUE(hashNeeds({ruleWith({FileRuleCondition::withNumber(Kind::nearDuplicate, 3)})}).near);
    EXPECT_FALSE(rulesNeedHashes({ruleWith({FileRuleCondition::extensionIn({"pdf"})})}));
}

// Only * and ? are special; brackets, dots, ^ and | stand for themselves. The pattern is trimmed,
// and a blank one matches nothing, not even an empty name. Wildcards do not cross a line break,
// though a literal one in the pattern matches. In "a*b*c" against "aXbYbZc" a star must be able to
// run past a later b.
TEST(NameGlob, MatchesWholeNamesWithoutRegardToCase)
{
    const struct {
        const char *pattern;
        const char *name;
        bool matches;
    } cases[] = {
        {"IMG_????.jpg", "img_0001.JPG", true},
        {"IMG_????.jpg", "IMG_01.jpg", false},
        {"report (final).pdf", "Report (Final).pdf", true},
        {"a.c", "abc", false},
        {"[ab]*", "a", false},
        {"[ab]*", "[ab]x", true},
        {"^x$|y", "^x$|y", true},
        {"   ", "   ", false},
        {"", "", false},
        {" *.pdf\n", "x.pdf", true},
        {"*", "", true},
        {"*", "line\nbreak", false},
        {"?", "\n", false},
        {"line\nbreak", "line\nbreak", true},
        {"*.pdf", "x.pdf.zip", false},
        {"ÉTÉ*", "été 2024.jpg", true},
        {"?.jpg", "😀.jpg", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        // Decoding as UTF-8 matters for the accented and emoji rows. The emoji takes two UTF-16
        // units in a QString, yet one ? must cover it.
        EXPECT_EQ(nameMatchesGlob(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name)), c.matches);
    }
}

// Imported patterns run every few seconds: one built to make a backtracking matcher explode
// must still be answered at once.
TEST(NameGlob, PathologicalPatternsAnswerWithoutBacktracking)
{
    // The name holds no c, so the first pattern fails only after its stars could have been placed
    // in a huge number of ways; the second, without the c, matches. The last call joins 50 stars
    // in a row with a long name that lacks the final b.
    const QString name = QString(200, QLatin1Char('a'));
    EXPECT_FALSE(nameMatchesGlob(QStringLiteral("*a*a*a*a*a*a*a*a*a*a*a*a*c"), name));
    EXPECT_TRUE(nameMatchesGlob(QStringLiteral("*a*a*a*a*a*a*a*a*a*a*a*a*"), name));
    EXPECT_FALSE(nameMatchesGlob(QString(50, QLatin1Char('*')) + QStringLiteral("b"), QString(5000, QLatin1Char('a'))));
}
