/*
 * Pins the exact wording shown for conditions, actions, rules, sizes and pass notices. Most tests
 * run a table of inputs against literal texts, so a change of wording has to be made here as well.
 * The summaries build on one another: a rule's text joins the texts of its conditions, and the
 * size conditions use the same short byte format that is tested separately. One test changes the
 * process-wide number locale and puts it back itself.
 */
#include "filerules/FileRuleTexts.h"

#include "filerules/FileRulePaths.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

using namespace vellomar::filerules;
using vellomar::core::MediaKind;
using Kind = FileRuleConditionKind;

TEST(FileRuleTexts, ConditionPhrases)
{
    // Eleven entries, of which the cases use the first six and then the whole list. Exactly six
    // are shown without an ellipsis; beyond that the first six are shown and the ellipsis stands
    // for the rest.
    const QStringList installers{"dmg", "pkg", "zip", "tar", "gz", "tgz", "7z", "rar", "iso", "xip", "ipa"};
    // Numbers are inserted as they are, without a singular form or a range check, hence "1 days"
    // and "-2 days". An empty text or list leaves a gap in the phrase instead of changing it.
    const struct {
        FileRuleCondition condition;
        QString phrase;
    } cases[] = {
        {FileRuleCondition::extensionIn(installers.mid(0, 6)), "Extension is .dmg, .pkg, .zip, .tar, .gz, .tgz"},
        {FileRuleCondition::extensionIn(installers), "Extension is .dmg, .pkg, .zip, .tar, .gz, .tgz…"},
        {FileRuleCondition::extensionIn({}), "Extension is "},
        {FileRuleCondition::withNumber(Kind::olderThanDays, 1), "Older than 1 days"},
        {FileRuleCondition::withNumber(Kind::createdNewerThanDays, 0), "Created within 0 days"},
        {FileRuleCondition::withNumber(Kind::createdOlderThanDays, 5), "Created more than 5 days ago"},
        {FileRuleCondition::withNumber(Kind::modifiedOlderThanDays, -2), "Modified more than -2 days ago"},
        {FileRuleCondition::withNumber(Kind::addedOlderThanDays, 9), "Added more than 9 days ago"},
        {FileRuleCondition::withText(Kind::nameContains, ""), "Name contains “”"},
        {FileRuleCondition::withText(Kind::nameStartsWith, "IMG"), "Name starts with “IMG”"},
        {FileRuleCondition::withText(Kind::nameMatches, "*.pdf"), "Name matches “*.pdf”"},
        {FileRuleCondition::withText(Kind::hasTag, "Red"), "Has tag “Red”"},
        {FileRuleCondition::withNumber(Kind::sizeGreaterThan, 1048576), "Larger than 1.0 MB"},
        {FileRuleCondition::withNumber(Kind::sizeLessThan, 1536), "Smaller than 2 KB"},
        {FileRuleCondition::withNumber(Kind::nearDuplicate, 5), "Near-duplicate photo (distance ≤ 5)"},
        {FileRuleCondition::bare(Kind::exactDuplicate), "Exact duplicate of a scanned library file"},
        {FileRuleCondition::bare(Kind::isUnique), "Unique (no exact library match)"},
        {FileRuleCondition::ofKind(MediaKind::document), "Kind is Documents"},
        {FileRuleCondition::ofKind(MediaKind::audio), "Kind is Audio"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.phrase.toStdString());
        EXPECT_EQ(summary(c.condition), c.phrase);
    }
}

TEST(FileRuleTexts, ActionPhrasesShowTheHomeAsTilde)
{
    // Only paths below this folder are shortened: "/Users/me/Sorted" becomes "~/Sorted", while
    // "/Volumes/Backup" stays whole. YYYY/MM and {name}.{ext} are shown as placeholders and not
    // filled in.
    const QString home = QStringLiteral("/Users/me");
    const struct {
        FileRuleAction action;
        QString phrase;
    } cases[] = {
        {FileRuleAction::moveToFolder("/Users/me/Downloads/Filed"), "Move to ~/Downloads/Filed"},
        {FileRuleAction::copyToFolder("/Volumes/Backup"), "Copy to /Volumes/Backup"},
        {FileRuleAction::sortIntoPattern("/Users/me/Downloads/Filed", "PDFs"), "Sort into ~/Downloads/Filed/PDFs"},
        {FileRuleAction::sortIntoYearMonth("/Users/me/Sorted"), "Sort into ~/Sorted/YYYY/MM"},
        {FileRuleAction::rename("{name}.{ext}"), "Rename to {name}.{ext}"},
        {FileRuleAction::addTags({}), "Add tags "},
        {FileRuleAction::removeTags({"Red", "Blue"}), "Remove tags Red, Blue"},
        {FileRuleAction::quarantine(), "Move to Quarantine"},
        {FileRuleAction::sendToReview(), "Send to Review"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.phrase.toStdString());
        EXPECT_EQ(summary(c.action, home), c.phrase);
    }
}

TEST(FileRuleTexts, RulePhraseJoinsByMatchMode)
{
    FileRule rule;
    rule.conditions = {FileRuleCondition::withText(Kind::nameContains, "screenshot"),
                       FileRuleCondition::withText(Kind::nameContains, "screen shot")};
    rule.matchMode = FileRuleMatchMode::any;
    EXPECT_EQ(summary(rule), QStringLiteral("Name contains “screenshot” or Name contains “screen shot”"));
    rule.matchMode = FileRuleMatchMode::all;
    EXPECT_EQ(summary(rule), QStringLiteral("Name contains “screenshot” and Name contains “screen shot”"));
    // With no conditions left the summary is empty, without a stray "and" or "or".
    rule.conditions.clear();
    EXPECT_EQ(summary(rule), QString());
}

TEST(FileRuleTexts, ShortByteCounts)
{
    // The unit is chosen before rounding, so 1048575 is still shown in KB and rounds up to "1024
    // KB", and one byte less than a gigabyte gives "1024.0 MB". KB has no decimals and exact
    // halves go to the even number: 1536 is 1.5 and gives 2, and 2560 is 2.5 and also gives 2.
    // Negative counts such as -5 stay in bytes.
    const struct {
        int64_t bytes;
        const char *text;
    } cases[] = {
        {0, "0 B"},          {1023, "1023 B"},       {1024, "1 KB"},         {1536, "2 KB"},
        {2560, "2 KB"},      {1048575, "1024 KB"},   {1048576, "1.0 MB"},    {5368709120LL, "5.0 GB"},
        {-5, "-5 B"},        {1073741823, "1024.0 MB"}, {1073741824, "1.0 GB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(formatByteCountShort(c.bytes), QString::fromLatin1(c.text));
    }
}

TEST(FileRuleTexts, ByteCountsKeepThePointInACommaLocale)
{
    // A null argument only asks for the current locale. The answer is copied into a string because
    // the returned pointer need not stay valid after the next setlocale call.
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // A failed call leaves the locale unchanged, so skipping here needs no restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    // 1572864 is 1.5 times 1048576. Formatting that followed the German locale would write "1,5
    // MB".
    EXPECT_EQ(formatByteCountShort(1572864), QStringLiteral("1.5 MB"));
    // The locale applies to the whole process. EXPECT_EQ does not leave the test when it fails, so
    // this line is reached in either case.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FileRuleTexts, ConditionTitlesInPickerOrder)
{
    QStringList titles;
    // The order comes from kAllConditionKinds, so adding or moving a kind there must be matched in
    // the list below.
    for (Kind kind : kAllConditionKinds)
        titles.append(title(kind));
    EXPECT_EQ(titles, QStringList({"Kind", "Extension", "Name contains", "Name starts with", "Name matches",
                                   "Older than (modified)", "Created older than", "Created within", "Modified older than",
                                   "Added older than", "Larger than", "Smaller than", "Has file manager tag",
                                   "Exact duplicate of library", "Near-duplicate photo", "Unique (not in library)"}));
}

TEST(FileRuleTexts, PassNoticesCountTheFilesStillBeingWritten)
{
    // With nobody waiting the notice is returned unchanged. If nothing else was done, the text
    // becomes a "yet" sentence with singular or plural wording, so 1 gives "1 file is" and 3 gives
    // "3 files are". If something was done, the count is appended after a middle dot, in the same
    // form for 1 and 12.
    const struct {
        const char *notice;
        bool didOther;
        int waiting;
        const char *said;
    } cases[] = {
        {"Nothing to file.", false, 0, "Nothing to file."},
        {"Nothing to file.", false, 1, "Nothing to file yet: 1 file is still being written."},
        {"Nothing to file.", false, 3, "Nothing to file yet: 3 files are still being written."},
        {"moved 2 · copied 1", true, 0, "moved 2 · copied 1"},
        {"moved 2 · copied 1", true, 1, "moved 2 · copied 1 · 1 still being written."},
        {"2 failed", true, 12, "2 failed · 12 still being written."},
    };
    // The texts are read as UTF-8 because the middle dot takes more than one byte.
    for (const auto &c : cases)
        EXPECT_EQ(passNoticeWithFilesStillBeingWritten(QString::fromUtf8(c.notice), c.didOther, c.waiting),
                  QString::fromUtf8(c.said))
            << c.notice << " with " << c.waiting;
}
