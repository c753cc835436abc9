/*
 * These tests pin down the JSON form of rules, folders, activity log and trust settings by feeding
 * literal text to the decoders and comparing the result with values built in code. The helpers
 * splice one condition or action into an otherwise valid one-rule document, so a failure can come
 * only from the spliced part. Table tests for accepted input also encode the decoded value again
 * and look at the written keys, because several spellings can be read but one is written. Failures
 * are checked by key path where the position matters, and by ok() alone elsewhere.
 */
#include "filerules/FileRulesJson.h"

#include "filerules/FileRulePaths.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace vellomar::filerules;
using vellomar::core::MediaKind;
using Kind = FileRuleConditionKind;

namespace {

// The rule object is left open on purpose: the caller adds further keys or just the closing brace.
// Used without either, it is not valid JSON.
const QByteArray kRuleHead = R"({"id":"0A1B2C3D-0000-4000-8000-00000000000A","name":"R","action":{"type":"quarantine"})";

// A one-rule document whose rule has the given conditions JSON (an array).
QByteArray documentWithConditions(const QByteArray &conditions)
{
    return R"({"folders":[],"rules":[)" + kRuleHead + R"(,"conditions":)" + conditions + "}]}";
}

// The condition is wrapped in a one-element array, which is why error paths in the tests below
// start with rules[0].conditions[0].
Decoded<FileRulesDocument> decodeCondition(const QByteArray &condition)
{
    return decodeDocument(documentWithConditions("[" + condition + "]"));
}

QByteArray documentWithAction(const QByteArray &action)
{
    return R"({"folders":[],"rules":[{"id":"0A1B2C3D-0000-4000-8000-00000000000A","name":"R","action":)" + action + "}]}";
}

// Parses the encoder's actual output, so the tests see the keys as written rather than as held in
// memory. The document must hold at least one rule.
nlohmann::json writtenFirstRule(const FileRulesDocument &document)
{
    return nlohmann::json::parse(encodeDocument(document).toStdString())["rules"][0];
}

} // namespace

// A condition object may carry several known keys, yet gives one condition. The winner depends on
// the decoder's own key order, not on the order in the text:
// {"nameContains":"x","olderThanDays":3} reads as olderThanDays 3.
TEST(FileRulesJson, ConditionObjectsReadByTheFirstKeyInTheFixedOrder)
{
    struct Case {
        const char *json;
        FileRuleCondition expected;
        // Differs from the key that was read where a second spelling is accepted: "kind" is read,
        // but "fileKind" is written.
        const char *writtenKey;
    };
    // A flag set to false and a key set to null count as absent, so the next known key is used.
    // The number 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992, so
    // it shows that sizes stay integers all the way.
    const Case cases[] = {
        {R"({"exactDuplicate":false,"hasTag":"Red"})", FileRuleCondition::withText(Kind::hasTag, "Red"), "hasTag"},
        {R"({"nameContains":"x","olderThanDays":3})", FileRuleCondition::withNumber(Kind::olderThanDays, 3), "olderThanDays"},
        {R"({"kind":"video"})", FileRuleCondition::ofKind(MediaKind::video), "fileKind"},
        {R"({"fileKind":"photo","kind":"video"})", FileRuleCondition::ofKind(MediaKind::photo), "fileKind"},
        {R"({"extensions":["PDF",".Zip"]})", FileRuleCondition::extensionIn({"pdf", ".zip"}), "extensions"},
        {R"({"extensions":[]})", FileRuleCondition::extensionIn({}), "extensions"},
        {R"({"exactDuplicate":true,"isUnique":true})", FileRuleCondition::bare(Kind::exactDuplicate), "exactDuplicate"},
        {R"({"nearDuplicate":4,"isUnique":true})", FileRuleCondition::withNumber(Kind::nearDuplicate, 4), "nearDuplicate"},
        {R"({"isUnique":true})", FileRuleCondition::bare(Kind::isUnique), "isUnique"},
        {R"({"sizeGreaterThan":9007199254740993})", FileRuleCondition::withNumber(Kind::sizeGreaterThan, 9007199254740993LL),
         "sizeGreaterThan"},
        {R"({"sizeLessThan":null,"nameStartsWith":"IMG"})", FileRuleCondition::withText(Kind::nameStartsWith, "IMG"),
         "nameStartsWith"},
        {R"({"nameMatches":"a\/b*"})", FileRuleCondition::withText(Kind::nameMatches, "a/b*"), "nameMatches"},
        {R"({"addedOlderThanDays":-1})", FileRuleCondition::withNumber(Kind::addedOlderThanDays, -1), "addedOlderThanDays"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto decoded = decodeCondition(c.json);
        // Must be an ASSERT, since value() is used right after. It ends the whole test, so rows
        // after a failing one are not run.
        ASSERT_TRUE(decoded.ok()) << decoded.error().description.toStdString();
        const FileRuleCondition read = decoded.value().rules.at(0).conditions.at(0);
        EXPECT_EQ(read, c.expected);
        // Exactly one key may be written, even when the input had two; otherwise the losing key
        // would come back on the next read.
        const nlohmann::json written = writtenFirstRule(decoded.value())["conditions"][0];
        ASSERT_EQ(written.size(), 1u);
        EXPECT_TRUE(written.contains(c.writtenKey));
    }
}

// One bad condition rejects the entire document instead of being skipped, since a rule that lost a
// condition would match more files than the user meant.
TEST(FileRulesJson, BadConditionsFailTheWholeDocumentWithTheirKeyPath)
{
    struct Case {
        const char *json;
        const char *codingPath;
        const char *description; // empty: any
    };
    // The path tells two failures apart: with no usable key it stops at the condition, and with a
    // bad value it goes on to the key, or to the element as in extensions[1]. The last number is
    // 2^64 - 1, above the signed 64-bit limit of 9223372036854775807, and must fail rather than
    // wrap to -1.
    const Case cases[] = {
        {R"({"exactDuplicate":false})", "rules[0].conditions[0]", "Unknown FileRuleCondition"},
        {R"({})", "rules[0].conditions[0]", "Unknown FileRuleCondition"},
        {R"({"olderThanDays":"3"})", "rules[0].conditions[0].olderThanDays", ""},
        {R"({"olderThanDays":2.5})", "rules[0].conditions[0].olderThanDays", ""},
        {R"({"fileKind":"Photo"})", "rules[0].conditions[0].fileKind", ""},
        {R"({"exactDuplicate":1})", "rules[0].conditions[0].exactDuplicate", ""},
        {R"({"extensions":["pdf",3]})", "rules[0].conditions[0].extensions[1]", ""},
        {R"({"sizeGreaterThan":18446744073709551615})", "rules[0].conditions[0].sizeGreaterThan", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto decoded = decodeCondition(c.json);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error().codingPath, QString::fromLatin1(c.codingPath));
        // An empty description starts with the terminating zero, so such a row checks the path
        // alone.
        if (*c.description) {
            EXPECT_EQ(decoded.error().description, QString::fromLatin1(c.description));
        }
    }
}

TEST(FileRulesJson, ActionsReadWithTheirDefaultsAndWriteOnlyTheirOwnKeys)
{
    struct Case {
        const char *json;
        FileRuleAction expected;
        std::vector<std::string> writtenKeys;
    };
    // Optional parts get defaults on reading and are then written out: a rename without a pattern
    // comes back with "type" and "pattern". A key that the type does not use, such as the path of
    // a quarantine, is accepted but not written again.
    const Case cases[] = {
        {R"({"type":"rename"})", FileRuleAction::rename("{name} {yyyy}-{MM}-{dd}.{ext}"), {"type", "pattern"}},
        {R"({"type":"sortIntoPattern","path":"\/b"})", FileRuleAction::sortIntoPattern("/b", "{yyyy}/{MM}"),
         {"type", "path", "pattern"}},
        {R"({"type":"sortIntoYearMonth","path":"/p"})", FileRuleAction::sortIntoYearMonth("/p"), {"type", "path"}},
        {R"({"type":"quarantine","path":"/ignored"})", FileRuleAction::quarantine(), {"type"}},
        {R"({"type":"sendToReview"})", FileRuleAction::sendToReview(), {"type"}},
        {R"({"type":"addTags"})", FileRuleAction::addTags({}), {"type", "tags"}},
        {R"({"type":"removeTags","tags":["Red","Blue"]})", FileRuleAction::removeTags({"Red", "Blue"}), {"type", "tags"}},
        {R"({"type":"copyToFolder","path":"/c"})", FileRuleAction::copyToFolder("/c"), {"type", "path"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto decoded = decodeDocument(documentWithAction(c.json));
        ASSERT_TRUE(decoded.ok()) << decoded.error().description.toStdString();
        EXPECT_EQ(decoded.value().rules.at(0).action, c.expected);
        const nlohmann::json written = writtenFirstRule(decoded.value())["action"];
        std::vector<std::string> keys;
        for (auto it = written.begin(); it != written.end(); ++it)
            keys.push_back(it.key());
        // Both lists are sorted so that only the set of keys counts: {"type","path","pattern"} is
        // compared as path, pattern, type.
        std::sort(keys.begin(), keys.end());
        std::vector<std::string> expectedKeys = c.writtenKeys;
        std::sort(expectedKeys.begin(), expectedKeys.end());
        EXPECT_EQ(keys, expectedKeys);
    }
}

TEST(FileRulesJson, UnknownOrIncompleteActionsFail)
{
    // For an unknown type the description is the bare type word, and the path ends at "type"
    // rather than at the action.
    const auto archive = decodeDocument(documentWithAction(R"({"type":"archive"})"));
    ASSERT_FALSE(archive.ok());
    EXPECT_EQ(archive.error().description, QStringLiteral("archive"));
    EXPECT_EQ(archive.error().codingPath, QStringLiteral("rules[0].action.type"));

    // A folder path has no default, unlike a pattern, so both actions without one fail. A rule
    // with no action at all fails too.
    EXPECT_FALSE(decodeDocument(documentWithAction(R"({"type":"sortIntoPattern","pattern":"x"})")).ok());
    EXPECT_FALSE(decodeDocument(documentWithAction(R"({"type":"moveToFolder"})")).ok());
    EXPECT_FALSE(decodeDocument(R"({"folders":[],"rules":[{"id":"0A1B2C3D-0000-4000-8000-00000000000A","name":"R"}]})").ok());
}

TEST(FileRulesJson, MissingRuleAndFolderFieldsTakeTheirDefaults)
{
    // The null for isEnabled must act like a missing key and give true. The document also puts
    // rules before folders, has an unknown "version" key and uses a lowercase identifier, none of
    // which may make it fail.
    const auto decoded = decodeDocument(
        R"({"rules":[{"id":"0a1b2c3d-0000-4000-8000-00000000000a","name":"R","isEnabled":null,"action":{"type":"quarantine"}}],)"
        R"("folders":[{"id":"55555555-5555-5555-5555-555555555555","path":"\/home\/me\/Downloads"}],"version":7})");
    ASSERT_TRUE(decoded.ok()) << decoded.error().description.toStdString();
    const FileRule &rule = decoded.value().rules.at(0);
    EXPECT_TRUE(rule.isEnabled);
    EXPECT_EQ(rule.matchMode, FileRuleMatchMode::all);
    EXPECT_TRUE(rule.conditions.isEmpty());
    EXPECT_TRUE(rule.stopAfterMatch);
    EXPECT_TRUE(rule.folderIDs.isEmpty());
    const WatchedFolder &folder = decoded.value().folders.at(0);
    EXPECT_EQ(folder.id, kDownloadsFolderID);
    EXPECT_EQ(folder.path, QStringLiteral("/home/me/Downloads"));
    EXPECT_TRUE(folder.isEnabled);
    EXPECT_FALSE(folder.isPaused);
    EXPECT_FALSE(folder.includeSubfolders);
    // The identifier was read in lowercase and is written in uppercase, so a written file may
    // differ in bytes from the one read although both mean the same.
    EXPECT_TRUE(encodeDocument(decoded.value()).contains("\"id\":\"0A1B2C3D-0000-4000-8000-00000000000A\""));
}

TEST(FileRulesJson, DocumentsNeedBothListsAndWellFormedIdentifiers)
{
    // An empty list is fine but a missing one is not, unlike the fields inside a rule or folder,
    // which have defaults.
    EXPECT_FALSE(decodeDocument(R"({"rules":[]})").ok());
    EXPECT_FALSE(decodeDocument(R"({"folders":[]})").ok());
    EXPECT_FALSE(decodeDocument("not json").ok());
    // QUuid itself can parse the braced form, so the decoder has to be stricter than a plain QUuid
    // conversion. The next identifier ends in G, which is not a hexadecimal digit.
    EXPECT_FALSE(decodeDocument(R"({"rules":[],"folders":[{"id":"{55555555-5555-5555-5555-555555555555}","path":"/d"}]})").ok());
    EXPECT_FALSE(decodeDocument(R"({"rules":[],"folders":[{"id":"55555555-5555-5555-5555-55555555555G","path":"/d"}]})").ok());
    // The added brace closes the rule that kRuleHead leaves open. A bare array goes through
    // decodeRuleList, not decodeDocument.
    const auto bareList = decodeRuleList("[" + kRuleHead + "}]");
    ASSERT_TRUE(bareList.ok());
    EXPECT_EQ(bareList.value().size(), 1);
}

TEST(FileRulesJson, DocumentRoundTripKeepsEveryField)
{
    FileRulesDocument document;
    document.rules = defaultRules(QStringLiteral("/home/me/Downloads"), 30);
    // The flags and match mode are set to the opposite of their defaults, so a field lost in
    // writing or reading would come back as its default and break the comparison.
    FileRule custom;
    custom.id = QUuid::createUuid();
    custom.name = QStringLiteral("Tagged “odd” names/é");
    custom.isEnabled = false;
    custom.matchMode = FileRuleMatchMode::any;
    custom.stopAfterMatch = false;
    custom.folderIDs = {kDownloadsFolderID, QUuid::createUuid()};
    custom.conditions = {FileRuleCondition::withNumber(Kind::sizeLessThan, -5), FileRuleCondition::bare(Kind::isUnique),
                         FileRuleCondition::withNumber(Kind::createdNewerThanDays, 0),
                         FileRuleCondition::withText(Kind::nameMatches, QStringLiteral("*.pdf"))};
    custom.action = FileRuleAction::addTags({QStringLiteral("Red"), QStringLiteral("Grün")});
    document.rules.append(custom);
    // Each of the three flags is true in one folder and false in the other, so neither a dropped
    // flag nor two swapped ones can go unnoticed.
    document.folders = {WatchedFolder{kDownloadsFolderID, QStringLiteral("/home/me/Downloads"), true, false, true},
                        WatchedFolder{QUuid::createUuid(), QStringLiteral("/srv/in box"), false, true, false}};
    const auto decoded = decodeDocument(encodeDocument(document));
    ASSERT_TRUE(decoded.ok()) << decoded.error().description.toStdString();
    EXPECT_EQ(decoded.value(), document);
}

TEST(FileRulesJson, ActivityLogAndTrustSettingsRoundTrip)
{
    // The first time ends in 123 milliseconds, so a format that kept whole seconds would fail the
    // comparison; the second has no fraction at all.
    const QList<FileRuleActivityEntry> entries{
        {QUuid::createUuid(), QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC), "a.pdf", "/d/a.pdf", "Other PDFs",
         "Moved to ~/Downloads/Vellomar/PDFs/a.pdf"},
        {QUuid::createUuid(), QDateTime::fromMSecsSinceEpoch(1600000000000, Qt::UTC), "b", "/d/b", "R", "Tagged"}};
    const auto log = decodeActivityLog(encodeActivityLog(entries));
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(log.value(), entries);
    // Log entries have no defaults for the fields left out here, so a partial entry fails the
    // whole log.
    EXPECT_FALSE(decodeActivityLog(R"([{"id":"55555555-5555-5555-5555-555555555555","at":1,"fileName":"a"}])").ok());

    FileRulesTrustSettings trust;
    trust.autoEmptyTrash = true;
    trust.trashAgeDays = 7;
    trust.trashSizeCapBytes = 1;
    trust.silentFileMoves = true;
    const auto readBack = decodeTrustSettings(encodeTrustSettings(trust));
    ASSERT_TRUE(readBack.ok());
    EXPECT_EQ(readBack.value(), trust);

    // Settings without silentFileMoves still decode, with false for it. The second text differs
    // from this one only in lacking dryRunOnly, and that is enough to make it fail.
    const auto older = decodeTrustSettings(
        R"({"autoEmptyTrash":true,"trashAgeDays":30,"trashSizeCapBytes":5368709120,"hasConfirmedTrashEmpty":false,)"
        R"("silentTrashEmpty":false,"dryRunOnly":true})");
    ASSERT_TRUE(older.ok());
    EXPECT_FALSE(older.value().silentFileMoves);
    EXPECT_FALSE(decodeTrustSettings(
                     R"({"autoEmptyTrash":true,"trashAgeDays":30,"trashSizeCapBytes":5368709120,"hasConfirmedTrashEmpty":false,)"
                     R"("silentTrashEmpty":false})")
                     .ok());
}
