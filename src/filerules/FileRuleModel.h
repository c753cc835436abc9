#pragma once

#include "core/MediaKind.h"
#include "platform/FileIdentity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>

// The records of the file rules: the rules a user keeps, the folders they watch, the activity
// log, the trust choices, and the plan of what a pass would do. Plain values, compared field
// by field. Paths are absolute path texts (the file URLs of the records).
namespace vellomar::filerules {

enum class FileRuleMatchMode { all, any };

enum class FileRuleConditionKind {
    kind,
    extensionIn,
    nameContains,
    nameStartsWith,
    nameMatches,
    olderThanDays,
    createdOlderThanDays,
    createdNewerThanDays,
    modifiedOlderThanDays,
    addedOlderThanDays,
    sizeGreaterThan,
    sizeLessThan,
    hasTag,
    exactDuplicate,
    nearDuplicate,
    isUnique,
};

inline constexpr std::array<FileRuleConditionKind, 16> kAllConditionKinds = {
    FileRuleConditionKind::kind,
    FileRuleConditionKind::extensionIn,
    FileRuleConditionKind::nameContains,
    FileRuleConditionKind::nameStartsWith,
    FileRuleConditionKind::nameMatches,
    FileRuleConditionKind::olderThanDays,
    FileRuleConditionKind::createdOlderThanDays,
    FileRuleConditionKind::createdNewerThanDays,
    FileRuleConditionKind::modifiedOlderThanDays,
    FileRuleConditionKind::addedOlderThanDays,
    FileRuleConditionKind::sizeGreaterThan,
    FileRuleConditionKind::sizeLessThan,
    FileRuleConditionKind::hasTag,
    FileRuleConditionKind::exactDuplicate,
    FileRuleConditionKind::nearDuplicate,
    FileRuleConditionKind::isUnique,
};

enum class FileRuleActionKind {
    moveToFolder,
    copyToFolder,
    sortIntoYearMonth,
    sortIntoPattern,
    rename,
    addTags,
    removeTags,
    quarantine,
    sendToReview,
};

inline constexpr std::array<FileRuleActionKind, 9> kAllActionKinds = {
    FileRuleActionKind::moveToFolder, FileRuleActionKind::copyToFolder, FileRuleActionKind::sortIntoYearMonth,
    FileRuleActionKind::sortIntoPattern, FileRuleActionKind::rename, FileRuleActionKind::addTags,
    FileRuleActionKind::removeTags, FileRuleActionKind::quarantine, FileRuleActionKind::sendToReview,
};

[[nodiscard]] QString rawValue(FileRuleMatchMode mode);
[[nodiscard]] QString rawValue(FileRuleConditionKind kind);
[[nodiscard]] QString rawValue(FileRuleActionKind kind);
[[nodiscard]] std::optional<FileRuleActionKind> actionKindFromRawValue(const QString &text);

// One test on a file. Only the payload field that belongs to `kind` is meaningful:
// `mediaKind` (kind), `texts` (extensionIn), `text` (nameContains, nameStartsWith, nameMatches,
// hasTag), `number` (the day, byte and distance cases). Build values with the factories.
struct FileRuleCondition {
    FileRuleConditionKind kind = FileRuleConditionKind::nameContains;
    core::MediaKind mediaKind = core::MediaKind::other;
    QStringList texts;
    QString text;
    int64_t number = 0;

    [[nodiscard]] static FileRuleCondition ofKind(core::MediaKind mediaKind);
    [[nodiscard]] static FileRuleCondition extensionIn(QStringList extensions);
    [[nodiscard]] static FileRuleCondition withText(FileRuleConditionKind kind, QString text);
    [[nodiscard]] static FileRuleCondition withNumber(FileRuleConditionKind kind, int64_t number);
    [[nodiscard]] static FileRuleCondition bare(FileRuleConditionKind kind); // exactDuplicate, isUnique

    friend bool operator==(const FileRuleCondition &, const FileRuleCondition &) = default;
};

// What a matching rule does. `path` is the destination folder (move, copy) or the base folder
// (both sorts); `pattern` belongs to sortIntoPattern and rename; `tags` to the tag actions.
struct FileRuleAction {
    FileRuleActionKind kind = FileRuleActionKind::quarantine;
    QString path;
    QString pattern;
    QStringList tags;

    static inline const QString kDefaultFolderPattern = QStringLiteral("{yyyy}/{MM}");
    static inline const QString kDefaultRenamePattern = QStringLiteral("{name} {yyyy}-{MM}-{dd}.{ext}");

    [[nodiscard]] static FileRuleAction moveToFolder(QString path);
    [[nodiscard]] static FileRuleAction copyToFolder(QString path);
    [[nodiscard]] static FileRuleAction sortIntoYearMonth(QString basePath);
    [[nodiscard]] static FileRuleAction sortIntoPattern(QString basePath, QString pattern);
    [[nodiscard]] static FileRuleAction rename(QString pattern);
    [[nodiscard]] static FileRuleAction addTags(QStringList tags);
    [[nodiscard]] static FileRuleAction removeTags(QStringList tags);
    [[nodiscard]] static FileRuleAction quarantine();
    [[nodiscard]] static FileRuleAction sendToReview();

    friend bool operator==(const FileRuleAction &, const FileRuleAction &) = default;
};

struct FileRule {
    QUuid id;
    QString name;
    bool isEnabled = true;
    FileRuleMatchMode matchMode = FileRuleMatchMode::all;
    QList<FileRuleCondition> conditions;
    FileRuleAction action;
    bool stopAfterMatch = true;
    QList<QUuid> folderIDs; // empty: every watched folder

    friend bool operator==(const FileRule &, const FileRule &) = default;
};

struct WatchedFolder {
    QUuid id;
    QString path;
    bool isEnabled = true;
    bool isPaused = false;
    bool includeSubfolders = false;

    friend bool operator==(const WatchedFolder &, const WatchedFolder &) = default;
};

struct FileRulesDocument {
    QList<FileRule> rules;
    QList<WatchedFolder> folders;

    friend bool operator==(const FileRulesDocument &, const FileRulesDocument &) = default;
};

struct FileRuleActivityEntry {
    QUuid id;
    QDateTime at;
    QString fileName;
    QString sourcePath;
    QString ruleName;
    QString summary;

    friend bool operator==(const FileRuleActivityEntry &, const FileRuleActivityEntry &) = default;
};

struct FileRulesTrustSettings {
    bool autoEmptyTrash = false;
    int64_t trashAgeDays = 30;
    int64_t trashSizeCapBytes = 5368709120LL; // 5 GiB
    bool hasConfirmedTrashEmpty = false;
    bool silentTrashEmpty = false;
    bool dryRunOnly = false;
    bool silentFileMoves = false;

    friend bool operator==(const FileRulesTrustSettings &, const FileRulesTrustSettings &) = default;
};

// What one rule would do to one file. `destinationPath` is absent for the tag, quarantine and
// review actions, and also for a move, copy, sort or rename whose folder is empty or not
// absolute: applying such an item must fail with a message naming the rule.
struct FileRulePlanItem {
    QString path;
    QString fileName;
    QUuid ruleID;
    QString ruleName;
    FileRuleAction action;
    std::optional<QString> destinationPath;
    QString matchedSummary;
    QString reason;
    std::optional<QString> keeperPath;
    std::optional<QString> nearMatchPath;
    std::optional<int> nearDistance;
    // The file as it was when planned (before any hashing): what is moved, copied or
    // quarantined must still be this version, else the gate refuses it.
    std::optional<platform::FileIdentity> seen;

    friend bool operator==(const FileRulePlanItem &, const FileRulePlanItem &) = default;
};

struct FileRuleApplyOutcome {
    QList<FileRulePlanItem> moved;
    QList<FileRulePlanItem> copied;
    QList<FileRulePlanItem> inPlace;
    QList<FileRulePlanItem> toQuarantine;
    QList<FileRulePlanItem> toReview;
    QStringList errors;
    int skipped = 0;
    // Of the skipped, the files that wait for their quiet time (still being written), to be
    // filed at a later pass.
    int stillBeingWritten = 0;

    friend bool operator==(const FileRuleApplyOutcome &, const FileRuleApplyOutcome &) = default;
};

} // namespace vellomar::filerules
