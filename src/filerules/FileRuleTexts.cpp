/*
 * Turns rule records into the English phrases shown to a user. The title functions name a kind
 * alone, while the summary functions add its values: a rule's summary joins those of its
 * conditions, and these draw on the helpers for quoting, extension lists and byte counts. An
 * action's summary shortens its folder against a home path. Nothing is stored between calls, and
 * numbers are written the same way in any locale.
 */
#include "filerules/FileRuleTexts.h"

#include "core/files/FolderChoosers.h"

#include <QStringList>

#include <array>
#include <charconv>

namespace vellomar::filerules {
namespace {

QString quoted(const QString &text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

QString extensionListText(const QStringList &extensions)
{
    // Shows at most six extensions, then an ellipsis if there are more. The sixteen built-in
    // installer extensions become ".dmg, .pkg, .zip, .tar, .gz, .tgz…"; a list of exactly six has
    // no ellipsis.
    QStringList shown;
    for (qsizetype i = 0; i < extensions.size() && i < 6; ++i)
        shown.append(QLatin1Char('.') + extensions.at(i));
    QString text = shown.join(QStringLiteral(", "));
    if (extensions.size() >= 7)
        text += QStringLiteral("…");
    return text;
}

// printf's fixed notation in the C locale, whatever the user's locale: to_chars never reads it.
QString fixed(double value, int precision)
{
    // 64 characters are ample for the callers here: the largest int64_t byte count is about
    // 8589934592.0 in GB. to_chars writes no terminating zero, so the length has to come from
    // result.ptr.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, precision);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

} // namespace

QString title(FileRuleConditionKind kind)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point
    // here when a kind is added. The empty text after the switch covers a value outside the enum.
    switch (kind) {
    case FileRuleConditionKind::kind: return QStringLiteral("Kind");
    case FileRuleConditionKind::extensionIn: return QStringLiteral("Extension");
    case FileRuleConditionKind::nameContains: return QStringLiteral("Name contains");
    case FileRuleConditionKind::nameStartsWith: return QStringLiteral("Name starts with");
    case FileRuleConditionKind::nameMatches: return QStringLiteral("Name matches");
    case FileRuleConditionKind::olderThanDays: return QStringLiteral("Older than (modified)");
    case FileRuleConditionKind::createdOlderThanDays: return QStringLiteral("Created older than");
    case FileRuleConditionKind::createdNewerThanDays: return QStringLiteral("Created within");
    case FileRuleConditionKind::modifiedOlderThanDays: return QStringLiteral("Modified older than");
    case FileRuleConditionKind::addedOlderThanDays: return QStringLiteral("Added older than");
    case FileRuleConditionKind::sizeGreaterThan: return QStringLiteral("Larger than");
    case FileRuleConditionKind::sizeLessThan: return QStringLiteral("Smaller than");
    case FileRuleConditionKind::hasTag: return QStringLiteral("Has file manager tag");
    case FileRuleConditionKind::exactDuplicate: return QStringLiteral("Exact duplicate of library");
    case FileRuleConditionKind::nearDuplicate: return QStringLiteral("Near-duplicate photo");
    case FileRuleConditionKind::isUnique: return QStringLiteral("Unique (not in library)");
    }
    return {};
}

QString title(FileRuleActionKind kind)
{
    switch (kind) {
    case FileRuleActionKind::moveToFolder: return QStringLiteral("Move to folder");
    case FileRuleActionKind::copyToFolder: return QStringLiteral("Copy to folder");
    case FileRuleActionKind::sortIntoYearMonth: return QStringLiteral("Sort into YYYY/MM");
    case FileRuleActionKind::sortIntoPattern: return QStringLiteral("Sort into folders");
    case FileRuleActionKind::rename: return QStringLiteral("Rename");
    case FileRuleActionKind::addTags: return QStringLiteral("Add file manager tags");
    case FileRuleActionKind::removeTags: return QStringLiteral("Remove file manager tags");
    case FileRuleActionKind::quarantine: return QStringLiteral("Quarantine");
    case FileRuleActionKind::sendToReview: return QStringLiteral("Send to Review");
    }
    return {};
}

QString summary(const FileRuleCondition &condition)
{
    // Plain digits without grouping, so 1000 days reads "1000" everywhere. Kinds without a number
    // ignore it, and the size kinds format the byte count themselves.
    const QString n = QString::number(condition.number);
    switch (condition.kind) {
    case FileRuleConditionKind::kind: return QStringLiteral("Kind is ") + core::pluralTitle(condition.mediaKind);
    case FileRuleConditionKind::extensionIn: return QStringLiteral("Extension is ") + extensionListText(condition.texts);
    case FileRuleConditionKind::nameContains: return QStringLiteral("Name contains ") + quoted(condition.text);
    case FileRuleConditionKind::nameStartsWith: return QStringLiteral("Name starts with ") + quoted(condition.text);
    case FileRuleConditionKind::nameMatches: return QStringLiteral("Name matches ") + quoted(condition.text);
    case FileRuleConditionKind::olderThanDays: return QStringLiteral("Older than ") + n + QStringLiteral(" days");
    case FileRuleConditionKind::createdOlderThanDays: return QStringLiteral("Created more than ") + n + QStringLiteral(" days ago");
    case FileRuleConditionKind::createdNewerThanDays: return QStringLiteral("Created within ") + n + QStringLiteral(" days");
    case FileRuleConditionKind::modifiedOlderThanDays: return QStringLiteral("Modified more than ") + n + QStringLiteral(" days ago");
    case FileRuleConditionKind::addedOlderThanDays: return QStringLiteral("Added more than ") + n + QStringLiteral(" days ago");
    case FileRuleConditionKind::sizeGreaterThan: return QStringLiteral("Larger than ") + formatByteCountShort(condition.number);
    case FileRuleConditionKind::sizeLessThan: return QStringLiteral("Smaller than ") + formatByteCountShort(condition.number);
    case FileRuleConditionKind::hasTag: return QStringLiteral("Has tag ") + quoted(condition.text);
    case FileRuleConditionKind::nearDuplicate: return QStringLiteral("Near-duplicate photo (distance ≤ ") + n + QLatin1Char(')');
    case FileRuleConditionKind::exactDuplicate: return QStringLiteral("Exact duplicate of a scanned library file");
    case FileRuleConditionKind::isUnique: return QStringLiteral("Unique (no exact library match)");
    }
    return {};
}

QString summary(const FileRuleAction &action, const QString &home)
{
    // Worked out for any kind, though just the move, copy and sort cases use it. With the home
    // "/home/u", a pattern sort based at "/home/u/Downloads/Vellomar" with the pattern "PDFs"
    // reads "Sort into ~/Downloads/Vellomar/PDFs". The pattern is shown with its placeholders
    // unfilled.
    const QString where = homeRelativePath(action.path, home);
    switch (action.kind) {
    case FileRuleActionKind::moveToFolder: return QStringLiteral("Move to ") + where;
    case FileRuleActionKind::copyToFolder: return QStringLiteral("Copy to ") + where;
    case FileRuleActionKind::sortIntoYearMonth: return QStringLiteral("Sort into ") + where + QStringLiteral("/YYYY/MM");
    case FileRuleActionKind::sortIntoPattern: return QStringLiteral("Sort into ") + where + QLatin1Char('/') + action.pattern;
    case FileRuleActionKind::rename: return QStringLiteral("Rename to ") + action.pattern;
    case FileRuleActionKind::addTags: return QStringLiteral("Add tags ") + action.tags.join(QStringLiteral(", "));
    case FileRuleActionKind::removeTags: return QStringLiteral("Remove tags ") + action.tags.join(QStringLiteral(", "));
    case FileRuleActionKind::quarantine: return QStringLiteral("Move to Quarantine");
    case FileRuleActionKind::sendToReview: return QStringLiteral("Send to Review");
    }
    return {};
}

QString summary(const FileRuleAction &action)
{
    // The home is looked up at this call; the two-argument form depends on its arguments alone.
    return summary(action, core::realHomeDirectoryPath());
}

QString summary(const FileRule &rule)
{
    // Phrases keep the order of the conditions, and the match mode picks the joining word. The
    // built-in finance rule reads "Extension is .pdf and Name contains “invoice”". A rule without
    // conditions gives an empty text.
    QStringList phrases;
    for (const FileRuleCondition &condition : rule.conditions)
        phrases.append(summary(condition));
    return phrases.join(rule.matchMode == FileRuleMatchMode::all ? QStringLiteral(" and ") : QStringLiteral(" or "));
}

QString formatByteCountShort(int64_t bytes)
{
    constexpr int64_t kKilo = 1024;
    constexpr int64_t kMega = kKilo * 1024;
    constexpr int64_t kGiga = kMega * 1024;
    // Largest unit first, since a later test would also accept a bigger count. Units are steps of
    // 1024: 5368709120 gives "5.0 GB" and 1572864 gives "1.5 MB". Rounding comes after the unit is
    // chosen, so 1048575, one byte short of a megabyte, reads "1024 KB". Negative counts fall
    // through to plain bytes.
    if (bytes >= kGiga)
        return fixed(static_cast<double>(bytes) / static_cast<double>(kGiga), 1) + QStringLiteral(" GB");
    if (bytes >= kMega)
        return fixed(static_cast<double>(bytes) / static_cast<double>(kMega), 1) + QStringLiteral(" MB");
    if (bytes >= kKilo)
        return fixed(static_cast<double>(bytes) / static_cast<double>(kKilo), 0) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" B");
}

QString passNoticeWithFilesStillBeingWritten(const QString &notice, bool didOther, int stillBeingWritten)
{
    if (stillBeingWritten <= 0)
        return notice;
    // When the pass did nothing else, the given notice is dropped and replaced whole, with
    // separate wording for one file and for several.
    if (!didOther)
        return stillBeingWritten == 1
            ? QStringLiteral("Nothing to file yet: 1 file is still being written.")
            : QStringLiteral("Nothing to file yet: %1 files are still being written.").arg(stillBeingWritten);
    // Joined as the notice's own parts are, so the count never reads as part of the number
    // before it ("moved 2 1 still …").
    return notice + QStringLiteral(" · %1 still being written.").arg(stillBeingWritten);
}

QString homeRelativePath(const QString &path, const QString &home)
{
    // An empty home has to be ruled out first: every text starts with the empty text, so each path
    // would gain a "~". With the home "/home/u", "/home/u/Documents" becomes "~/Documents", the
    // home itself becomes "~", and "/data/in" is returned as it came.
    if (home.isEmpty() || !path.startsWith(home))
        return path;
    return QLatin1Char('~') + path.mid(home.size());
}

} // namespace vellomar::filerules
