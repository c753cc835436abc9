/*
 * Turns the rule enums into fixed texts, turns an action's text back into its kind, and builds
 * conditions and actions with just the fields their kind is given. The texts are identifiers and
 * are not translated here. Nothing is validated on the way: the condition factories fill a
 * default-constructed value, while the action factories all go through one helper that fills the
 * whole struct.
 */
#include "filerules/FileRuleModel.h"

namespace vellomar::filerules {

QString rawValue(FileRuleMatchMode mode)
{
    // A two-way choice: a value other than `all` reads as "any", so a further mode would need its
    // own branch here.
    return mode == FileRuleMatchMode::all ? QStringLiteral("all") : QStringLiteral("any");
}

QString rawValue(FileRuleConditionKind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a kind added without a text.
    switch (kind) {
    case FileRuleConditionKind::kind: return QStringLiteral("kind");
    case FileRuleConditionKind::extensionIn: return QStringLiteral("extensionIn");
    case FileRuleConditionKind::nameContains: return QStringLiteral("nameContains");
    case FileRuleConditionKind::nameStartsWith: return QStringLiteral("nameStartsWith");
    case FileRuleConditionKind::nameMatches: return QStringLiteral("nameMatches");
    case FileRuleConditionKind::olderThanDays: return QStringLiteral("olderThanDays");
    case FileRuleConditionKind::createdOlderThanDays: return QStringLiteral("createdOlderThanDays");
    case FileRuleConditionKind::createdNewerThanDays: return QStringLiteral("createdNewerThanDays");
    case FileRuleConditionKind::modifiedOlderThanDays: return QStringLiteral("modifiedOlderThanDays");
    case FileRuleConditionKind::addedOlderThanDays: return QStringLiteral("addedOlderThanDays");
    case FileRuleConditionKind::sizeGreaterThan: return QStringLiteral("sizeGreaterThan");
    case FileRuleConditionKind::sizeLessThan: return QStringLiteral("sizeLessThan");
    case FileRuleConditionKind::hasTag: return QStringLiteral("hasTag");
    case FileRuleConditionKind::exactDuplicate: return QStringLiteral("exactDuplicate");
    case FileRuleConditionKind::nearDuplicate: return QStringLiteral("nearDuplicate");
    case FileRuleConditionKind::isUnique: return QStringLiteral("isUnique");
    }
    // Reached only by a value that no case names, such as one cast from an integer; the caller
    // gets a null string.
    return {};
}

QString rawValue(FileRuleActionKind kind)
{
    switch (kind) {
    case FileRuleActionKind::moveToFolder: return QStringLiteral("moveToFolder");
    case FileRuleActionKind::copyToFolder: return QStringLiteral("copyToFolder");
    case FileRuleActionKind::sortIntoYearMonth: return QStringLiteral("sortIntoYearMonth");
    case FileRuleActionKind::sortIntoPattern: return QStringLiteral("sortIntoPattern");
    case FileRuleActionKind::rename: return QStringLiteral("rename");
    case FileRuleActionKind::addTags: return QStringLiteral("addTags");
    case FileRuleActionKind::removeTags: return QStringLiteral("removeTags");
    case FileRuleActionKind::quarantine: return QStringLiteral("quarantine");
    case FileRuleActionKind::sendToReview: return QStringLiteral("sendToReview");
    }
    return {};
}

// The reverse of the action overload of rawValue, found by trying each kind in turn, so the two
// directions share one spelling. Changing a text there means that the old text is no longer
// recognised here.
std::optional<FileRuleActionKind> actionKindFromRawValue(const QString &text)
{
    // Only kinds listed in kAllActionKinds can be found. The comparison is exact and
    // case-sensitive: "addTags" gives addTags, while "addtags" runs through the loop and gives
    // none.
    for (FileRuleActionKind kind : kAllActionKinds)
        if (rawValue(kind) == text)
            return kind;
    return std::nullopt;
}

FileRuleCondition FileRuleCondition::ofKind(core::MediaKind mediaKind)
{
    FileRuleCondition condition;
    condition.kind = FileRuleConditionKind::kind;
    condition.mediaKind = mediaKind;
    return condition;
}

FileRuleCondition FileRuleCondition::extensionIn(QStringList extensions)
{
    FileRuleCondition condition;
    condition.kind = FileRuleConditionKind::extensionIn;
    // Kept as given: "JPG" stays "JPG" here, whereas a FileCandidate's extension is lower-cased
    // and has no dot.
    condition.texts = std::move(extensions);
    return condition;
}

// The kind is not checked against the operand: a kind that takes a number is accepted too, and its
// number then keeps the default.
FileRuleCondition FileRuleCondition::withText(FileRuleConditionKind kind, QString text)
{
    FileRuleCondition condition;
    condition.kind = kind;
    condition.text = std::move(text);
    return condition;
}

FileRuleCondition FileRuleCondition::withNumber(FileRuleConditionKind kind, int64_t number)
{
    FileRuleCondition condition;
    condition.kind = kind;
    // No range check: zero and negative numbers are stored unchanged.
    condition.number = number;
    return condition;
}

FileRuleCondition FileRuleCondition::bare(FileRuleConditionKind kind)
{
    FileRuleCondition condition;
    condition.kind = kind;
    return condition;
}

namespace {

FileRuleAction action(FileRuleActionKind kind, QString path = {}, QString pattern = {}, QStringList tags = {})
{
    // Filled by position, so the order must follow the members of FileRuleAction. Path and pattern
    // are both strings, and swapping them would still compile.
    return FileRuleAction{kind, std::move(path), std::move(pattern), std::move(tags)};
}

} // namespace

FileRuleAction FileRuleAction::moveToFolder(QString path) { return action(FileRuleActionKind::moveToFolder, std::move(path)); }
FileRuleAction FileRuleAction::copyToFolder(QString path) { return action(FileRuleActionKind::copyToFolder, std::move(path)); }
FileRuleAction FileRuleAction::sortIntoYearMonth(QString basePath)
{
    return action(FileRuleActionKind::sortIntoYearMonth, std::move(basePath));
}
FileRuleAction FileRuleAction::sortIntoPattern(QString basePath, QString pattern)
{
    return action(FileRuleActionKind::sortIntoPattern, std::move(basePath), std::move(pattern));
}
// The empty second argument holds the path's place; without it the pattern would be stored as the
// path.
FileRuleAction FileRuleAction::rename(QString pattern) { return action(FileRuleActionKind::rename, {}, std::move(pattern)); }
FileRuleAction FileRuleAction::addTags(QStringList tags) { return action(FileRuleActionKind::addTags, {}, {}, std::move(tags)); }
FileRuleAction FileRuleAction::removeTags(QStringList tags)
{
    return action(FileRuleActionKind::removeTags, {}, {}, std::move(tags));
}
FileRuleAction FileRuleAction::quarantine() { return action(FileRuleActionKind::quarantine); }
FileRuleAction FileRuleAction::sendToReview() { return action(FileRuleActionKind::sendToReview); }

} // namespace vellomar::filerules
