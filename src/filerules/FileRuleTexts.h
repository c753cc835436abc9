#pragma once

#include "filerules/FileRuleModel.h"

#include <QString>

#include <cstdint>

// The short English phrases that describe rules in lists, plan reasons, the activity log and
// Trash notices. Pure functions; not translated.
namespace vellomar::filerules {

// The condition picker's title of each kind ("Larger than", …).
[[nodiscard]] QString title(FileRuleConditionKind kind);
// The title of each action ("Move to folder", …), as the rule rows, the editor's picker and
// plan reasons show it. Tags are named after the file manager that shows them.
[[nodiscard]] QString title(FileRuleActionKind kind);
[[nodiscard]] QString summary(const FileRuleCondition &condition);
// `home` is the real home folder whose leading copy in a path is shown as "~".
[[nodiscard]] QString summary(const FileRuleAction &action, const QString &home);
[[nodiscard]] QString summary(const FileRuleAction &action);
// The rule's condition phrases joined with " and " (match all) or " or " (match any).
[[nodiscard]] QString summary(const FileRule &rule);

// 1024-based: "1023 B", "2 KB", "1.0 MB", "5.0 GB"; the point is the decimal separator in
// every locale.
[[nodiscard]] QString formatByteCountShort(int64_t bytes);

// The notice of an applied pass in which `stillBeingWritten` files wait for their quiet time
// (filed at a later pass): with none, `notice` as it is; when the pass did nothing else
// (`didOther` false), "Nothing to file yet: 1 file is still being written." or "… <n> files are
// still being written." in place of "Nothing to file."; otherwise `notice`, then " · " and
// "1 still being written." or "<n> still being written.".
[[nodiscard]] QString passNoticeWithFilesStillBeingWritten(const QString &notice, bool didOther, int stillBeingWritten);

// The path with a leading copy of `home` replaced by "~". A plain text test, as a user reads
// the path: nothing on disk is consulted.
[[nodiscard]] QString homeRelativePath(const QString &path, const QString &home);

} // namespace vellomar::filerules
