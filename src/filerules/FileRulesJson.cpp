/*
 * Turns the rules document, the activity log and the trust settings into compact JSON bytes and
 * back. Reading starts in decode, which parses the bytes and hands the root value to a reader.
 * Readers call one another down the tree, each given a value and the key path that led to it, so a
 * failure can say where it happened. A failure travels as an exception and goes no further than
 * decode, which turns it into an error result. Writing builds ordered_json values, which keep
 * their keys in the order written, and ends in bytes(). Nothing is shared between calls.
 */
#include "filerules/FileRulesJson.h"

#include "platform/JsonConventions.h"
#include "platform/JsonFile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace vellomar::filerules {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using platform::fromStd;
using platform::toStd;

// Thrown inside the reader and turned into a DecodeError at its entry points, so one bad value
// anywhere abandons the whole read.
struct DecodeFailure {
    QString codingPath;
    QString description;
};

// The root has an empty path, so its keys get no leading dot. For an action's type the path grows
// as "rules", "rules[0]", "rules[0].action", "rules[0].action.type".
QString memberPath(const QString &parent, const char *key)
{
    return parent.isEmpty() ? QString::fromLatin1(key) : parent + QLatin1Char('.') + QLatin1String(key);
}

// For a bare array at the root the parent is empty, so the path starts with the index, as in
// "[0].id".
QString elementPath(const QString &parent, size_t index)
{
    return parent + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

// Being noreturn lets a reader with a result end in this call without a return after it. Call it
// only beneath decode, where the exception is caught.
[[noreturn]] void fail(const QString &path, const QString &description)
{
    throw DecodeFailure{path, description};
}

[[noreturn]] void typeMismatch(const QString &path, const char *expected)
{
    fail(path, QStringLiteral("Expected to decode %1 but found another type instead.").arg(QLatin1String(expected)));
}

void requireObject(const json &value, const QString &path)
{
    if (!value.is_object())
        typeMismatch(path, "Dictionary");
}

// The reference points into the parsed tree, so it holds only while decode keeps that tree alive.
const json &required(const json &object, const char *key, const QString &path)
{
    const json *member = platform::optionalMember(object, key);
    if (!member)
        fail(memberPath(path, key), QStringLiteral("No value associated with key %1.").arg(QLatin1String(key)));
    return *member;
}

QString readString(const json &value, const QString &path)
{
    if (!value.is_string())
        typeMismatch(path, "String");
    return fromStd(value.get<std::string>());
}

bool readBool(const json &value, const QString &path)
{
    if (!value.is_boolean())
        typeMismatch(path, "Bool");
    return value.get<bool>();
}

// JSON integers, and numbers with an integral value that fit (as Foundation's decoder takes).
int64_t readInt(const json &value, const QString &path)
{
    // is_number_integer() is also true for unsigned values, hence the second test. The parser
    // stores non-negative integers as unsigned, so -5 is taken here and 30 goes to the next
    // branch, which checks the upper limit.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        // 9223372036854775807 still fits; 9223372036854775808 would turn negative in the cast, so
        // it fails instead.
        if (number <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return static_cast<int64_t>(number);
        fail(path, QStringLiteral("Number does not fit in Int."));
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 30.0 and 3e1 both give 30, while 30.5 fails on the trunc test. The bounds stay a little
        // inside the int64 range, because its maximum rounds up to 2^63 as a double and casting
        // that would be undefined.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9.2e18 && number <= 9.2e18)
            return static_cast<int64_t>(number);
        fail(path, QStringLiteral("Number does not fit in Int."));
    }
    typeMismatch(path, "Int");
}

// Integers are accepted as well, so a time written as 5 reads the same as 5.0.
double readDouble(const json &value, const QString &path)
{
    if (!value.is_number())
        typeMismatch(path, "Double");
    return value.get<double>();
}

// Canonical 36-character UUID text, either case.
QUuid readUuid(const json &value, const QString &path)
{
    const QString text = readString(value, path);
    // The shape is checked by hand because QUuid::fromString also takes text in braces and answers
    // text it cannot parse with a null id instead of an error. The braced form has 38 characters
    // and already fails here.
    bool wellFormed = text.size() == 36;
    // The loop ends at the first wrong character. The four dashes split the text into groups of 8,
    // 4, 4, 4 and 12 hex digits: 32 digits and 4 dashes make 36.
    for (qsizetype i = 0; wellFormed && i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23)
            wellFormed = c == QLatin1Char('-');
        else
            wellFormed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    }
    if (!wellFormed)
        fail(path, QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    return QUuid::fromString(text);
}

// One element that is not a string fails the whole list and is named by its index, as in
// "conditions[0].extensions[2]".
QStringList readStrings(const json &value, const QString &path)
{
    if (!value.is_array())
        typeMismatch(path, "Array<String>");
    QStringList texts;
    for (size_t i = 0; i < value.size(); ++i)
        texts.append(readString(value[i], elementPath(path, i)));
    return texts;
}

// The fallback stands in for an absent key only. A value that is present but of the wrong type
// still fails the read: "isEnabled": "yes" is an error, not true.
template <typename T, typename Read>
T optionalOr(const json &object, const char *key, const QString &path, T fallback, Read read)
{
    const json *member = platform::optionalMember(object, key);
    return member ? read(*member, memberPath(path, key)) : fallback;
}

// Looks for the keys in a fixed order and takes the first that yields a condition.
FileRuleCondition readCondition(const json &object, const QString &path)
{
    requireObject(object, path);
    using Kind = FileRuleConditionKind;
    const auto member = [&](const char *key) { return platform::optionalMember(object, key); };
    // Of these three only nearDuplicate carries a number; the other two are flags.
    for (const auto &[key, kind] : {std::pair{"exactDuplicate", Kind::exactDuplicate}, std::pair{"nearDuplicate", Kind::nearDuplicate},
                                    std::pair{"isUnique", Kind::isUnique}}) {
        const json *value = member(key);
        if (!value)
            continue;
        if (kind == Kind::nearDuplicate)
            return FileRuleCondition::withNumber(kind, readInt(*value, memberPath(path, key)));
        // A false flag gives no condition and the search goes on. {"isUnique": false, "hasTag":
        // "x"} becomes a hasTag condition, while {"isUnique": false} alone ends in the failure at
        // the bottom.
        if (readBool(*value, memberPath(path, key)))
            return FileRuleCondition::bare(kind);
    }
    // The order of this list decides, not the order in the JSON: with both sizeLessThan and
    // olderThanDays present, olderThanDays wins. The first key found is final, so a wrong type
    // there fails rather than trying the next key. The number's range is not checked here.
    for (const auto &[key, kind] :
         {std::pair{"createdOlderThanDays", Kind::createdOlderThanDays}, std::pair{"createdNewerThanDays", Kind::createdNewerThanDays},
          std::pair{"modifiedOlderThanDays", Kind::modifiedOlderThanDays}, std::pair{"addedOlderThanDays", Kind::addedOlderThanDays},
          std::pair{"olderThanDays", Kind::olderThanDays}, std::pair{"sizeGreaterThan", Kind::sizeGreaterThan},
          std::pair{"sizeLessThan", Kind::sizeLessThan}})
        if (const json *value = member(key))
            return FileRuleCondition::withNumber(kind, readInt(*value, memberPath(path, key)));
    // Reached only when no number key was present. As above, the list's order settles an object
    // with several keys, so hasTag wins over nameContains.
    for (const auto &[key, kind] : {std::pair{"hasTag", Kind::hasTag}, std::pair{"nameStartsWith", Kind::nameStartsWith},
                                    std::pair{"nameMatches", Kind::nameMatches}, std::pair{"nameContains", Kind::nameContains}})
        if (const json *value = member(key))
            return FileRuleCondition::withText(kind, readString(*value, memberPath(path, key)));
    // Extensions are held in lower case whatever the file says: ["PDF", "Dmg"] becomes pdf and
    // dmg, and is written back that way on the next save.
    if (const json *value = member("extensions")) {
        QStringList extensions = readStrings(*value, memberPath(path, "extensions"));
        for (QString &extension : extensions)
            extension = extension.toLower();
        return FileRuleCondition::extensionIn(extensions);
    }
    // conditionJson writes "fileKind"; "kind" is accepted on reading only, and is looked at only
    // when "fileKind" is absent.
    for (const char *key : {"fileKind", "kind"})
        if (const json *value = member(key)) {
            const QString raw = readString(*value, memberPath(path, key));
            const auto kind = core::mediaKindFromRawValue(raw);
            if (!kind)
                fail(memberPath(path, key), QStringLiteral("Cannot initialize MediaKind from invalid String value %1").arg(raw));
            return FileRuleCondition::ofKind(*kind);
        }
    // An empty object, one with only unknown keys and one whose flags are all false end up here.
    // The path names the condition itself, such as "rules[0].conditions[1]", since no single key
    // is to blame.
    fail(path, QStringLiteral("Unknown FileRuleCondition"));
}

// The type is read first and decides which other keys matter. Keys that the chosen type does not
// use are never looked at, so a wrong value in them does no harm.
FileRuleAction readAction(const json &object, const QString &path)
{
    requireObject(object, path);
    const QString typePath = memberPath(path, "type");
    const QString type = readString(required(object, "type", path), typePath);
    const auto kind = actionKindFromRawValue(type);
    // The description is the unknown type text itself, so the caller can tell which action was not
    // understood.
    if (!kind)
        fail(typePath, type);
    // These are lambdas so that a key is read only by the cases that call them. A rename without a
    // path decodes, while a moveToFolder without one fails.
    const auto requiredPath = [&] { return readString(required(object, "path", path), memberPath(path, "path")); };
    const auto pattern = [&](const QString &fallback) {
        return optionalOr(object, "pattern", path, fallback, readString);
    };
    const auto tags = [&] { return optionalOr(object, "tags", path, QStringList{}, readStrings); };
    switch (*kind) {
    case FileRuleActionKind::moveToFolder: return FileRuleAction::moveToFolder(requiredPath());
    case FileRuleActionKind::copyToFolder: return FileRuleAction::copyToFolder(requiredPath());
    case FileRuleActionKind::sortIntoYearMonth: return FileRuleAction::sortIntoYearMonth(requiredPath());
    case FileRuleActionKind::sortIntoPattern: {
        // Read in a statement of its own because C++ does not fix the order in which arguments are
        // evaluated. If both path and pattern are bad, the path is the one reported.
        QString base = requiredPath();
        return FileRuleAction::sortIntoPattern(std::move(base), pattern(FileRuleAction::kDefaultFolderPattern));
    }
    case FileRuleActionKind::rename: return FileRuleAction::rename(pattern(FileRuleAction::kDefaultRenamePattern));
    // Missing tags give an action with an empty list, not a failure.
    case FileRuleActionKind::addTags: return FileRuleAction::addTags(tags());
    case FileRuleActionKind::removeTags: return FileRuleAction::removeTags(tags());
    case FileRuleActionKind::quarantine: return FileRuleAction::quarantine();
    case FileRuleActionKind::sendToReview: return FileRuleAction::sendToReview();
    }
    // Each case above returns, so this is met only by a kind the switch does not list. A new
    // action kind needs a case here and one in actionJson.
    fail(typePath, type);
}

// The comparison is exact and case-sensitive: "all" is accepted, "All" fails.
FileRuleMatchMode readMatchMode(const json &value, const QString &path)
{
    const QString raw = readString(value, path);
    if (raw == QLatin1String("all"))
        return FileRuleMatchMode::all;
    if (raw == QLatin1String("any"))
        return FileRuleMatchMode::any;
    fail(path, QStringLiteral("Cannot initialize FileRuleMatchMode from invalid String value %1").arg(raw));
}

// T cannot be deduced from the arguments, so callers name it. The order of the array is kept, and
// the first bad element abandons the whole list.
template <typename T, typename Read>
QList<T> readArray(const json &value, const QString &path, Read read)
{
    if (!value.is_array())
        typeMismatch(path, "Array");
    QList<T> list;
    list.reserve(static_cast<qsizetype>(value.size()));
    for (size_t i = 0; i < value.size(); ++i)
        list.append(read(value[i], elementPath(path, i)));
    return list;
}

// Only id, name and action are required. A rule with just those three is enabled, matches in mode
// all and stops after a match.
FileRule readRule(const json &object, const QString &path)
{
    requireObject(object, path);
    FileRule rule;
    rule.id = readUuid(required(object, "id", path), memberPath(path, "id"));
    rule.name = readString(required(object, "name", path), memberPath(path, "name"));
    rule.isEnabled = optionalOr(object, "isEnabled", path, true, readBool);
    rule.matchMode = optionalOr(object, "matchMode", path, FileRuleMatchMode::all, readMatchMode);
    // When the key is absent the list stays as a new FileRule has it; folderIDs below works the
    // same way.
    if (const json *conditions = platform::optionalMember(object, "conditions"))
        rule.conditions = readArray<FileRuleCondition>(*conditions, memberPath(path, "conditions"), readCondition);
    rule.action = readAction(required(object, "action", path), memberPath(path, "action"));
    rule.stopAfterMatch = optionalOr(object, "stopAfterMatch", path, true, readBool);
    if (const json *ids = platform::optionalMember(object, "folderIDs"))
        rule.folderIDs = readArray<QUuid>(*ids, memberPath(path, "folderIDs"), readUuid);
    return rule;
}

// Only id and path are required. Without the other keys the folder is enabled, not paused and
// watched without its subfolders.
WatchedFolder readFolder(const json &object, const QString &path)
{
    requireObject(object, path);
    WatchedFolder folder;
    folder.id = readUuid(required(object, "id", path), memberPath(path, "id"));
    folder.path = readString(required(object, "path", path), memberPath(path, "path"));
    folder.isEnabled = optionalOr(object, "isEnabled", path, true, readBool);
    folder.isPaused = optionalOr(object, "isPaused", path, false, readBool);
    folder.includeSubfolders = optionalOr(object, "includeSubfolders", path, false, readBool);
    return folder;
}

// All six keys are required, so one incomplete entry makes the whole log unreadable.
FileRuleActivityEntry readEntry(const json &object, const QString &path)
{
    requireObject(object, path);
    FileRuleActivityEntry entry;
    entry.id = readUuid(required(object, "id", path), memberPath(path, "id"));
    // The time is a plain number of seconds, converted by the counterpart of the call in
    // encodeActivityLog. The two must change together.
    entry.at = platform::fromReferenceSeconds(readDouble(required(object, "at", path), memberPath(path, "at")));
    entry.fileName = readString(required(object, "fileName", path), memberPath(path, "fileName"));
    entry.sourcePath = readString(required(object, "sourcePath", path), memberPath(path, "sourcePath"));
    entry.ruleName = readString(required(object, "ruleName", path), memberPath(path, "ruleName"));
    entry.summary = readString(required(object, "summary", path), memberPath(path, "summary"));
    return entry;
}

// Six keys are required and silentFileMoves alone is optional, so settings stored without it still
// load, with silent moves off.
FileRulesTrustSettings readTrust(const json &object, const QString &path)
{
    requireObject(object, path);
    FileRulesTrustSettings trust;
    trust.autoEmptyTrash = readBool(required(object, "autoEmptyTrash", path), memberPath(path, "autoEmptyTrash"));
    trust.trashAgeDays = readInt(required(object, "trashAgeDays", path), memberPath(path, "trashAgeDays"));
    trust.trashSizeCapBytes = readInt(required(object, "trashSizeCapBytes", path), memberPath(path, "trashSizeCapBytes"));
    trust.hasConfirmedTrashEmpty = readBool(required(object, "hasConfirmedTrashEmpty", path), memberPath(path, "hasConfirmedTrashEmpty"));
    trust.silentTrashEmpty = readBool(required(object, "silentTrashEmpty", path), memberPath(path, "silentTrashEmpty"));
    trust.dryRunOnly = readBool(required(object, "dryRunOnly", path), memberPath(path, "dryRunOnly"));
    trust.silentFileMoves = optionalOr(object, "silentFileMoves", path, false, readBool);
    return trust;
}

// Both keys must be present, though either array may be empty. A bare array of rules fails at
// requireObject, which is why decodeRuleList exists.
FileRulesDocument readDocument(const json &object, const QString &path)
{
    requireObject(object, path);
    FileRulesDocument document;
    document.rules = readArray<FileRule>(required(object, "rules", path), memberPath(path, "rules"), readRule);
    document.folders = readArray<WatchedFolder>(required(object, "folders", path), memberPath(path, "folders"), readFolder);
    return document;
}

// The one place that catches DecodeFailure, so each reader has to run inside it. T is named by the
// caller, and the reader's result becomes the success value.
template <typename T, typename Read>
Decoded<T> decode(const QByteArray &bytes, Read read)
{
    const auto parsed = platform::parseJson(bytes, QStringLiteral("The rules’ data"));
    // Text that is not JSON has no key to point at, so the coding path stays empty.
    if (!parsed.ok())
        return DecodeError{{}, QStringLiteral("The given data was not valid JSON.")};
    try {
        // The parsed tree is a local that outlives this call, which the references passed between
        // readers rely on. The empty path marks the root.
        return read(parsed.value(), QString());
    } catch (const DecodeFailure &failure) {
        return DecodeError{failure.codingPath, failure.description};
    }
}

// Starting from array() matters: a default-made value is null, and an empty list would then be
// written as null instead of [].
ordered_json strings(const QStringList &texts)
{
    ordered_json array = ordered_json::array();
    for (const QString &text : texts)
        array.push_back(toStd(text));
    return array;
}

// A condition is written as an object with a single key, so the search order in readCondition
// cannot change its meaning on the way back.
ordered_json conditionJson(const FileRuleCondition &condition)
{
    using Kind = FileRuleConditionKind;
    switch (condition.kind) {
    case Kind::kind: return {{"fileKind", toStd(core::rawValue(condition.mediaKind))}};
    case Kind::extensionIn: return {{"extensions", strings(condition.texts)}};
    case Kind::nameContains:
    case Kind::nameStartsWith:
    case Kind::nameMatches:
    case Kind::hasTag: return {{toStd(rawValue(condition.kind)), toStd(condition.text)}};
    // The value is the constant true, because readCondition passes over a false flag.
    case Kind::exactDuplicate:
    case Kind::isUnique: return {{toStd(rawValue(condition.kind)), true}};
    // What remains are the kinds readCondition builds with a number: nearDuplicate, the age kinds
    // and the two sizes. A new kind that holds text or a flag needs a case above, or its number
    // would be written instead.
    default: return {{toStd(rawValue(condition.kind)), condition.number}};
    }
}

// Writes the keys readAction looks for under the same type. A pattern is written even when it
// equals the default, so a later change of that default leaves saved rules as they are.
ordered_json actionJson(const FileRuleAction &action)
{
    ordered_json object{{"type", toStd(rawValue(action.kind))}};
    switch (action.kind) {
    case FileRuleActionKind::moveToFolder:
    case FileRuleActionKind::copyToFolder:
    case FileRuleActionKind::sortIntoYearMonth: object["path"] = toStd(action.path); break;
    case FileRuleActionKind::sortIntoPattern:
        object["path"] = toStd(action.path);
        object["pattern"] = toStd(action.pattern);
        break;
    case FileRuleActionKind::rename: object["pattern"] = toStd(action.pattern); break;
    case FileRuleActionKind::addTags:
    case FileRuleActionKind::removeTags: object["tags"] = strings(action.tags); break;
    case FileRuleActionKind::quarantine:
    case FileRuleActionKind::sendToReview: break;
    }
    return object;
}

// Keys that readRule treats as optional are written too, so a saved rule does not depend on the
// reader's defaults. The key names must match those in readRule.
ordered_json ruleJson(const FileRule &rule)
{
    ordered_json conditions = ordered_json::array();
    for (const FileRuleCondition &condition : rule.conditions)
        conditions.push_back(conditionJson(condition));
    ordered_json folderIDs = ordered_json::array();
    for (const QUuid &id : rule.folderIDs)
        folderIDs.push_back(toStd(platform::uuidString(id)));
    return {{"id", toStd(platform::uuidString(rule.id))},
            {"name", toStd(rule.name)},
            {"isEnabled", rule.isEnabled},
            {"matchMode", toStd(rawValue(rule.matchMode))},
            {"conditions", std::move(conditions)},
            {"action", actionJson(rule.action)},
            {"stopAfterMatch", rule.stopAfterMatch},
            {"folderIDs", std::move(folderIDs)}};
}

ordered_json folderJson(const WatchedFolder &folder)
{
    return {{"id", toStd(platform::uuidString(folder.id))},
            {"path", toStd(folder.path)},
            {"isEnabled", folder.isEnabled},
            {"isPaused", folder.isPaused},
            {"includeSubfolders", folder.includeSubfolders}};
}

QByteArray bytes(const ordered_json &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

} // namespace

// Rules and folders keep the order of their lists.
QByteArray encodeDocument(const FileRulesDocument &document)
{
    ordered_json rules = ordered_json::array();
    for (const FileRule &rule : document.rules)
        rules.push_back(ruleJson(rule));
    ordered_json folders = ordered_json::array();
    for (const WatchedFolder &folder : document.folders)
        folders.push_back(folderJson(folder));
    return bytes(ordered_json{{"rules", std::move(rules)}, {"folders", std::move(folders)}});
}

Decoded<FileRulesDocument> decodeDocument(const QByteArray &json)
{
    return decode<FileRulesDocument>(json, readDocument);
}

Decoded<QList<FileRule>> decodeRuleList(const QByteArray &json)
{
    // The parameter named json hides the alias of that name, so the lambda spells out
    // nlohmann::json. Paths in errors begin with the index, as in "[2].name".
    return decode<QList<FileRule>>(json, [](const nlohmann::json &value, const QString &path) {
        return readArray<FileRule>(value, path, readRule);
    });
}

// Writes every entry it is given; the limit on the log's length is applied by writeActivityLog
// before this call.
QByteArray encodeActivityLog(const QList<FileRuleActivityEntry> &entries)
{
    ordered_json array = ordered_json::array();
    for (const FileRuleActivityEntry &entry : entries)
        array.push_back({{"id", toStd(platform::uuidString(entry.id))},
                         {"at", platform::toReferenceSeconds(entry.at)},
                         {"fileName", toStd(entry.fileName)},
                         {"sourcePath", toStd(entry.sourcePath)},
                         {"ruleName", toStd(entry.ruleName)},
                         {"summary", toStd(entry.summary)}});
    return bytes(array);
}

Decoded<QList<FileRuleActivityEntry>> decodeActivityLog(const QByteArray &json)
{
    return decode<QList<FileRuleActivityEntry>>(json, [](const nlohmann::json &value, const QString &path) {
        return readArray<FileRuleActivityEntry>(value, path, readEntry);
    });
}

// The keys must match those in readTrust, where a missing one, apart from silentFileMoves, fails
// the whole read.
QByteArray encodeTrustSettings(const FileRulesTrustSettings &settings)
{
    return bytes(ordered_json{{"autoEmptyTrash", settings.autoEmptyTrash},
                              {"trashAgeDays", settings.trashAgeDays},
                              {"trashSizeCapBytes", settings.trashSizeCapBytes},
                              {"hasConfirmedTrashEmpty", settings.hasConfirmedTrashEmpty},
                              {"silentTrashEmpty", settings.silentTrashEmpty},
                              {"dryRunOnly", settings.dryRunOnly},
                              {"silentFileMoves", settings.silentFileMoves}});
}

Decoded<FileRulesTrustSettings> decodeTrustSettings(const QByteArray &json)
{
    return decode<FileRulesTrustSettings>(json, readTrust);
}

} // namespace vellomar::filerules
