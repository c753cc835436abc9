#pragma once

#include "filerules/FileRuleModel.h"
#include "filerules/OwnWrites.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// The plan items a pass must not apply yet, though their rules match:
// - a file still being written: an automatic pass files a file only once it is settled, that
//   is, it showed the same identity at the previous automatic pass ("Run now" files at once);
// - a file the rules themselves wrote (moved, copied, renamed), while it is unchanged, where
//   filing it would go round a loop (OwnWrites.h); the plans drop these before anyone sees
//   them, so the preview lists what "Run now" files;
// - a file the user restored from a rule's quarantine, for that rule, until the file changes:
//   kept in "file-rules-restored.json" in the support folder, oldest first, so it holds across
//   restarts; at most kRestoredLimit files, the oldest forgotten first.
// An entry whose file changed or is gone is dropped. Both memories live in files of their own,
// written whole and atomically on the rules' worker; earlier versions kept them in the
// preferences "fileRules.restoredFiles" and "fileRules.heldBack", which the shared preferences
// file had to rewrite whole at every write of any preference: they are read once and removed
// (moveOutOfPreferences). Thread-safe: a pass asks it on the rules' worker while the main
// thread may read it; what is stored goes to the storer after the lock is let go, so a large
// store never holds up the other thread.
namespace vellomar::filerules {

class HeldBackFiles final {
public:
    // Files' identities as read at one moment, by path (none: the file is gone).
    using IdentitySnapshot = QHash<QString, std::optional<platform::FileIdentity>>;
    // The files a pass wrote, each as found right after the writes, in the order written.
    using WrittenFiles = QList<OwnWrite>;
    // Stores the rules' writes as given (default: at once, on the caller's thread).
    using Storer = std::function<void(nlohmann::json entries)>;
    // Told when the restored files could not be stored, on the thread that stored them (the
    // main thread noting a restored file, or a pass's worker dropping one that changed).
    using WriteFailed = std::function<void(const platform::Error &error)>;

    // Reads the restored files and the rules' writes from their files (or, the first time,
    // from the preferences earlier versions kept them in).
    HeldBackFiles();

    // Whether a memory was read from an earlier version's preference, still stored.
    [[nodiscard]] bool hasFormerPreferences() const { return m_formerKeysStored; }
    // Writes both memories to their files, then removes the former preferences of those written;
    // on the rules' worker. The status is the first failure.
    [[nodiscard]] platform::Status moveOutOfPreferences();

    // The items of `plan` to apply now, in plan order. `automatic`: a watch pass, which also
    // holds back what has not settled yet. A file missing from `identities` is read here.
    [[nodiscard]] QList<FileRulePlanItem> itemsToApply(const QList<FileRulePlanItem> &plan, bool automatic,
                                                       const IdentitySnapshot &identities = {});
    // The files itemsToApply asks about for a pass: the restored ones and those of the plan.
    [[nodiscard]] QStringList restoredPaths() const;
    // Reads their identities; thread-safe (it touches no member), for the rules' worker.
    [[nodiscard]] static IdentitySnapshot readIdentities(const QList<FileRulePlanItem> &plan,
                                                         const QStringList &restoredPaths);
    // The files the outcome's moves and copies wrote, as they are now (one gone since is left
    // out); thread-safe, for the rules' worker right after it applied the plan.
    [[nodiscard]] static WrittenFiles readWritten(const FileRuleApplyOutcome &outcome)
    {
        return OwnWrites::readWritten(outcome);
    }
    // Remembers them, so later passes leave them alone while they stay as written, and stores them.
    void noteWritten(const WrittenFiles &written);
    // The rules' writes as they are now, for a plan made on the worker to leave out what they hold.
    [[nodiscard]] std::shared_ptr<const OwnWrites> writes();
    // Forgets the writes found changed or gone (OwnWrites::stale) and stores the rest.
    void forgetStaleWrites(const QList<std::pair<FileKey, quint64>> &stale);
    void setStorer(Storer storer) { m_storer = std::move(storer); }
    void setOnWriteFailed(WriteFailed failed) { m_writeFailed = std::move(failed); }
    // The file at `path`, restored by the user from the quarantine of the rule `ruleID`.
    void noteRestored(const QString &path, const QUuid &ruleID);

    // For tests and the screen: whether the rule leaves the file alone as restored.
    [[nodiscard]] bool isRestoredFor(const QString &path, const QUuid &ruleID) const;

    static constexpr qsizetype kRestoredLimit = 20000;
    static inline const QString kFormerRestoredKey = QStringLiteral("fileRules.restoredFiles");
    static inline const QString kRestoredFileName = QStringLiteral("file-rules-restored.json");
    [[nodiscard]] static QString restoredFilePath();

private:
    struct Restored {
        QUuid ruleID;
        platform::FileIdentity identity;
        quint64 order = 0; // when it was noted: the higher, the newer
    };
    // With the lock held: remembers the restored file as the newest / forgets the oldest beyond
    // the bound.
    void rememberRestored(const QString &path, const QUuid &ruleID, const platform::FileIdentity &identity);
    void boundRestored();
    // Writes the restored files; the status says why it could not.
    [[nodiscard]] platform::Status writeRestored() const;
    // Writes them and tells the failure to m_writeFailed.
    void storeRestored() const;
    // With the lock held: a fresh copy of the writes to share, and to store once unlocked.
    [[nodiscard]] std::shared_ptr<const OwnWrites> shareWrites();
    void store(const std::shared_ptr<const OwnWrites> &writes) const;

    mutable QMutex m_mutex;
    QHash<QString, platform::FileIdentity> m_lastSeen; // automatic passes only

    OwnWrites m_writes;
    std::shared_ptr<const OwnWrites> m_writesShared;
    Storer m_storer;
    WriteFailed m_writeFailed;
    QHash<QString, Restored> m_restored;
    quint64 m_nextRestoredOrder = 0;
    bool m_formerKeysStored = false;
};

} // namespace vellomar::filerules
