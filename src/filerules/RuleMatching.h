#pragma once

#include "filerules/FileCandidate.h"
#include "filerules/FileRuleModel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// Which rules apply to a file, and why. Pure functions of their arguments; safe on any thread.
namespace vellomar::filerules {

// Partial downloads (".download", ".crdownload", ".part", ".partial", ".tmp") and dot files.
[[nodiscard]] bool isIgnored(const QString &path);
// The same test of a file name already lower-cased.
[[nodiscard]] bool isIgnoredLowerName(const QString &lowerName);
// Whether a lower-cased extension (without its dot) is a partial download's.
[[nodiscard]] bool isPartialDownloadLowerExtension(QStringView lowerExtension);

// The test of one condition. Day conditions compare with `now` minus n days; a negative n or a
// missing date never holds.
[[nodiscard]] bool matches(const FileRuleCondition &condition, const FileCandidate &candidate, const QDateTime &now,
                           const FileDuplicateContext &context);

// The enabled rules that apply, in order, up to and including the first that stops after a
// match. With a folder id, rules scoped to other folders are skipped. A rule without
// conditions never applies.
[[nodiscard]] QList<FileRule> matchingRules(const QList<FileRule> &rules, const FileCandidate &candidate,
                                            const QDateTime &now, const std::optional<QUuid> &folderID,
                                            const FileDuplicateContext &context);

// Calls `visit` for each rule matchingRules would give, in order, with its index in `rules`
// and which of its conditions held. A condition is evaluated at most once; a rule that needs
// all of them stops at the first that does not hold.
void visitMatchingRules(const QList<FileRule> &rules, const FileCandidate &candidate, const QDateTime &now,
                        const std::optional<QUuid> &folderID, const FileDuplicateContext &context,
                        const std::function<void(qsizetype ruleIndex, const QList<bool> &held)> &visit);

// The phrases of the conditions that hold, joined with " · "; the rule's summary when none does.
[[nodiscard]] QString matchedSummary(const FileRule &rule, const FileCandidate &candidate, const QDateTime &now,
                                     const FileDuplicateContext &context);
// The same from the conditions' results and their phrases (summary() of each, in order), so a
// planner can phrase each rule once.
[[nodiscard]] QString matchedSummary(const FileRule &rule, const QList<bool> &held, const QStringList &phrases);

// What hashes some enabled rule needs: content hashes for exactDuplicate and isUnique,
// perceptual hashes for nearDuplicate.
struct HashNeeds {
    bool exact = false;
    bool near = false;
    [[nodiscard]] bool any() const { return exact || near; }
};
[[nodiscard]] HashNeeds hashNeeds(const QList<FileRule> &rules);
[[nodiscard]] bool rulesNeedHashes(const QList<FileRule> &rules);

// The nearest library photo within the context's limit (the first of equals), other than the
// candidate itself; none without a perceptual hash.
struct NearMatch {
    QString path;
    int distance = 0;
};
[[nodiscard]] std::optional<NearMatch> nearestNearDuplicate(const FileCandidate &candidate,
                                                            const FileDuplicateContext &context);

} // namespace vellomar::filerules
