/*
 * Turns a rule condition into the flat record the editor works on, and back. fromCondition() fills
 * at most the one field that the condition's kind uses and leaves the others at their defaults.
 * makeCondition() reads only the field of the current kind, so values left over from other kinds
 * never reach the rule. Typed text is parsed on the way back, not while it is being typed.
 */
#include "filerules/screens/ConditionDraft.h"

#include <QRegularExpression>

namespace vellomar::filerules::screens {
namespace {

// Used by the default branch of fromCondition(): a date kind missing here would open in the editor
// with 30 days instead of its stored number.
bool isDateKind(FileRuleConditionKind kind)
{
    switch (kind) {
    case FileRuleConditionKind::olderThanDays:
    case FileRuleConditionKind::createdOlderThanDays:
    case FileRuleConditionKind::createdNewerThanDays:
    case FileRuleConditionKind::modifiedOlderThanDays:
    case FileRuleConditionKind::addedOlderThanDays: return true;
    default: return false;
    }
}

// A signed decimal: optional sign, digits only, within 64 bits; anything else is 0.
int64_t byteCount(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(text).hasMatch())
        return 0;
    // Digits can pass the pattern and still not fit: 99999999999999999999 is above the 64-bit
    // maximum, so `ok` turns false and the result is 0. A minus sign is kept: "-5" gives -5.
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? value : 0;
}

// Spaces, tabs and dots off both ends; line breaks stay.
QString trimmedExtension(const QString &piece)
{
    // Dots inside stay: " .tar.gz " gives "tar.gz". In a piece made only of stripped characters
    // `start` runs up to `end`, and the empty result is dropped by makeCondition().
    qsizetype start = 0;
    qsizetype end = piece.size();
    const auto strip = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('.'); };
    while (start < end && strip(piece.at(start)))
        ++start;
    while (end > start && strip(piece.at(end - 1)))
        --end;
    return piece.mid(start, end - start);
}

} // namespace

ConditionDraft ConditionDraft::fromCondition(const FileRuleCondition &condition)
{
    ConditionDraft draft;
    draft.kind = condition.kind;
    switch (condition.kind) {
    case FileRuleConditionKind::kind: draft.mediaKind = condition.mediaKind; break;
    case FileRuleConditionKind::extensionIn: draft.text = condition.texts.join(QStringLiteral(", ")); break;
    case FileRuleConditionKind::nameContains:
    case FileRuleConditionKind::nameStartsWith:
    case FileRuleConditionKind::nameMatches:
    case FileRuleConditionKind::hasTag: draft.text = condition.text; break;
    case FileRuleConditionKind::sizeGreaterThan:
    case FileRuleConditionKind::sizeLessThan: draft.bytes = QString::number(condition.number); break;
    case FileRuleConditionKind::nearDuplicate: draft.days = condition.number; break;
    case FileRuleConditionKind::exactDuplicate:
    case FileRuleConditionKind::isUnique: break;
    default:
        if (isDateKind(condition.kind))
            draft.days = condition.number;
        break;
    }
    return draft;
}

FileRuleCondition ConditionDraft::makeCondition() const
{
    switch (kind) {
    case FileRuleConditionKind::kind: return FileRuleCondition::ofKind(mediaKind);
    case FileRuleConditionKind::extensionIn: {
        QStringList extensions;
        // ".JPG, ,png" gives jpg and png. The split drops only pieces with nothing at all between
        // the commas, so a blank piece has to be caught after trimming.
        for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString extension = trimmedExtension(piece).toLower();
            if (!extension.isEmpty())
                extensions.append(extension);
        }
        return FileRuleCondition::extensionIn(extensions);
    }
    case FileRuleConditionKind::nameContains:
    case FileRuleConditionKind::nameStartsWith:
    case FileRuleConditionKind::nameMatches:
    case FileRuleConditionKind::hasTag: return FileRuleCondition::withText(kind, text);
    case FileRuleConditionKind::sizeGreaterThan:
    case FileRuleConditionKind::sizeLessThan: return FileRuleCondition::withNumber(kind, byteCount(bytes));
    // The distance shares `days` with the date kinds, which save a 0 as it is; here 0 is raised to
    // 1.
    case FileRuleConditionKind::nearDuplicate: return FileRuleCondition::withNumber(kind, std::max<int64_t>(days, 1));
    case FileRuleConditionKind::exactDuplicate:
    case FileRuleConditionKind::isUnique: return FileRuleCondition::bare(kind);
    default: return FileRuleCondition::withNumber(kind, days);
    }
}

QStringList tagsFromText(const QString &text)
{
    QStringList tags;
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

} // namespace vellomar::filerules::screens
