#pragma once

#include "filerules/FileCandidate.h"
#include "filerules/FileRuleModel.h"
#include "filerules/FileRuleNotifier.h"
#include "filerules/FileRulePaths.h"
#include "filerules/FileRulesRunner.h"
#include "filerules/HeldBackFiles.h"
#include "filerules/PassPlan.h"
#include "filerules/PlannedPreview.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vellomar::platform {
class LoginItem;
class NotificationCenter;
} // namespace vellomar::platform

namespace vellomar::filerules {

struct RulesDocumentWrites;

// Everything the file rules keep between two user actions: the ordered rules, the watched
// folders, the watching and login switches, the preview, the activity log, the trust settings
// of Trash auto-empty, the sample test and the notices the File screen shows. Owns
// "file-rules.json", "file-rules-log.json" and the "fileRules." preferences (FileRulesStore.h).
//
// The passes themselves belong to the application (`AppState`), which installs them as
// closures: the watch timer (every 4 s while watching) runs the automatic pass, the Trash
// timer (every 6 h while auto-empty is on, and once whenever it is set up) the Trash pass.
// Every editing operation changes the lists, saves the document and refreshes the preview.
//
// The file work (planning the preview, the passes, writing the document, the log and the
// preferences) runs on `runner()`, one job at a time; a preview planned before the latest edit
// is dropped, never shown over the newer one.
//
// Threading: main thread only. Each published value has a getter, a …Changed signal and
// `changed()` after any of them. A rules document that cannot be written leaves the state in
// memory valid and says so in `lastNotice`; the log and preferences are written as they can.
class FileRulesController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<vellomar::filerules::FileRule> rules READ rules NOTIFY rulesChanged)
    Q_PROPERTY(QList<vellomar::filerules::WatchedFolder> folders READ folders NOTIFY foldersChanged)
    Q_PROPERTY(bool isWatching READ isWatching WRITE setWatching NOTIFY isWatchingChanged)
    Q_PROPERTY(bool reopenAtLogin READ reopenAtLogin WRITE setReopenAtLogin NOTIFY reopenAtLoginChanged)
    Q_PROPERTY(QList<vellomar::filerules::FileRulePlanItem> preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(QList<vellomar::filerules::FileRuleActivityEntry> activity READ activity NOTIFY activityChanged)
    Q_PROPERTY(std::optional<QString> lastNotice READ lastNotice WRITE setLastNotice NOTIFY lastNoticeChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(vellomar::filerules::FileRulePaths paths READ paths WRITE setPaths NOTIFY pathsChanged)
    Q_PROPERTY(QString loginItemMessage READ loginItemMessage NOTIFY loginItemMessageChanged)
    Q_PROPERTY(vellomar::filerules::FileRulesTrustSettings trust READ trust WRITE setTrust NOTIFY trustChanged)
    Q_PROPERTY(QList<vellomar::filerules::FileRulePlanItem> samplePreview READ samplePreview NOTIFY samplePreviewChanged)
    Q_PROPERTY(std::optional<QString> sampleFileName READ sampleFileName NOTIFY sampleFileNameChanged)
    Q_PROPERTY(std::optional<QString> lastTrashNotice READ lastTrashNotice WRITE setLastTrashNotice NOTIFY lastTrashNoticeChanged)

public:
    // What the process decides for the controller; tests set the clock and the intervals.
    struct Options {
        bool automatedRun = false;         // the application passes platform::isAutomatedRun()
        bool watchInAutomatedRun = false;  // "--uitesting-file-rules-watch"
        std::function<QDateTime()> now;    // defaults to the current time
        int watchIntervalMs = 4000;
        int trashIntervalMs = 21600 * 1000;
        int notificationDebounceMs = 5000;
        Options();
    };

    // Loads the document, the preferences and the log; starts nothing (see start()).
    explicit FileRulesController(FileRulePaths paths, Options options = Options(), QObject *parent = nullptr);
    ~FileRulesController() override;
    Q_DISABLE_COPY_MOVE(FileRulesController)

    // --- published values ---------------------------------------------------------------
    [[nodiscard]] const QList<FileRule> &rules() const { return m_rules; }
    [[nodiscard]] const QList<WatchedFolder> &folders() const { return m_folders; }
    [[nodiscard]] bool isWatching() const { return m_isWatching; }
    [[nodiscard]] bool reopenAtLogin() const { return m_reopenAtLogin; }
    [[nodiscard]] const QList<FileRulePlanItem> &preview() const { return m_preview; }
    [[nodiscard]] const QList<FileRuleActivityEntry> &activity() const { return m_activity; }
    [[nodiscard]] const std::optional<QString> &lastNotice() const { return m_lastNotice; }
    [[nodiscard]] bool isBusy() const { return m_runningPasses > 0; }
    [[nodiscard]] const FileRulePaths &paths() const { return m_paths; }
    [[nodiscard]] const QString &loginItemMessage() const { return m_loginItemMessage; }
    [[nodiscard]] const FileRulesTrustSettings &trust() const { return m_trust; }
    [[nodiscard]] const QList<FileRulePlanItem> &samplePreview() const { return m_samplePreview; }
    [[nodiscard]] const std::optional<QString> &sampleFileName() const { return m_sampleFileName; }
    [[nodiscard]] const std::optional<QString> &lastTrashNotice() const { return m_lastTrashNotice; }

    void setLastNotice(const std::optional<QString> &notice);
    void setLastTrashNotice(const std::optional<QString> &notice);
    // Fixture seeding only: the folders the built-in rules file into.
    void setPaths(const FileRulePaths &paths);
    // The trust switches: stores the settings, then sets the Trash timer up again.
    void setTrust(const FileRulesTrustSettings &settings);
    // The "Reopen at login" switch: stores the choice, then brings the login item in step.
    void setReopenAtLogin(bool value);

    // --- what the application installs ---------------------------------------------------
    void setDuplicateContextProvider(std::function<FileDuplicateContext()> provider);
    // The files the Quarantine keeps now, left out of the preview as the passes leave them.
    void setQuarantinedFilesProvider(std::function<QuarantinedFiles()> provider);
    [[nodiscard]] QuarantinedFiles quarantinedFiles() const;
    void setAutomaticPass(std::function<void()> pass);
    void setTrashPass(std::function<void()> pass);
    // The login entry shared with the stability monitor, and the desktop notifications; both
    // must outlive the controller or be set back to none first. A wish to reopen at login
    // from an earlier run is noted at once, so the other owner never removes the entry.
    void setLoginItem(platform::LoginItem *loginItem);
    void setNotificationCenter(platform::NotificationCenter *center);
    [[nodiscard]] FileRuleNotifier &notifier() { return m_notifier; }
    // What the passes leave alone for now: unsettled files, the rules' own writes, restored files.
    [[nodiscard]] HeldBackFiles &heldBack() { return m_heldBack; }

    // --- watching, timers, login item ------------------------------------------------------
    // Once, after the application's start-up load: login item, Trash timer, watch timer.
    void start();
    void setWatching(bool value);
    void scheduleTrashTimer();
    void syncLoginItem();
    // Plans the enabled folders, paused ones included, into `preview`, on the runner, as a pass
    // the user starts plans them (planPass). The future ends once that plan is shown, or
    // dropped because a newer one was asked for.
    QFuture<void> refreshPreview();
    // Whether a preview plan is on its way.
    [[nodiscard]] bool isPlanningPreview() const { return m_previewPlans > 0; }
    [[nodiscard]] QList<WatchedFolder> activeFolders(bool skipPaused) const;
    [[nodiscard]] bool isWatchTimerRunning() const { return m_watchTimer.isActive(); }
    [[nodiscard]] bool isTrashTimerRunning() const { return m_trashTimer.isActive(); }

    // --- passes (the application's rules and Trash passes) ---------------------------------
    // Busy lasts from the first beginPass() until the last running pass called endPass(), so
    // a pass that ends early (a Preview) never clears it under a pass still at work.
    void beginPass();
    void endPass();
    // Shows `plan` at once; a plan still on its way is dropped.
    void publishPreview(const QList<FileRulePlanItem> &plan);
    // A plan made on the runner: ask before queuing it, finish the request on the worker
    // (PreviewRequest::planned), then publish what it gives here; the plan is dropped (false)
    // when a newer preview was asked for in between.
    [[nodiscard]] PreviewRequest requestPreview() { return {++*m_previewGeneration, m_preview}; }
    bool publishPlannedPreview(const PlannedPreview &planned);
    [[nodiscard]] FileRulesRunner &runner() { return m_runner; }
    [[nodiscard]] const FileRulesRunner &runner() const { return m_runner; }
    [[nodiscard]] bool automatedRun() const { return m_options.automatedRun; }
    [[nodiscard]] FileDuplicateContext duplicateContext() const;
    [[nodiscard]] QDateTime now() const { return m_options.now(); }
    // Puts entries on top of the log and keeps 200; an empty list does nothing. The log file
    // is written on the runner.
    void appendActivity(const QList<FileRuleActivityEntry> &entries);

    // --- editing -------------------------------------------------------------------------
    void upsert(const FileRule &rule);
    void addRule();
    void removeRule(const QUuid &id);
    void moveRule(const QUuid &id, int offset);
    [[nodiscard]] int installerAgeDays() const;
    void setInstallerAgeDays(int days);
    // Remembers access to the folder and watches it unless it is watched already. A folder
    // Vellomar keeps (its own, the Quarantine's) is refused, and `lastNotice` says so.
    void addFolder(const QString &path);
    // The watched folders of the stored rules document that Vellomar keeps: they were left
    // out when it was loaded, each named once here ("… is kept by Vellomar, so it cannot be
    // watched."); empty after the first call.
    [[nodiscard]] QStringList takeSkippedFolderNotices();
    // Never the Downloads folder.
    void removeFolder(const QUuid &id);
    void setRuleEnabled(const QUuid &id, bool value);
    void setFolderEnabled(const QUuid &id, bool value);
    void setFolderPaused(const QUuid &id, bool value);
    void setFolderIncludesSubfolders(const QUuid &id, bool value);
    void setAllFoldersPaused(bool value);
    [[nodiscard]] bool allFoldersPaused() const;
    // Writes the current rules and folders on the runner's writer, at once, beside a pass in
    // progress: every edit above saves, and the lists change here at once. A snapshot still
    // waiting is replaced by the newer one, so the document always ends with the last edit, and
    // one still waiting when the runner stops is written before it ends. A failed write is put
    // in `lastNotice` on this thread, since the edit would silently be gone at the next start.
    void save();

    // --- sample test, import, export -----------------------------------------------------
    void previewSample(const QString &path);
    void clearSample();
    // The document indented, keys sorted.
    [[nodiscard]] static QByteArray exportData(const QList<FileRule> &rules, const QList<WatchedFolder> &folders);
    // A document with rules (folders normalized) or a non-empty bare rule array (with the
    // Downloads folder only); anything else fails with a readable message.
    [[nodiscard]] static platform::Result<FileRulesDocument> decodeImport(const QByteArray &data,
                                                                          const FileRulePaths &paths);
    // Replaces the rules, and the folders when any are given. Imported folders stay closed
    // to the passes until the user adds them (grants them) again. Returns the notices of the
    // imported folders Vellomar keeps, which are left out ("… is kept by Vellomar, so it
    // cannot be watched."), for the caller to show with its own.
    QStringList importDocument(const QList<FileRule> &rules, const QList<WatchedFolder> &folders);

Q_SIGNALS:
    void rulesChanged();
    void foldersChanged();
    void isWatchingChanged();
    void reopenAtLoginChanged();
    void previewChanged();
    void activityChanged();
    void lastNoticeChanged();
    void isBusyChanged();
    void pathsChanged();
    void loginItemMessageChanged();
    void trustChanged();
    void samplePreviewChanged();
    void sampleFileNameChanged();
    void lastTrashNoticeChanged();
    void changed();
    // A preference, the activity log or the rules' memory of their own writes could not be
    // stored; the message says which and why. Once when such writes start failing.
    void writeFailed(const QString &message);

private:
    void publishRules(const QList<FileRule> &rules);
    void showPreview(const QList<FileRulePlanItem> &plan);
    void publishFolders(const QList<WatchedFolder> &folders);
    void publishActivity(const QList<FileRuleActivityEntry> &entries);
    void publishLoginItemMessage(const QString &message);
    void publishSample(const QList<FileRulePlanItem> &items, const std::optional<QString> &fileName);
    void startWatchTimer();
    void watchTick();
    void runTrashPass();
    void saveAndRefresh();
    // Runs `write` on the runner, in turn and never dropped, and reports its failure with
    // `failure` (a text with "%1" for the reason).
    void storeLasting(const QString &failure, std::function<platform::Status()> write);
    // The same, handing the status to `report` on this thread.
    void writeLasting(std::function<platform::Status()> write, std::function<void(const platform::Status &)> report);
    // The job that runs `write` and hands its status to `report` on this thread.
    [[nodiscard]] std::function<void()> reportingWrite(std::function<platform::Status()> write,
                                                       std::function<void(const platform::Status &)> report);
    void reportWriteFailure(const QString &failure, const platform::Status &saved);
    // Changes the first folder with the id; false when there is none.
    bool changeFolder(const QUuid &id, const std::function<void(WatchedFolder &)> &change);
    bool changeRule(const QUuid &id, const std::function<void(FileRule &)> &change);
    void setFolderFlag(const QUuid &id, bool WatchedFolder::*flag, bool value);

    Options m_options;
    QList<FileRule> m_rules;
    QList<WatchedFolder> m_folders;
    bool m_isWatching = false;
    bool m_reopenAtLogin = false;
    QList<FileRulePlanItem> m_preview;
    QList<FileRuleActivityEntry> m_activity;
    std::optional<QString> m_lastNotice;
    int m_runningPasses = 0;
    FileRulePaths m_paths;
    QString m_loginItemMessage;
    FileRulesTrustSettings m_trust;
    QList<FileRulePlanItem> m_samplePreview;
    std::optional<QString> m_sampleFileName;
    std::optional<QString> m_lastTrashNotice;

    // The rules document's writes, shared with the runner's jobs (RulesDocumentWrites).
    std::shared_ptr<RulesDocumentWrites> m_documentWrites;
    // The failure texts of the writes failing now, each said once until a write succeeds.
    QSet<QString> m_failingWrites;
    QStringList m_skippedFolderNotices;
    std::function<FileDuplicateContext()> m_duplicateContextProvider;
    std::function<QuarantinedFiles()> m_quarantinedFilesProvider;
    std::function<void()> m_automaticPass;
    std::function<void()> m_trashPass;
    platform::LoginItem *m_loginItem = nullptr;
    FileRuleNotifier m_notifier;
    HeldBackFiles m_heldBack;
    QTimer m_watchTimer;
    QTimer m_trashTimer;
    // Shared with the queued preview plans, so one already out of date is skipped unplanned.
    std::shared_ptr<std::atomic<quint64>> m_previewGeneration = std::make_shared<std::atomic<quint64>>(0);
    int m_previewPlans = 0;
    // Last: destroyed first, so a job still running never outlives what it reports to.
    FileRulesRunner m_runner;
};

} // namespace vellomar::filerules
