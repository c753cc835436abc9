#pragma once

#include "filerules/FileRuleModel.h"
#include "filerules/FileRulePaths.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Where the rules controller keeps its state between runs: the rules document
// "file-rules.json" and the activity log "file-rules-log.json" in the support folder (the
// test suite's own folder when VELLOMAR_TEST_SUITE names one), and three preferences whose keys
// begin "fileRules.". Nothing here reports an error to a user: a file that cannot be read or
// written leaves the state in memory valid. Blocks the caller: the controller reads at
// construction and writes on its runner.
namespace vellomar::filerules {

inline constexpr int kActivityLogLimit = 200;

// The rules support folder, created when missing (a failure is ignored).
[[nodiscard]] QString rulesSupportDirectory();
[[nodiscard]] QString rulesDocumentPath();
[[nodiscard]] QString activityLogPath();

// The Downloads folder as a freshly watched folder: enabled, not paused, no subfolders.
[[nodiscard]] WatchedFolder downloadsWatchedFolder(const FileRulePaths &paths);

// VELLOMAR_FILE_INCLUDE_SUBFOLDERS is "1", or "true" in any letter case.
[[nodiscard]] bool includeSubfoldersFromEnvironment();
// One new folder per path of VELLOMAR_FILE_EXTRA_FOLDERS, in order.
[[nodiscard]] QList<WatchedFolder> extraWatchedFoldersFromEnvironment();

// The Downloads folder re-pointed to this account's Downloads (or inserted at the front when
// neither its identifier nor its path is watched), then the environment's extra folders that
// are not watched yet.
[[nodiscard]] QList<WatchedFolder> normalizedFolders(QList<WatchedFolder> folders, const FileRulePaths &paths);

struct LoadedRules {
    FileRulesDocument document;
    // The damaged file could not be moved aside: saving must not write over it.
    bool damagedFileInPlace = false;
    // Where a damaged file was moved, when it was.
    QString setAsidePath;
};

// The rules and folders to start with from the file at `path`:
// - a document with rules: its rules and its normalized folders;
// - a bare array of rules: those rules and the Downloads folder only;
// - a document without rules: the built-in rules and the document's normalized folders;
// - no file: the built-in rules and the Downloads folder, written at once;
// - a file that cannot be read or decoded: the built-in rules and the Downloads folder, and
//   the file is first moved aside as "<name>.unreadable-<date>" (never replacing anything),
//   so the next save cannot destroy what the user had.
[[nodiscard]] LoadedRules loadRulesDocument(const QString &path, const FileRulePaths &paths, const QDateTime &now);

// Moves a damaged rules file aside under a free "<name>.unreadable-<yyyy-MM-dd-HHmmss>[-n]"
// name. Returns the new path, or an empty text when it could not be moved.
[[nodiscard]] QString setDamagedFileAside(const QString &path, const QDateTime &now);

// Writes the document atomically; the error carries the errno of the step that failed.
[[nodiscard]] platform::Status writeRulesDocument(const QString &path, const FileRulesDocument &document);

// The stored log, as stored (not cut); empty when missing or damaged.
[[nodiscard]] QList<FileRuleActivityEntry> readActivityLog(const QString &path);
// Writes the first 200 entries atomically; the status says why it could not.
[[nodiscard]] platform::Status writeActivityLog(const QString &path, const QList<FileRuleActivityEntry> &entries);

// The preferences. `automatedRun`: an automated run, where watching follows
// `watchInAutomatedRun` and "Reopen at login" is off, whatever is stored. A write's status
// says why it could not be stored.
[[nodiscard]] bool storedWatching(bool automatedRun, bool watchInAutomatedRun);
[[nodiscard]] platform::Status storeWatching(bool value);
[[nodiscard]] bool storedReopenAtLogin(bool automatedRun);
[[nodiscard]] platform::Status storeReopenAtLogin(bool value);
[[nodiscard]] FileRulesTrustSettings loadTrust();
[[nodiscard]] platform::Status saveTrust(const FileRulesTrustSettings &settings);

} // namespace vellomar::filerules
