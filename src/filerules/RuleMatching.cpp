/*
 * Decides which rules apply to a file and words the reason. visitMatchingRules walks the rules in
 * order, has matches() test their conditions and hands the results to a visitor; matchingRules is
 * that walk with the rules collected, and matchedSummary turns such results into text. hashNeeds
 * tells beforehand which hashes the conditions will look at, since a duplicate test can find
 * nothing for a candidate that comes without its hash. Nothing here keeps state: the time, the
 * folder and the library's hashes come in as arguments.
 */
#include "filerules/RuleMatching.h"

#include "core/Fingerprints.h"
#include "filerules/FileRuleTexts.h"
#include "filerules/NameGlob.h"
#include "platform/FileOps.h"

#include <QSet>
#include <QStringList>

namespace vellomar::filerules {
namespace {

double seconds(const QDateTime &date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

// Whether `date` lies before now minus `days` days.
bool olderThan(const std::optional<QDateTime> &date, int64_t days, const QDateTime &now)
{
    if (days < 0 || !date)
        return false;
    // The day count becomes a double before it is multiplied, so a huge count cannot overflow an
    // integer. With 7 days the cut lies 604800 seconds before now, and a date exactly on it is not
    // older.
    return seconds(*date) < seconds(now) + static_cast<double>(days) * -86400.0;
}

// The counterpart of olderThan: a date exactly on the cut counts as within, so for a present date
// and a count of 0 or more exactly one of the two holds. There is no upper bound, so a date in the
// future is within too.
bool within(const std::optional<QDateTime> &date, int64_t days, const QDateTime &now)
{
    if (days < 0 || !date)
        return false;
    return seconds(*date) >= seconds(now) + static_cast<double>(days) * -86400.0;
}

// Lets a list entry be typed with or without its dot: ".jpg" becomes "jpg". Dots inside stay, so
// ".tar.gz" becomes "tar.gz".
QStringView strippedOfDots(QStringView text)
{
    while (text.startsWith(QLatin1Char('.')))
        text = text.mid(1);
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Compared without making lower-cased copies: this runs for every file and every entry.
bool extensionListed(const QStringList &list, const QString &extension)
{
    for (const QString &entry : list)
        if (strippedOfDots(entry).compare(extension, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Compares whole tags without regard to case: " Work " finds the tag "work" but not "workshop". A
// blank wanted tag matches no file.
bool hasTag(const QStringList &tags, const QString &wanted)
{
    const QString needle = wanted.trimmed().toLower();
    if (needle.isEmpty())
        return false;
    for (const QString &tag : tags)
        if (tag.toLower() == needle)
            return true;
    return false;
}

bool isNearDuplicate(const FileCandidate &candidate, int64_t maxDistance, const FileDuplicateContext &context)
{
    if (candidate.kind != core::MediaKind::photo || !candidate.perceptualHash)
        return false;
    // The library may hold the candidate itself, which would otherwise be its own duplicate at
    // distance 0. The comparison is of plain strings, so the context's paths must be in
    // standardized form as well.
    const QString self = platform::standardizedPath(candidate.path);
    for (const auto &entry : context.nearHashes)
        if (entry.path != self
            && core::nearDuplicates(entry.hash, entry.tone, *candidate.perceptualHash, candidate.pictureTone, maxDistance))
            return true;
    return false;
}

} // namespace

bool isIgnored(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the name starts at 0 and the whole string is taken.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return isIgnoredLowerName(name.toLower());
}

// Partial downloads; compared in place, since every listed file is tested.
bool isPartialDownloadLowerExtension(QStringView lowerExtension)
{
    for (const char *partial : {"download", "crdownload", "part", "partial", "tmp"})
        if (lowerExtension == QLatin1String(partial))
            return true;
    return false;
}

bool isIgnoredLowerName(const QString &lowerName)
{
    if (lowerName.startsWith(QLatin1Char('.')))
        return true;
    // Only the last extension counts: "film.mkv.part" is ignored, "film.part.zip" is not, and
    // neither is a file named just "part".
    const qsizetype dot = lowerName.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && isPartialDownloadLowerExtension(QStringView(lowerName).mid(dot + 1)))
        return true;
    return lowerName.endsWith(QStringLiteral(".download"));
}

bool matches(const FileRuleCondition &condition, const FileCandidate &candidate, const QDateTime &now,
             const FileDuplicateContext &context)
{
    using Kind = FileRuleConditionKind;
    switch (condition.kind) {
    case Kind::kind: return candidate.kind == condition.mediaKind;
    case Kind::extensionIn: return extensionListed(condition.texts, candidate.fileExtension);
    case Kind::nameContains:
        // Both lower-cased, then an exact search: far quicker than folding case character by
        // character, and this runs for every file.
        return !condition.text.isEmpty() && candidate.fileName.contains(condition.text, Qt::CaseInsensitive);
    case Kind::nameStartsWith:
        return !condition.text.isEmpty() && candidate.fileName.startsWith(condition.text, Qt::CaseInsensitive);
    case Kind::nameMatches: return nameMatchesGlob(condition.text, candidate.fileName);
    case Kind::olderThanDays:
        // The creation date stands in only when there is no modification date;
        // modifiedOlderThanDays has no such fallback and fails instead.
        return olderThan(candidate.modifiedAt ? candidate.modifiedAt : candidate.createdAt, condition.number, now);
    case Kind::createdOlderThanDays: return olderThan(candidate.createdAt, condition.number, now);
    case Kind::createdNewerThanDays: return within(candidate.createdAt, condition.number, now);
    case Kind::modifiedOlderThanDays: return olderThan(candidate.modifiedAt, condition.number, now);
    case Kind::addedOlderThanDays: return olderThan(candidate.addedAt, condition.number, now);
    // Both size tests are strict, so a file of exactly the given size meets neither.
    case Kind::sizeGreaterThan: return candidate.byteSize > condition.number;
    case Kind::sizeLessThan: return candidate.byteSize < condition.number;
    case Kind::hasTag: return hasTag(candidate.tags, condition.text);
    case Kind::nearDuplicate: return isNearDuplicate(candidate, condition.number, context);
    case Kind::exactDuplicate:
        return candidate.contentHash && context.lookup(*candidate.contentHash, candidate.path).has_value();
    // A candidate without a content hash counts as unique, while exactDuplicate fails for it. The
    // hash must therefore be there before this result means that no duplicate was found.
    case Kind::isUnique: return !candidate.contentHash || !context.lookup(*candidate.contentHash, candidate.path);
    }
    return false;
}

void visitMatchingRules(const QList<FileRule> &rules, const FileCandidate &candidate, const QDateTime &now,
                        const std::optional<QUuid> &folderID, const FileDuplicateContext &context,
                        const std::function<void(qsizetype ruleIndex, const QList<bool> &held)> &visit)
{
    QList<bool> held;
    for (qsizetype index = 0; index < rules.size(); ++index) {
        const FileRule &rule = rules.at(index);
        if (!rule.isEnabled)
            continue;
        // A rule that names no folders applies in all of them, and without a folder id the scope
        // is not looked at.
        if (folderID && !rule.folderIDs.isEmpty() && !rule.folderIDs.contains(*folderID))
            continue;
        // Needed for rules that want all conditions: an empty result list contains no false, so
        // such a rule would apply to every file.
        if (rule.conditions.isEmpty())
            continue;
        held.clear();
        // A rule that needs all its conditions fails at the first that does not hold; the
        // rest would only be phrased for a rule that applies.
        const bool needsAll = rule.matchMode == FileRuleMatchMode::all;
        for (const FileRuleCondition &condition : rule.conditions) {
            held.append(matches(condition, candidate, now, context));
            if (needsAll && !held.constLast())
                break;
        }
        // The early break leaves a false at the end of the list, so a rule cut short fails here. A
        // visited rule thus has one result per condition, as matchedSummary needs to pair them
        // with phrases.
        const bool applies = needsAll ? !held.contains(false) : held.contains(true);
        if (!applies)
            continue;
        // The list is reused for the next rule, so a visitor that wants to keep the results must
        // copy them.
        visit(index, held);
        // Reached only by a rule that applied: one that is disabled, out of scope or not matching
        // does not end the walk, even when it is set to stop.
        if (rule.stopAfterMatch)
            break;
    }
}

QList<FileRule> matchingRules(const QList<FileRule> &rules, const FileCandidate &candidate, const QDateTime &now,
                              const std::optional<QUuid> &folderID, const FileDuplicateContext &context)
{
    QList<FileRule> applying;
    visitMatchingRules(rules, candidate, now, folderID, context,
                       [&](qsizetype index, const QList<bool> &) { applying.append(rules.at(index)); });
    return applying;
}

// Tests every condition with no early stop, so a rule that does not apply can be worded too.
QString matchedSummary(const FileRule &rule, const FileCandidate &candidate, const QDateTime &now,
                       const FileDuplicateContext &context)
{
    QList<bool> held;
    QStringList phrases;
    for (const FileRuleCondition &condition : rule.conditions) {
        held.append(matches(condition, candidate, now, context));
        phrases.append(summary(condition));
    }
    return matchedSummary(rule, held, phrases);
}

// Pairs results and phrases by position, up to the shorter list. Phrases a, b, c with results
// false, true, true give "b · c"; with no true result, all the phrases are joined by "and" or "or"
// after the rule's mode.
QString matchedSummary(const FileRule &rule, const QList<bool> &held, const QStringList &phrases)
{
    QStringList shown;
    for (qsizetype i = 0; i < held.size() && i < phrases.size(); ++i)
        if (held.at(i))
            shown.append(phrases.at(i));
    return shown.isEmpty() ? phrases.join(rule.matchMode == FileRuleMatchMode::all ? QStringLiteral(" and ")
                                                                                    : QStringLiteral(" or "))
                           : shown.join(QStringLiteral(" · "));
}

// Folder scope is not considered, so an enabled rule limited to one folder asks for its hashes
// whichever folder is planned.
HashNeeds hashNeeds(const QList<FileRule> &rules)
{
    HashNeeds needs;
    for (const FileRule &rule : rules) {
        if (!rule.isEnabled)
            continue;
        for (const FileRuleCondition &condition : rule.conditions) {
            if (condition.kind == FileRuleConditionKind::exactDuplicate || condition.kind == FileRuleConditionKind::isUnique)
                needs.exact = true;
            if (condition.kind == FileRuleConditionKind::nearDuplicate)
                needs.near = true;
        }
    }
    return needs;
}

bool rulesNeedHashes(const QList<FileRule> &rules)
{
    return hashNeeds(rules).any();
}

// Measures against the context's own limit rather than a condition's number, and does not look at
// the candidate's media kind.
std::optional<NearMatch> nearestNearDuplicate(const FileCandidate &candidate, const FileDuplicateContext &context)
{
    if (!candidate.perceptualHash)
        return std::nullopt;
    const QString self = platform::standardizedPath(candidate.path);
    std::optional<NearMatch> best;
    for (const auto &entry : context.nearHashes) {
        if (entry.path == self)
            continue;
        const int distance = core::hammingDistance(entry.hash, *candidate.perceptualHash);
        // nearDuplicates decides whether an entry counts at all, tone included; the distance only
        // ranks those that do. The strict comparison keeps the earlier of equals: distances 6, 3,
        // 3 give the second entry.
        if (core::nearDuplicates(entry.hash, entry.tone, *candidate.perceptualHash, candidate.pictureTone,
                                 context.maxNearDistance)
            && (!best || distance < best->distance))
            best = NearMatch{entry.path, distance};
    }
    return best;
}

} // namespace vellomar::filerules
