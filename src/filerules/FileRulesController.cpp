#include "filerules/FileRulesController.h"

#include "core/files/FolderAccess.h"
#include "core/files/FolderChoosers.h"
#include "filerules/FileRuleEngine.h"
#include "filerules/FileRuleTexts.h"
#include "filerules/FileRulesJson.h"
#include "filerules/FileRulesStore.h"
#include "filerules/KeptFolders.h"
#include "platform/FileOps.h"
#include "platform/LoginItem.h"
#include "platform/PublishValue.h"

#include <QFileInfo>
#include <QMutex>
#include <QPromise>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

namespace vellomar::filerules {

namespace {

const QString kLoginItemRegistered = QStringLiteral("Vellomar will reopen at login so folder watching can resume.");
constexpr int kMaxNearDistance = 5;
// What could not be stored, "%1" the reason.
const QString kWatchingNotSaved = QStringLiteral("Couldn’t save whether folders are watched: %1");
const QString kHeldBackNotSaved = QStringLiteral("Couldn’t save which files the rules have already filed: %1");
const QString kActivityNotSaved = QStringLiteral("Couldn’t save the rules’ activity log: %1");

QString unreadableRulesNotice(const QString &path, bool setAside)
{
    const QString name = QFileInfo(path).fileName();
    return setAside ? QStringLiteral("Couldn’t read the rules file, so the built-in rules are in use; it was kept as “%1”. "
                                     "Watching is paused until you turn it on.")
                          .arg(name)
                    : QStringLiteral("Couldn’t read the rules file “%1”, so the built-in rules are in use. "
                                     "Watching is paused until you turn it on.")
                          .arg(name);
}

QString saveFailedNotice(const platform::Error &error)
{
    return QStringLiteral("Couldn’t save the rules, so this change will be lost when Vellomar quits: %1")
        .arg(error.message);
}

// The folders without those Vellomar keeps, each of which is named in `notices`. Downloads
// is always watched.
QList<WatchedFolder> withoutKeptFolders(QList<WatchedFolder> folders, QStringList &notices)
{
    folders.removeIf([&notices](const WatchedFolder &folder) {
        if (folder.id == kDownloadsFolderID || !isKeptByVellomar(folder.path))
            return false;
        notices.append(keptByVellomarText(folder.path, core::realHomeDirectoryPath()));
        return true;
    });
    return folders;
}

} // namespace

// What the rules document's writes share with the runner's writer (FileRulesRunner::
// runBeside, one thread). The window's thread puts the newest snapshot here and queues a write
// only when none is waiting, so edits in quick succession on a slow disk make one write of the
// last of them, never a queue of stale ones, and an older snapshot never lands after a newer.
struct RulesDocumentWrites {
    struct Snapshot {
        FileRulesDocument document;
        QDateTime now; // names a damaged file set aside
    };

    QMutex mutex;
    std::optional<Snapshot> waiting;
    // A damaged rules file that could not be moved aside: the next write tries again first and
    // never writes over it. Set at construction, then read and changed on the writer only.
    bool damagedFileInPlace = false;

    // Queues `snapshot`; true when a write must be queued for it (none is waiting yet).
    bool put(Snapshot snapshot)
    {
        QMutexLocker lock(&mutex);
        const bool queue = !waiting;
        waiting = std::move(snapshot);
        return queue;
    }

    // On the writer: writes the snapshot waiting, the newest one given.
    platform::Status writeWaiting()
    {
        std::optional<Snapshot> snapshot;
        {
            QMutexLocker lock(&mutex);
            snapshot.swap(waiting);
        }
        if (!snapshot)
            return {};
        const QString path = rulesDocumentPath();
        if (damagedFileInPlace) {
            // Still in the way: try once more to keep it before writing the current state.
            if (platform::entryExists(path) && setDamagedFileAside(path, snapshot->now).isEmpty())
                return platform::Error{EEXIST, QStringLiteral("the unreadable rules file “%1” couldn’t be kept aside")
                                                   .arg(QFileInfo(path).fileName())};
            damagedFileInPlace = false;
        }
        return writeRulesDocument(path, snapshot->document);
    }
};

FileRulesController::Options::Options() : now([] { return QDateTime::currentDateTime(); }) {}

FileRulesController::FileRulesController(FileRulePaths paths, Options options, QObject *parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_paths(std::move(paths)),
      m_documentWrites(std::make_shared<RulesDocumentWrites>()),
      m_notifier(m_options.automatedRun, m_options.notificationDebounceMs)
{
    LoadedRules loaded = loadRulesDocument(rulesDocumentPath(), m_paths, now());
    m_rules = loaded.document.rules;
    m_folders = withoutKeptFolders(loaded.document.folders, m_skippedFolderNotices);
    m_documentWrites->damagedFileInPlace = loaded.damagedFileInPlace;
    m_isWatching = storedWatching(m_options.automatedRun, m_options.watchInAutomatedRun);
    if (!loaded.setAsidePath.isEmpty() || loaded.damagedFileInPlace) {
        // The built-in rules stand in for what the user had: nothing is filed by them until
        // the user has seen this and turns watching on again.
        m_lastNotice = unreadableRulesNotice(loaded.setAsidePath.isEmpty() ? rulesDocumentPath() : loaded.setAsidePath,
                                             !loaded.setAsidePath.isEmpty());
        if (m_isWatching) {
            m_isWatching = false;
            if (!m_options.automatedRun)
                storeLasting(kWatchingNotSaved, [] { return storeWatching(false); });
        }
    }
    m_reopenAtLogin = storedReopenAtLogin(m_options.automatedRun);
    m_activity = readActivityLog(activityLogPath());
    m_trust = loadTrust();
    // A pass may have written thousands of files: their memory is stored on the runner, in
    // turn; a pass, which runs there, stores it at once.
    m_heldBack.setStorer([this](nlohmann::json entries) {
        if (QThread::currentThread() != thread()) {
            const platform::Status saved = OwnWrites::store(entries);
            QMetaObject::invokeMethod(this, [this, saved] { reportWriteFailure(kHeldBackNotSaved, saved); }, Qt::QueuedConnection);
        } else {
            storeLasting(kHeldBackNotSaved, [entries = std::move(entries)] { return OwnWrites::store(entries); });
        }
    });
    // Told on the rules' worker too, when a pass drops a restored file that changed: the
    // failure is said on this object's thread, which alone keeps what is failing.
    m_heldBack.setOnWriteFailed([this](const platform::Error &error) {
        QMetaObject::invokeMethod(this, [this, error] { reportWriteFailure(kHeldBackNotSaved, error); }, Qt::AutoConnection);
    });
    // Once, after an update from a version that kept the memory in the shared preferences,
    // whose every write rewrote it whole.
    if (m_heldBack.hasFormerPreferences())
        storeLasting(kHeldBackNotSaved, [&held = m_heldBack] { return held.moveOutOfPreferences(); });

    m_watchTimer.setTimerType(Qt::CoarseTimer);
    m_watchTimer.setInterval(m_options.watchIntervalMs);
    connect(&m_watchTimer, &QTimer::timeout, this, &FileRulesController::watchTick);
    m_trashTimer.setTimerType(Qt::CoarseTimer);
    m_trashTimer.setInterval(m_options.trashIntervalMs);
    connect(&m_trashTimer, &QTimer::timeout, this, &FileRulesController::runTrashPass);
}

FileRulesController::~FileRulesController() = default;

// --- published values ---------------------------------------------------------------------

void FileRulesController::setLastNotice(const std::optional<QString> &notice) { VELLOMAR_PUBLISH(m_lastNotice, notice, lastNoticeChanged); }
void FileRulesController::setLastTrashNotice(const std::optional<QString> &notice) { VELLOMAR_PUBLISH(m_lastTrashNotice, notice, lastTrashNoticeChanged); }
void FileRulesController::setPaths(const FileRulePaths &paths) { VELLOMAR_PUBLISH(m_paths, paths, pathsChanged); }
void FileRulesController::publishRules(const QList<FileRule> &rules) { VELLOMAR_PUBLISH(m_rules, rules, rulesChanged); }
void FileRulesController::publishFolders(const QList<WatchedFolder> &folders) { VELLOMAR_PUBLISH(m_folders, folders, foldersChanged); }
void FileRulesController::publishActivity(const QList<FileRuleActivityEntry> &entries) { VELLOMAR_PUBLISH(m_activity, entries, activityChanged); }
void FileRulesController::publishLoginItemMessage(const QString &message) { VELLOMAR_PUBLISH(m_loginItemMessage, message, loginItemMessageChanged); }
void FileRulesController::publishPreview(const QList<FileRulePlanItem> &plan)
{
    ++*m_previewGeneration;
    showPreview(plan);
}

bool FileRulesController::publishPlannedPreview(const PlannedPreview &planned)
{
    if (planned.generation != *m_previewGeneration)
        return false;
    // Compared on the worker with the preview shown when it was asked for, which is still the
    // one shown: any other change to it took a newer generation.
    if (planned.changed) {
        m_preview = planned.plan;
        Q_EMIT previewChanged();
        Q_EMIT changed();
    }
    return true;
}

void FileRulesController::showPreview(const QList<FileRulePlanItem> &plan) { VELLOMAR_PUBLISH(m_preview, plan, previewChanged); }

void FileRulesController::publishSample(const QList<FileRulePlanItem> &items, const std::optional<QString> &fileName)
{
    if (m_samplePreview != items) {
        m_samplePreview = items;
        Q_EMIT samplePreviewChanged();
        Q_EMIT changed();
    }
    VELLOMAR_PUBLISH(m_sampleFileName, fileName, sampleFileNameChanged);
}

void FileRulesController::setTrust(const FileRulesTrustSettings &settings)
{
    if (m_trust != settings) {
        m_trust = settings;
        Q_EMIT trustChanged();
        Q_EMIT changed();
    }
    // Only the next start reads the stored value: the write goes on the runner, in the order
    // switched, so the window never waits for a sync of the preferences file.
    storeLasting(QStringLiteral("Couldn’t save the rules’ safety settings: %1"), [trust = m_trust] { return saveTrust(trust); });
    scheduleTrashTimer();
}

void FileRulesController::setReopenAtLogin(bool value)
{
    if (m_reopenAtLogin != value) {
        m_reopenAtLogin = value;
        Q_EMIT reopenAtLoginChanged();
        Q_EMIT changed();
    }
    storeLasting(QStringLiteral("Couldn’t save whether Vellomar reopens at login: %1"),
                 [value] { return storeReopenAtLogin(value); });
    syncLoginItem();
}

// --- installed by the application -----------------------------------------------------------

void FileRulesController::setDuplicateContextProvider(std::function<FileDuplicateContext()> provider) { m_duplicateContextProvider = std::move(provider); }
void FileRulesController::setQuarantinedFilesProvider(std::function<QuarantinedFiles()> provider) { m_quarantinedFilesProvider = std::move(provider); }
void FileRulesController::setAutomaticPass(std::function<void()> pass) { m_automaticPass = std::move(pass); }
void FileRulesController::setTrashPass(std::function<void()> pass) { m_trashPass = std::move(pass); }
void FileRulesController::setNotificationCenter(platform::NotificationCenter *center) { m_notifier.setNotificationCenter(center); }

void FileRulesController::setLoginItem(platform::LoginItem *loginItem)
{
    m_loginItem = loginItem;
    if (m_loginItem && m_reopenAtLogin)
        m_loginItem->noteWanted(platform::LoginItemOwner::fileRules);
}

FileDuplicateContext FileRulesController::duplicateContext() const
{
    if (m_duplicateContextProvider)
        return m_duplicateContextProvider();
    return FileDuplicateContext::make({}, std::nullopt, kMaxNearDistance);
}

QuarantinedFiles FileRulesController::quarantinedFiles() const
{
    return m_quarantinedFilesProvider ? m_quarantinedFilesProvider() : QuarantinedFiles{};
}

// --- watching, timers, login item -------------------------------------------------------------

void FileRulesController::start()
{
    if (m_reopenAtLogin)
        syncLoginItem();
    scheduleTrashTimer();
    if (m_isWatching) {
        m_notifier.requestPermission();
        startWatchTimer();
    }
}

void FileRulesController::setWatching(bool value)
{
    if (m_isWatching != value) {
        m_isWatching = value;
        Q_EMIT isWatchingChanged();
        Q_EMIT changed();
    }
    // The switch reads m_isWatching, and only the next start reads the stored value: the write
    // (a sync that can take long on a busy disk) goes on the runner, in the order switched.
    storeLasting(kWatchingNotSaved, [value] { return storeWatching(value); });
    if (!value) {
        m_watchTimer.stop();
        return;
    }
    m_notifier.requestPermission();
    startWatchTimer();
}

void FileRulesController::startWatchTimer()
{
    m_watchTimer.stop();
    refreshPreview();
    m_watchTimer.start();
}

void FileRulesController::watchTick()
{
    // The pass itself refuses to start while another one runs (isBusy), so ticks never pile
    // passes on top of each other.
    if (m_automaticPass)
        m_automaticPass();
    else
        refreshPreview();
}

void FileRulesController::scheduleTrashTimer()
{
    m_trashTimer.stop();
    if (!m_trust.autoEmptyTrash || m_options.automatedRun)
        return;
    m_trashTimer.start();
    runTrashPass();
}

void FileRulesController::runTrashPass()
{
    if (m_trashPass)
        m_trashPass();
}

void FileRulesController::syncLoginItem()
{
    if (m_options.automatedRun || !m_loginItem)
        return;
    if (m_reopenAtLogin) {
        const platform::Status wanted = m_loginItem->want(platform::LoginItemOwner::fileRules);
        publishLoginItemMessage(wanted.ok() ? kLoginItemRegistered : wanted.error().message);
        return;
    }
    // The stability monitor keeps the entry while it monitors; then our message stays too.
    const bool monitorWantsIt = m_loginItem->isWantedBy(platform::LoginItemOwner::stabilityMonitor);
    const platform::Status released = m_loginItem->release(platform::LoginItemOwner::fileRules);
    if (monitorWantsIt)
        return;
    publishLoginItemMessage(released.ok() ? QString() : released.error().message);
}

QFuture<void> FileRulesController::refreshPreview()
{
    const PlanSettings settings{now(), duplicateContext(), WalkPermission::standard(m_paths.downloads)};
    auto shown = std::make_shared<QPromise<void>>();
    shown->start();
    ++m_previewPlans;
    m_runner.run(
        this,
        [folders = activeFolders(false), rules = m_rules, settings, request = requestPreview(),
         latest = m_previewGeneration, &held = m_heldBack, quarantined = quarantinedFiles()] {
            // Edits in quick succession queue a plan each; only the last would be shown.
            if (*latest != request.generation)
                return PlannedPreview{request.generation};
            // The plan "Run now" would apply: nothing it holds back or leaves as it is is listed.
            return request.planned(planPass(folders, rules, settings, held, quarantined));
        },
        [this, shown](const PlannedPreview &planned) {
            (void)publishPlannedPreview(planned);
            --m_previewPlans;
            shown->finish();
        });
    return shown->future();
}

QList<WatchedFolder> FileRulesController::activeFolders(bool skipPaused) const
{
    QList<WatchedFolder> active;
    for (const WatchedFolder &folder : m_folders)
        if (folder.isEnabled && !(skipPaused && folder.isPaused))
            active.append(folder);
    return active;
}

// --- passes -----------------------------------------------------------------------------------

void FileRulesController::beginPass()
{
    if (m_runningPasses++ == 0) {
        Q_EMIT isBusyChanged();
        Q_EMIT changed();
    }
}

void FileRulesController::endPass()
{
    if (m_runningPasses == 0)
        return;
    if (--m_runningPasses == 0) {
        Q_EMIT isBusyChanged();
        Q_EMIT changed();
    }
}

void FileRulesController::appendActivity(const QList<FileRuleActivityEntry> &entries)
{
    if (entries.isEmpty())
        return;
    publishActivity(entries + m_activity);
    if (m_activity.size() > kActivityLogLimit)
        publishActivity(m_activity.mid(0, kActivityLogLimit));
    // Written on the runner, in the order logged, so a slow disk never stalls the window; a
    // write still queued at shutdown is made before the runner stops.
    storeLasting(kActivityNotSaved, [logged = m_activity] { return writeActivityLog(activityLogPath(), logged); });
}

void FileRulesController::storeLasting(const QString &failure, std::function<platform::Status()> write)
{
    writeLasting(std::move(write), [this, failure](const platform::Status &saved) { reportWriteFailure(failure, saved); });
}

void FileRulesController::writeLasting(std::function<platform::Status()> write,
                                       std::function<void(const platform::Status &)> report)
{
    m_runner.runLasting(reportingWrite(std::move(write), std::move(report)));
}

std::function<void()> FileRulesController::reportingWrite(std::function<platform::Status()> write,
                                                          std::function<void(const platform::Status &)> report)
{
    // The controller outlives its runner's threads, and a call posted to it is dropped if it
    // goes first: the status comes back to the main thread without a window for a race.
    return [this, write = std::move(write), report = std::move(report)] {
        const platform::Status saved = write();
        QMetaObject::invokeMethod(this, [report, saved] { report(saved); }, Qt::QueuedConnection);
    };
}

void FileRulesController::reportWriteFailure(const QString &failure, const platform::Status &saved)
{
    // Said when writing starts to fail, not again for every write while it goes on failing.
    const bool wasFailing = m_failingWrites.contains(failure);
    if (saved.ok()) {
        m_failingWrites.remove(failure);
        return;
    }
    m_failingWrites.insert(failure);
    if (!wasFailing)
        Q_EMIT writeFailed(failure.arg(saved.error().message));
}

// --- editing ----------------------------------------------------------------------------------

void FileRulesController::save()
{
    // An atomic replace syncs the disk twice, which on a busy disk holds whoever waits for
    // seconds: the window never does. Nor does the edit wait for a pass in progress, which may
    // take minutes: a rule switched off then must not file again after the process is ended
    // meanwhile. A write already queued takes this snapshot instead.
    if (!m_documentWrites->put({{m_rules, m_folders}, now()}))
        return;
    m_runner.runBeside(reportingWrite([writes = m_documentWrites] { return writes->writeWaiting(); },
                                      [this](const platform::Status &saved) {
                                          // The edit stays in effect for this session; the user
                                          // must learn that it will not last.
                                          if (!saved.ok())
                                              setLastNotice(saveFailedNotice(saved.error()));
                                      }));
}

void FileRulesController::saveAndRefresh()
{
    save();
    refreshPreview();
}

bool FileRulesController::changeRule(const QUuid &id, const std::function<void(FileRule &)> &change)
{
    QList<FileRule> rules = m_rules;
    const auto found = std::find_if(rules.begin(), rules.end(), [&id](const FileRule &rule) { return rule.id == id; });
    if (found == rules.end())
        return false;
    change(*found);
    publishRules(rules);
    return true;
}

bool FileRulesController::changeFolder(const QUuid &id, const std::function<void(WatchedFolder &)> &change)
{
    QList<WatchedFolder> folders = m_folders;
    const auto found = std::find_if(folders.begin(), folders.end(), [&id](const WatchedFolder &f) { return f.id == id; });
    if (found == folders.end())
        return false;
    change(*found);
    publishFolders(folders);
    return true;
}

void FileRulesController::upsert(const FileRule &rule)
{
    if (!changeRule(rule.id, [&rule](FileRule &existing) { existing = rule; }))
        publishRules(m_rules + QList<FileRule>{rule});
    saveAndRefresh();
}

void FileRulesController::addRule()
{
    FileRule rule;
    rule.id = QUuid::createUuid();
    rule.name = QStringLiteral("New rule");
    rule.conditions = {FileRuleCondition::withText(FileRuleConditionKind::nameContains, QString())};
    rule.action = FileRuleAction::moveToFolder(m_paths.downloads + QStringLiteral("/Vellomar"));
    publishRules(m_rules + QList<FileRule>{rule});
    saveAndRefresh();
}

void FileRulesController::removeRule(const QUuid &id)
{
    QList<FileRule> rules = m_rules;
    rules.removeIf([&id](const FileRule &rule) { return rule.id == id; });
    publishRules(rules);
    saveAndRefresh();
}

void FileRulesController::moveRule(const QUuid &id, int offset)
{
    const auto found = std::find_if(m_rules.cbegin(), m_rules.cend(), [&id](const FileRule &rule) { return rule.id == id; });
    if (found == m_rules.cend())
        return;
    const qsizetype index = found - m_rules.cbegin();
    const qsizetype target = index + offset;
    if (target < 0 || target >= m_rules.size())
        return;
    QList<FileRule> rules = m_rules;
    rules.swapItemsAt(index, target);
    publishRules(rules);
    saveAndRefresh();
}

int FileRulesController::installerAgeDays() const
{
    for (const FileRule &rule : m_rules) {
        if (rule.id != kOldInstallersRuleID)
            continue;
        for (const FileRuleCondition &condition : rule.conditions)
            if (condition.kind == FileRuleConditionKind::olderThanDays)
                return int(condition.number);
        break;
    }
    return 30;
}

void FileRulesController::setInstallerAgeDays(int days)
{
    const int clamped = std::clamp(days, 1, 3650);
    const bool found = changeRule(kOldInstallersRuleID, [clamped](FileRule &rule) {
        for (FileRuleCondition &condition : rule.conditions)
            if (condition.kind == FileRuleConditionKind::olderThanDays)
                condition = FileRuleCondition::withNumber(FileRuleConditionKind::olderThanDays, clamped);
    });
    if (found)
        saveAndRefresh();
}

void FileRulesController::addFolder(const QString &path)
{
    if (isKeptByVellomar(path)) {
        setLastNotice(keptByVellomarText(platform::standardizedPath(path), core::realHomeDirectoryPath()));
        return;
    }
    core::FolderAccess::remember({path});
    const QString standardized = platform::standardizedPath(path);
    if (std::any_of(m_folders.cbegin(), m_folders.cend(), [&](const WatchedFolder &f) { return f.path == standardized; }))
        return;
    publishFolders(m_folders + QList<WatchedFolder>{{QUuid::createUuid(), standardized, true, false, false}});
    saveAndRefresh();
}

void FileRulesController::removeFolder(const QUuid &id)
{
    if (id == kDownloadsFolderID)
        return;
    QList<WatchedFolder> folders = m_folders;
    folders.removeIf([&id](const WatchedFolder &folder) { return folder.id == id; });
    publishFolders(folders);
    saveAndRefresh();
}

void FileRulesController::setRuleEnabled(const QUuid &id, bool value)
{
    if (changeRule(id, [value](FileRule &rule) { rule.isEnabled = value; }))
        saveAndRefresh();
}

void FileRulesController::setFolderFlag(const QUuid &id, bool WatchedFolder::*flag, bool value)
{
    if (changeFolder(id, [flag, value](WatchedFolder &folder) { folder.*flag = value; }))
        saveAndRefresh();
}

void FileRulesController::setFolderEnabled(const QUuid &id, bool value) { setFolderFlag(id, &WatchedFolder::isEnabled, value); }
void FileRulesController::setFolderPaused(const QUuid &id, bool value) { setFolderFlag(id, &WatchedFolder::isPaused, value); }
void FileRulesController::setFolderIncludesSubfolders(const QUuid &id, bool value) { setFolderFlag(id, &WatchedFolder::includeSubfolders, value); }

void FileRulesController::setAllFoldersPaused(bool value)
{
    // One change per folder, so observers hear of each.
    for (qsizetype index = 0; index < m_folders.size(); ++index) {
        QList<WatchedFolder> folders = m_folders;
        folders[index].isPaused = value;
        publishFolders(folders);
    }
    saveAndRefresh();
}

bool FileRulesController::allFoldersPaused() const
{
    return !m_folders.isEmpty()
        && std::all_of(m_folders.cbegin(), m_folders.cend(), [](const WatchedFolder &folder) { return folder.isPaused; });
}

// --- sample test, import, export ----------------------------------------------------------------

void FileRulesController::previewSample(const QString &path)
{
    const auto candidate = FileCandidate::make(path);
    if (!candidate) {
        // A folder dropped from a file manager may come with a trailing slash, which
        // would leave no last component to name it by.
        QString named = path;
        while (named.size() > 1 && named.endsWith(QLatin1Char('/')))
            named.chop(1);
        publishSample({}, QFileInfo(named).fileName());
        setLastNotice(QStringLiteral("Couldn’t read that file."));
        return;
    }
    PlanSettings settings{now(), duplicateContext(), WalkPermission::standard(m_paths.downloads)};
    const QList<FileRulePlanItem> items = planSample({*candidate}, m_rules, std::nullopt, settings);
    publishSample(items, candidate->fileName);
    const qsizetype count = items.size();
    setLastNotice(count == 0 ? QStringLiteral("No rule matches “%1”.").arg(candidate->fileName)
                             : QStringLiteral("%1 rule%2 would apply to “%3”.")
                                   .arg(count)
                                   .arg(count == 1 ? QString() : QStringLiteral("s"))
                                   .arg(candidate->fileName));
}

void FileRulesController::clearSample() { publishSample({}, std::nullopt); }

QByteArray FileRulesController::exportData(const QList<FileRule> &rules, const QList<WatchedFolder> &folders)
{
    // nlohmann's default object keeps its keys sorted.
    const nlohmann::json document = nlohmann::json::parse(encodeDocument({rules, folders}).toStdString());
    return QByteArray::fromStdString(document.dump(2));
}

platform::Result<FileRulesDocument> FileRulesController::decodeImport(const QByteArray &data, const FileRulePaths &paths)
{
    if (const auto document = decodeDocument(data); document.ok() && !document.value().rules.isEmpty())
        return FileRulesDocument{document.value().rules, normalizedFolders(document.value().folders, paths)};
    const auto rules = decodeRuleList(data);
    if (!rules.ok()) {
        const DecodeError &error = rules.error();
        const QString where = error.codingPath.isEmpty() ? QString() : QStringLiteral(" (at %1)").arg(error.codingPath);
        return platform::Error{EINVAL, QStringLiteral("The data couldn’t be read: %1%2").arg(error.description, where)};
    }
    if (rules.value().isEmpty())
        return platform::Error{EINVAL, QStringLiteral("The file couldn’t be opened because it isn’t in the correct format.")};
    return FileRulesDocument{rules.value(), {downloadsWatchedFolder(paths)}};
}

QStringList FileRulesController::takeSkippedFolderNotices() { return std::exchange(m_skippedFolderNotices, {}); }

QStringList FileRulesController::importDocument(const QList<FileRule> &rules, const QList<WatchedFolder> &folders)
{
    publishRules(rules);
    QStringList skipped;
    if (!folders.isEmpty())
        publishFolders(withoutKeptFolders(folders, skipped));
    saveAndRefresh();
    return skipped;
}

} // namespace vellomar::filerules
