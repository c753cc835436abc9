#pragma once

#include "filerules/FileRuleModel.h"
#include "platform/FileOps.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

// The plan items a pass must not apply yet, though their rules match:
// - a file still being written: an automatic pass files a file only once it is settled, that
//   is, it showed the same identity at the previous automatic pass ("Run now" files at once);
// - a file the rules themselves wrote (moved, copied, renamed), while it is unchanged: filed
//   again it would go round between two watched folders, or be copied onto a copy;
// - a file the user restored from a rule's quarantine, for that rule, until the file changes:
//   kept in the preference "fileRules.restoredFiles", so it holds across restarts.
// An entry whose file changed or is gone is dropped. Main thread; reads file identities.
namespace vellomar::filerules {

class HeldBackFiles final {
public:
    // Reads the restored files from the preferences.
    HeldBackFiles();

    // The items of `plan` to apply now, in plan order. `automatic`: a watch pass, which also
    // holds back what has not settled yet.
    [[nodiscard]] QList<FileRulePlanItem> itemsToApply(const QList<FileRulePlanItem> &plan, bool automatic);
    // Remembers the files the outcome's moves and copies wrote.
    void noteWritten(const FileRuleApplyOutcome &outcome);
    // The file at `path`, restored by the user from the quarantine of the rule `ruleID`.
    void noteRestored(const QString &path, const QUuid &ruleID);

    // For tests and the screen: whether the rule leaves the file alone as restored.
    [[nodiscard]] bool isRestoredFor(const QString &path, const QUuid &ruleID) const;

    static inline const QString kRestoredKey = QStringLiteral("fileRules.restoredFiles");

private:
    struct Restored {
        QUuid ruleID;
        platform::FileIdentity identity;
    };
    void storeRestored() const;

    QHash<QString, platform::FileIdentity> m_lastSeen; // automatic passes only
    QHash<QString, platform::FileIdentity> m_written;
    QHash<QString, Restored> m_restored;
};

} // namespace vellomar::filerules
