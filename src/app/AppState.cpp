/*
 * Holds the application's observable state and runs the flows that change it: scans, quarantine
 * moves, bulk runs, index upkeep and the full reset. The constructor reads the settings; the
 * manifest and the index follow in a queued call that ends with initialStateLoaded. Slow work goes
 * to the scanner, the store or a one-thread pool, and continuations bound to this object publish
 * the results through setters that emit on change. Two cancel flags stop running work, while
 * m_isScanning, m_bulkActive and m_isClearingData refuse conflicting runs. clearAllData waits for
 * the scan and the bulk run before it erases.
 */
#include "app/AppState.h"

#include "app/HousekeepingController.h"
#include "app/SupportFiles.h"
#include "automation/LaunchArgumentReaders.h"
#include "core/quarantine/FolderChoosers.h"
#include "core/quarantine/QuarantineManifest.h"
#include "core/quarantine/QuarantineStore.h"
#include "core/scan/KeeperRanking.h"
#include "core/scan/MediaScanner.h"
#include "core/scan/ScanIndex.h"
#include "platform/FileOps.h"
#include "platform/LaunchArguments.h"
#include "platform/Preferences.h"

#include <QDate>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>

namespace vellomar::app {
namespace {

using core::QuarantineBulkProgress;
using core::QuarantineRecord;
using platform::Status;

// These keys name values already stored by earlier runs. Renaming one leaves the old value unread,
// and readSettings then falls back to its default.
const QString kAutoCleanExactKey = QStringLiteral("autoCleanExact");
const QString kScanSpeedKey = QStringLiteral("scanSpeed");
const QString kScanScopeKey = QStringLiteral("scanScope");

// Supplies the verb for the failure summary in finishBulk. An idle or unlisted kind gives the
// neutral "process", so the sentence still reads.
QString bulkVerb(QuarantineBulkProgress::Kind kind)
{
    switch (kind) {
    case QuarantineBulkProgress::Kind::restoring: return QStringLiteral("restore");
    case QuarantineBulkProgress::Kind::deleting: return QStringLiteral("delete");
    case QuarantineBulkProgress::Kind::moving: return QStringLiteral("move");
    case QuarantineBulkProgress::Kind::idle: break;
    }
    return QStringLiteral("process");
}

// Runs `next` on the main thread once `future` has ended, however it ended (finished,
// cancelled, or never started).
void afterEnded(QObject *context, const QFuture<void> &future, std::function<void()> next)
{
    // The call is queued even when there is nothing to wait for, so `next` never runs inside the
    // caller. clearAllData relies on this: it stores its own future after calling here.
    if (!future.isValid() || future.isFinished()) {
        QMetaObject::invokeMethod(context, std::move(next), Qt::QueuedConnection);
        return;
    }
    // The signal is connected before setFuture, because a future that ends in between would
    // otherwise be missed. The watcher is a child of `context`, so it goes with it and `next` is
    // then not run.
    auto *watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, context, [watcher, next = std::move(next)] {
        // The watcher is the sender of the signal being handled, so it is released later and not
        // deleted on the spot.
        watcher->deleteLater();
        next();
    });
    watcher->setFuture(future);
}

// Items being quarantined by one call, shared by its attempts: each attempt carries on with
// what is left, so a retry after the access panel never asks for a file already moved.
struct QuarantineBatch {
    // An item leaves `remaining` only after its record is in `made`. With items a, b, c and a
    // failure at b, `made` holds a's record and the next attempt starts at b.
    QList<core::MediaItem> remaining;
    QList<QuarantineRecord> made;
    QSet<QUuid> movedItemIDs;
};

} // namespace

// --- construction ---------------------------------------------------------------------------

AppState::AppState(QObject *parent) : AppState(std::make_unique<core::QuarantineStore>(), std::nullopt, parent) {}

AppState::AppState(std::unique_ptr<core::QuarantineStore> store, std::optional<uint64_t> bulkSettleNanoseconds,
                   QObject *parent)
    : QObject(parent), m_store(std::move(store))
{
    m_recentScanFolders = core::recentScanFolderPaths();
    m_index = std::make_shared<core::ScanIndex>();
    m_scanner = std::make_unique<core::MediaScanner>(m_index);
    // An explicit value wins over the launch argument. The default of 600000000 ns keeps the final
    // bulk progress visible for 600 ms; zero makes finishBulk settle at once.
    m_quarantineBulkSettleNanoseconds = bulkSettleNanoseconds
        ? *bulkSettleNanoseconds
        : (platform::hasLaunchArgument(QStringLiteral("--uitesting-fast")) ? 0 : 600000000);
    // With one thread, the load and prune jobs of this pool run one after the other and never
    // overlap.
    m_indexWork.setMaxThreadCount(1);
    m_indexWork.setObjectName(QStringLiteral("AppStateIndex"));
    readSettings();
    m_housekeeping = std::make_unique<HousekeepingController>();
    // Queued, so the creator can connect to the signals before anything is published.
    QMetaObject::invokeMethod(this, &AppState::loadInitialState, Qt::QueuedConnection);
}

AppState::~AppState()
{
    // Both flags go up before anything is waited for, so work that polls them can stop early. The
    // scanner's cancel check reads m_cancelFlag through this object, and quarantine batches hold a
    // raw pointer to it, so the scanner and the store are released here, while the members still
    // exist.
    m_cancelFlag.set(true);
    m_quarantineBulkCancel.set(true);
    // The controller was started with a pointer to this object, so it goes before the parts it
    // could reach through that pointer.
    m_housekeeping.reset();
    // The scanner waits for its scan; its progress reports are queued to this object, which
    // still exists until the end of this destructor. The store outlives nothing that uses it.
    m_scanner.reset();
    m_indexWork.waitForDone();
    m_store.reset();
    // The folder sessions end last, after the store that works in those folders is gone.
    for (const auto &session : std::as_const(m_quarantineFolderSessions))
        session->end();
}

void AppState::readSettings()
{
    auto defaults = platform::openAppUserDefaults();
    // The one value written at first start, so the stored setting and the switch agree.
    if (!defaults->contains(kAutoCleanExactKey)) {
        // A missing value is stored as true, so cleaning exact duplicates is on until the user
        // turns it off. A stored false is left alone.
        defaults->setValue(kAutoCleanExactKey, true);
        defaults->sync();
    }
    m_autoCleanExact = defaults->value(kAutoCleanExactKey).toBool();
    // The launch argument changes only the value in memory. The stored setting stays as it is for
    // later runs.
    if (platform::hasLaunchArgument(QStringLiteral("--uitesting-no-auto-clean")))
        m_autoCleanExact = false;

    // A missing or unrecognised stored speed gives the default, fast under the UI test argument
    // and balanced otherwise. That default is not written back.
    const auto speed = core::scanSpeedFromRawValue(defaults->value(kScanSpeedKey).toString());
    m_scanSpeed = speed ? *speed
                        : (platform::hasLaunchArgument(QStringLiteral("--uitesting")) ? core::ScanSpeed::fast
                                                                                       : core::ScanSpeed::balanced);

    m_scanScope = core::ScanScope{};
    // The scope was reset just before, so a missing preference or JSON that does not describe a
    // scope leaves the default in place.
    if (const auto json = platform::readJsonPreference(*defaults, kScanScopeKey))
        if (const auto scope = core::ScanScope::fromJson(*json))
            m_scanScope = *scope;

    m_quarantineFolderPath = core::QuarantineStore::configuredFolderPath();
}

void AppState::loadInitialState()
{
    // Fixture seeding of automated runs joins here when the harness exists.
    m_store->readManifestAsync().then(this, [this](platform::Result<QList<QuarantineRecord>> manifest) {
        if (manifest.ok()) {
            // The records must be published first, because the two calls below take their list
            // from m_quarantine. Sessions are opened before the files are looked up on disk, so
            // the lookup runs with the folder access already in place.
            publishQuarantine(manifest.value());
            syncQuarantineFolderAccess();
            refreshMissingQuarantine();
        } else {
            // The file is left as it is; the rest of start-up goes on.
            setLastError(manifest.error().message);
        }
        // Reached whether or not the manifest could be read, so initialStateLoaded does not depend
        // on a readable manifest. The index count is published before finishInitialLoad runs.
        reloadScanIndex().then(this, [this] { finishInitialLoad(); });
    });
}

void AppState::finishInitialLoad()
{
    // A section name that does not match a raw value is ignored and the selected section stays as
    // it was.
    if (const auto goTo = automation::uiTestGotoSection())
        if (const auto section = appSectionFromRawValue(*goTo))
            setSelectedSection(*section);
    m_housekeeping->start(this);
    // The file-rules controller starts here once it exists.
    Q_EMIT initialStateLoaded();
}

// --- properties -----------------------------------------------------------------------------

#define VELLOMAR_PUBLISH(member, value, signal) \
    do {                                        \
        if (member == value)                    \
            return;                             \
        member = value;                         \
        Q_EMIT signal();                        \
        Q_EMIT changed();                       \
    } while (false)

// The macro returns from the setter itself when the value is equal, so an unchanged value emits
// nothing. Otherwise the member is assigned first, then its own signal and the general changed()
// go out, so slots of both read the new value. The comparison also ends a loop in which a slot
// sets the same value again.
void AppState::setSelectedSection(AppSection section) { VELLOMAR_PUBLISH(m_selectedSection, section, selectedSectionChanged); }
void AppState::setRecentScanFolders(const QStringList &folders) { VELLOMAR_PUBLISH(m_recentScanFolders, folders, recentScanFoldersChanged); }
void AppState::setLastError(const std::optional<QString> &message) { VELLOMAR_PUBLISH(m_lastError, message, lastErrorChanged); }
void AppState::publishLibrary(QList<core::MediaItem> items) { VELLOMAR_PUBLISH(m_library, items, libraryChanged); }
void AppState::publishExactGroups(QList<core::DuplicateGroup> groups) { VELLOMAR_PUBLISH(m_exactGroups, groups, exactGroupsChanged); }
void AppState::publishReviewGroups(QList<core::DuplicateGroup> groups) { VELLOMAR_PUBLISH(m_reviewGroups, groups, reviewGroupsChanged); }
void AppState::publishQuarantine(QList<QuarantineRecord> records) { VELLOMAR_PUBLISH(m_quarantine, records, quarantineChanged); }
void AppState::publishScannedFolders(QStringList folders) { VELLOMAR_PUBLISH(m_scannedFolders, folders, scannedFoldersChanged); }
void AppState::publishScanProgress(const core::ScanProgress &progress) { VELLOMAR_PUBLISH(m_scanProgress, progress, scanProgressChanged); }
void AppState::publishIsScanning(bool value) { VELLOMAR_PUBLISH(m_isScanning, value, isScanningChanged); }
void AppState::publishIndexEntryCount(int count) { VELLOMAR_PUBLISH(m_indexEntryCount, count, indexEntryCountChanged); }
void AppState::publishQuarantineBulk(const QuarantineBulkProgress &progress) { VELLOMAR_PUBLISH(m_quarantineBulk, progress, quarantineBulkChanged); }
void AppState::publishQuarantineFolderPath(const std::optional<QString> &path) { VELLOMAR_PUBLISH(m_quarantineFolderPath, path, quarantineFolderPathChanged); }
void AppState::publishMissingQuarantineIDs(QSet<QUuid> ids) { VELLOMAR_PUBLISH(m_missingQuarantineIDs, ids, missingQuarantineIDsChanged); }

#undef VELLOMAR_PUBLISH

void AppState::publishScanPhase(core::ScanProgress::Phase phase)
{
    // A copy keeps the other progress values and replaces only the phase. Changing the member in
    // place would make publishScanProgress find equal values and emit nothing.
    core::ScanProgress progress = m_scanProgress;
    progress.phase = phase;
    publishScanProgress(progress);
}

void AppState::setAutoCleanExact(bool value)
{
    if (m_autoCleanExact == value)
        return;
    // The member and the stored setting are both written before the signals go out, so a slot that
    // reads either one gets the new value. The setters for speed and scope below keep the same
    // order.
    m_autoCleanExact = value;
    auto defaults = platform::openAppUserDefaults();
    defaults->setValue(kAutoCleanExactKey, value);
    defaults->sync();
    Q_EMIT autoCleanExactChanged();
    Q_EMIT changed();
}

void AppState::setScanSpeed(core::ScanSpeed speed)
{
    if (m_scanSpeed == speed)
        return;
    m_scanSpeed = speed;
    auto defaults = platform::openAppUserDefaults();
    defaults->setValue(kScanSpeedKey, core::rawValue(speed));
    defaults->sync();
    Q_EMIT scanSpeedChanged();
    Q_EMIT changed();
}

void AppState::setScanScope(const core::ScanScope &scope)
{
    if (m_scanScope == scope)
        return;
    m_scanScope = scope;
    auto defaults = platform::openAppUserDefaults();
    platform::writeJsonPreference(*defaults, kScanScopeKey, scope.toJson());
    defaults->sync();
    Q_EMIT scanScopeChanged();
    Q_EMIT changed();
}

// --- scan flow ------------------------------------------------------------------------------

void AppState::chooseFoldersAndScan()
{
    // The chooser remembers the folders' grants and records them as recent folders itself.
    const QStringList folders = core::chooseFolders(QStringLiteral("Scan"),
                                                    QStringLiteral("Choose folders with photos, videos, or audio"), true);
    // An empty list means there is nothing to scan. The recent folders and the current results
    // stay untouched.
    if (folders.isEmpty())
        return;
    setRecentScanFolders(core::recentScanFolderPaths());
    startScan(folders);
}

void AppState::openRecentFolder(const QString &path)
{
    // A folder that has gone is also dropped from the recent list, and no scan starts. That
    // matters for the message too: startScan would clear it at once.
    if (!platform::directoryExists(path)) {
        setLastError(QStringLiteral("That folder is no longer available: ") + core::abbreviateHomePath(path));
        core::removeRecentScanFolder(path);
        setRecentScanFolders(core::recentScanFolderPaths());
        return;
    }
    // When no resolved location is found, the path as given is used. The same folder is then
    // remembered, recorded as recent and scanned.
    const QString folder = core::FolderAccess::resolvedURL(path).value_or(path);
    core::FolderAccess::remember({folder});
    core::recordRecentScanFolders({folder});
    setRecentScanFolders(core::recentScanFolderPaths());
    startScan({folder});
}

QFuture<void> AppState::startScan(const QStringList &folders)
{
    // A refused call returns a finished future, just like a completed one, so the future alone
    // does not tell the caller that no scan ran.
    if (m_isScanning || m_isClearingData)
        return finishedFuture();
    core::FolderAccess::remember(folders);
    // Set before the work is handed over, so a second call, even from a slot of this signal, is
    // turned away. It stays true through the index reload and the auto-clean, until finishScan's
    // last steps.
    publishIsScanning(true);
    // The flag keeps its value after an earlier cancel. Without this reset the new scan would be
    // taken as cancelled at the first look.
    m_cancelFlag.set(false);
    setLastError(std::nullopt);
    core::ScanProgress start;
    start.phase = core::ScanProgress::Phase::enumerating;
    publishScanProgress(start);

    // Quarantined files are never offered as duplicates of the files they were kept for.
    QStringList excluded = core::QuarantineStore::knownRoots();
    // The path of each record is excluded as well as the known roots, so a file is left out
    // whichever folder it was stored in.
    for (const QuarantineRecord &record : std::as_const(m_quarantine))
        excluded.append(record.quarantinePath);

    // Each scan gets its own number. When scan 2 starts while a report of scan 1 is still queued,
    // that report carries 1, no longer matches, and is dropped.
    const quint64 generation = ++m_scanGeneration;
    Deferred<void> done;
    // Reports come from the scanner's worker. They are queued to this object, which outlives
    // the scan: the destructor waits for the scanner before the object goes.
    auto progress = [this, generation](const core::ScanProgress &report) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, report] {
                // Reports can arrive after the state has moved on. One that comes after the scan
                // has ended would bring back a running phase, and one during the clean-up would
                // overwrite autoCleaning, so both are dropped.
                if (generation == m_scanGeneration && m_isScanning
                    && m_scanProgress.phase != core::ScanProgress::Phase::autoCleaning)
                    publishScanProgress(report);
            },
            Qt::QueuedConnection);
    };
    auto isCancelled = [this] { return m_cancelFlag.value(); };
    // The continuation is bound to this object, so finishScan can publish directly. It finishes
    // `done` on each of its paths, which matters because clearAllData waits for this future.
    m_scanner->scan(folders, m_scanSpeed, m_scanScope, excluded, progress, isCancelled)
        .then(this, [this, generation, done](core::ScanOutcome outcome) { finishScan(generation, outcome, done); });
    m_scanRun = done.future();
    return m_scanRun;
}

void AppState::finishScan(quint64 generation, const core::ScanOutcome &outcome, Deferred<void> done)
{
    Q_UNUSED(generation);
    if (outcome.cancelled()) {
        // The previous results and the section stay as they were.
        publishIsScanning(false);
        publishScanPhase(core::ScanProgress::Phase::cancelled);
        done.finish();
        return;
    }
    if (!outcome.completed()) {
        publishIsScanning(false);
        publishScanPhase(core::ScanProgress::Phase::failed);
        setLastError(outcome.errorMessage);
        done.finish();
        return;
    }
    // The results are published before the reload and the clean-up. The clean-up takes its groups
    // from m_exactGroups, and removeQuarantinedItems later prunes these published lists.
    publishLibrary(outcome.result.items);
    publishExactGroups(outcome.result.exactGroups);
    publishReviewGroups(outcome.result.likelyGroups);
    publishScannedFolders(outcome.result.scannedFolders);

    reloadScanIndex().then(this, [this, done] {
        auto finish = [this, done] {
            // A cancel during the clean-up changes only the closing phase. The new results and the
            // records of files already moved stay, but the section is not switched, since that
            // needs the finished phase.
            publishScanPhase(m_cancelFlag.value() ? core::ScanProgress::Phase::cancelled
                                                  : core::ScanProgress::Phase::finished);
            publishIsScanning(false);
            if (m_scanProgress.phase == core::ScanProgress::Phase::finished)
                chooseSectionAfterScan();
            done.finish();
        };
        if (!m_autoCleanExact || m_exactGroups.isEmpty()) {
            // No file would move, so a cancel that came after the scanner's last look changes
            // nothing: the scan simply finished.
            publishScanPhase(core::ScanProgress::Phase::finished);
            publishIsScanning(false);
            chooseSectionAfterScan();
            done.finish();
            return;
        }
        publishScanPhase(core::ScanProgress::Phase::autoCleaning);
        // The groups are passed by value because m_exactGroups shrinks while they are worked
        // through. With groups A, B and C, moving A's extras leaves B and C in the member, so
        // position 1 would there be C and B would be skipped.
        autoCleanExactGroups(m_exactGroups, 0).then(this, finish);
    });
}

QFuture<void> AppState::autoCleanExactGroups(QList<core::DuplicateGroup> groups, qsizetype next)
{
    // A cancel pressed at any time before the next file stops the clean-up: nothing further
    // is moved, and what was moved stays recorded.
    if (next >= groups.size() || m_cancelFlag.value())
        return finishedFuture();
    Deferred<void> done;
    const core::DuplicateGroup group = groups.at(next);
    const QList<core::MediaItem> extras = group.extras();
    QStringList paths;
    for (const auto &item : extras)
        paths.append(item.path);
    paths.append(group.keeper().path);
    // The cancel flag goes along, so a cancel also takes effect between two files of one group and
    // not only between groups.
    quarantineMediaItems(extras, QStringLiteral("Exact duplicate"), group.keeper().path, paths, &m_cancelFlag)
        .then(this, [this, groups, next, done] {
            // The next group starts only after the previous one has been moved and published. A
            // group that failed does not stop the run: its error is shown and the future still
            // finishes.
            autoCleanExactGroups(groups, next + 1).then(this, [done] { done.finish(); });
        });
    return done.future();
}

void AppState::chooseSectionAfterScan()
{
    // The first list with something to act on wins. After an auto-clean the cleaned groups are
    // gone, so with no review groups left the Quarantine opens, provided it holds records. With
    // auto-clean off the Quarantine is not chosen, even when older records exist.
    if (!m_exactGroups.isEmpty())
        setSelectedSection(AppSection::exact);
    else if (!m_reviewGroups.isEmpty())
        setSelectedSection(AppSection::review);
    else if (!m_quarantine.isEmpty() && m_autoCleanExact)
        setSelectedSection(AppSection::quarantine);
    else
        setSelectedSection(AppSection::library);
}

void AppState::cancelScan()
{
    // This only raises the flag, which the scanner's check and the quarantine batches read.
    // m_isScanning falls later, when the flow has reached its end, so a new scan is refused until
    // then.
    m_cancelFlag.set(true);
}

int64_t AppState::exactReclaimableBytes() const
{
    // Summed over the groups now published, so the total drops as copies are moved and their
    // groups are pruned.
    int64_t total = 0;
    for (const auto &group : m_exactGroups)
        total += core::reclaimableBytes(group);
    return total;
}

int64_t AppState::reviewReclaimableBytes() const
{
    int64_t total = 0;
    for (const auto &group : m_reviewGroups)
        total += core::reclaimableBytes(group);
    return total;
}

// --- folder access --------------------------------------------------------------------------

QList<core::FolderAccess::Session> AppState::openSessions(const QStringList &paths)
{
    // Each path gets its own session, so one that cannot be opened is skipped without losing the
    // others. The result can be shorter than `paths`, and the caller must close what it got
    // through endSessions.
    QList<core::FolderAccess::Session> sessions;
    for (const QString &path : paths)
        if (auto session = core::FolderAccess::beginAccess({path}))
            sessions.append(std::move(session));
    return sessions;
}

void AppState::endSessions(const QList<core::FolderAccess::Session> &sessions)
{
    for (const auto &session : sessions)
        session->end();
}

bool AppState::shouldAskForAccess(const platform::Error &error, const QStringList &paths)
{
    // Automated runs never see a panel: a permission failure goes straight to the caller.
    return !platform::hasLaunchArgument(QStringLiteral("--uitesting")) && !paths.isEmpty()
        && core::FolderAccess::isPermissionError(error);
}

void AppState::syncQuarantineFolderAccess()
{
    // The folders needed are those that hold records plus the configured one. Comparing them with
    // the open sessions makes repeated calls harmless: with A and B open and B and C needed, A is
    // ended, B is kept and C is opened.
    QSet<QString> needed;
    for (const QuarantineRecord &record : std::as_const(m_quarantine))
        if (record.storedFolderPath && !record.storedFolderPath->isEmpty())
            needed.insert(*record.storedFolderPath);
    if (m_quarantineFolderPath && !m_quarantineFolderPath->isEmpty())
        needed.insert(*m_quarantineFolderPath);

    for (auto it = m_quarantineFolderSessions.begin(); it != m_quarantineFolderSessions.end();) {
        if (needed.contains(it.key())) {
            ++it;
            continue;
        }
        // The session is ended before its entry goes. erase returns the next iterator, which is
        // why the loop header does not advance.
        it.value()->end();
        it = m_quarantineFolderSessions.erase(it);
    }
    // A folder whose session cannot be opened is not entered in the map, so the next call tries it
    // again.
    for (const QString &folder : std::as_const(needed))
        if (!m_quarantineFolderSessions.contains(folder))
            if (auto session = core::FolderAccess::beginAccess({folder}))
                m_quarantineFolderSessions.insert(folder, std::move(session));
}

void AppState::refreshMissingQuarantine()
{
    // The set is rebuilt from the disk each time, so files that have come back since the last call
    // drop out of it.
    QSet<QUuid> missing;
    for (const QuarantineRecord &record : std::as_const(m_quarantine))
        if (!platform::entryExists(record.quarantinePath))
            missing.insert(record.id);
    publishMissingQuarantineIDs(missing);
}

// --- quarantine actions ---------------------------------------------------------------------

QFuture<void> AppState::quarantineMediaItems(const QList<core::MediaItem> &items, const QString &reason,
                                             const std::optional<QString> &keeperPath, const QStringList &accessPaths,
                                             const core::CancelFlag *cancel)
{
    auto batch = std::make_shared<QuarantineBatch>();
    batch->remaining = items;
    core::QuarantineStore *store = m_store.get();
    // Kept as a function because withFolderAccess may run it more than once. The attempts share
    // the batch through its pointer, while the other values are copied into the closure, which
    // outlives this call.
    std::function<QFuture<Status>()> attempt = [store, batch, reason, keeperPath, cancel] {
        return store->submit([batch, reason, keeperPath, cancel](core::QuarantineStore &worker) -> Status {
            // One item per store call: each move is followed by its own manifest write, so a
            // failure at item k leaves items 1…k−1 recorded rather than stranded.
            while (!batch->remaining.isEmpty()) {
                // A cancel returns a success status, so what was moved is still published and no
                // error is shown. A null `cancel` means the move cannot be cancelled.
                if (cancel && cancel->value())
                    return {};
                const core::MediaItem item = batch->remaining.first();
                auto records = worker.quarantineItems({item}, reason, keeperPath, core::QuarantineSource::duplicates);
                if (!records.ok())
                    return records.error();
                batch->made.append(records.value());
                batch->movedItemIDs.insert(item.id);
                batch->remaining.removeFirst();
            }
            return {};
        });
    };

    Deferred<void> done;
    withFolderAccess<Status>(accessPaths, attempt).then(this, [this, batch, done](Status status) {
        // Whatever moved is published, also when a later item failed, so the list, the
        // manifest and the disk agree.
        if (!batch->made.isEmpty()) {
            // The new records are added to the list as it is now, not as it was when the move
            // began, so changes made meanwhile are kept. The access sync follows because it reads
            // the published records.
            publishQuarantine(m_quarantine + batch->made);
            syncQuarantineFolderAccess();
            // Only the items that really moved leave the library and the groups. Items left over
            // after a failure or a cancel stay listed.
            removeQuarantinedItems(batch->movedItemIDs);
        }
        if (!status.ok())
            setLastError(status.error().message);
        done.finish();
    });
    return done.future();
}

QFuture<void> AppState::quarantineItem(const core::MediaItem &item, const QString &reason,
                                       const std::optional<QString> &keeperPath)
{
    QStringList paths{item.path};
    if (keeperPath)
        paths.append(*keeperPath);
    return quarantineMediaItems({item}, reason, keeperPath, paths, nullptr);
}

QFuture<void> AppState::quarantineDuplicates(const core::DuplicateGroup &group)
{
    const QList<core::MediaItem> extras = group.extras();
    const QString keeperPath = group.keeper().path;
    QStringList paths;
    for (const auto &item : extras)
        paths.append(item.path);
    paths.append(keeperPath);
    const QString reason = group.confidence == core::DuplicateConfidence::exact
        ? QStringLiteral("Exact duplicate")
        : QStringLiteral("Confirmed near duplicate");
    // The future carries no result, so success is read from the record count. With 4 records
    // before and 2 of 3 extras moved, the count is 6 and the day is recorded, although one file
    // failed; with none moved it is not.
    const int before = m_quarantine.size();
    Deferred<void> done;
    quarantineMediaItems(extras, reason, keeperPath, paths, nullptr).then(this, [this, before, done] {
        if (m_quarantine.size() > before)
            SupportFiles::recordReviewPromptSuccessDay(QDate::currentDate());
        done.finish();
    });
    return done.future();
}

void AppState::setKeeper(const QUuid &groupID, const QUuid &keeperID, bool exact)
{
    // Works on a copy, because the publish call compares with the member and would emit nothing
    // had the member itself been changed. An unknown group ID leaves everything as it was.
    QList<core::DuplicateGroup> groups = exact ? m_exactGroups : m_reviewGroups;
    for (core::DuplicateGroup &group : groups) {
        if (group.id != groupID)
            continue;
        // A keeper must be one of the group's copies; anything else would leave every copy
        // looking like an extra.
        const bool isMember = std::any_of(group.items.cbegin(), group.items.cend(),
                                          [&keeperID](const core::MediaItem &item) { return item.id == keeperID; });
        if (!isMember)
            return;
        group.keeperID = keeperID;
        if (exact)
            publishExactGroups(groups);
        else
            publishReviewGroups(groups);
        return;
    }
}

void AppState::removeQuarantinedItems(const QSet<QUuid> &itemIDs)
{
    QList<core::MediaItem> library;
    for (const core::MediaItem &item : std::as_const(m_library))
        if (!itemIDs.contains(item.id))
            library.append(item);

    // Each group is copied, changed and added to a new list, so the published lists stay untouched
    // until the publish calls below compare against them.
    auto prune = [&itemIDs](const QList<core::DuplicateGroup> &groups) {
        QList<core::DuplicateGroup> result;
        for (core::DuplicateGroup group : groups) {
            QList<core::MediaItem> remaining;
            for (const core::MediaItem &item : std::as_const(group.items))
                if (!itemIDs.contains(item.id))
                    remaining.append(item);
            // One copy alone is no longer a duplicate. A group of three that loses two has one
            // left and disappears; one that loses a single copy stays with two.
            if (remaining.size() < 2)
                continue;
            group.items = remaining;
            // Only when the keeper itself was moved is a new one chosen. Otherwise the user's
            // choice from setKeeper stands.
            if (itemIDs.contains(group.keeperID)) {
                // Ranks are taken once, so the sort never asks the disk twice for one item.
                QList<std::pair<core::KeeperRank, qsizetype>> ranked;
                for (qsizetype i = 0; i < remaining.size(); ++i)
                    ranked.append({core::KeeperRank::of(remaining.at(i)), i});
                std::stable_sort(ranked.begin(), ranked.end(),
                                 [](const auto &a, const auto &b) { return core::keeperPrecedes(a.first, b.first); });
                // The second value of each pair is the item's position in `remaining`, so it
                // survives the sorting. The sort is stable, so equal ranks go to the copy listed
                // earlier, and the size check above ensures there is a first entry.
                group.keeperID = remaining.at(ranked.first().second).id;
            }
            result.append(group);
        }
        return result;
    };
    publishLibrary(library);
    publishExactGroups(prune(m_exactGroups));
    publishReviewGroups(prune(m_reviewGroups));
}

void AppState::removeRecordsFromQuarantine(const QSet<QUuid> &ids)
{
    QList<QuarantineRecord> records;
    for (const QuarantineRecord &record : std::as_const(m_quarantine))
        if (!ids.contains(record.id))
            records.append(record);
    publishQuarantine(records);
}

QString AppState::permissionAwareMessage(const platform::Error &error, const QString &fileName) const
{
    // Only permission errors get the longer text, which names the file and tells the user how to
    // grant access. Other errors keep their own message.
    if (core::FolderAccess::isPermissionError(error))
        return QStringLiteral("Couldn’t restore “") + fileName
            + QStringLiteral("” because Vellomar doesn’t have permission to that folder. Click Restore again and "
                             "choose Allow Access on the folder picker.");
    return error.message;
}

QFuture<void> AppState::restore(const QuarantineRecord &record)
{
    core::QuarantineStore *store = m_store.get();
    Deferred<void> done;
    // Access covers both ends of the move, the original place and the quarantined file. The record
    // is captured by value because the operation runs after this method has returned.
    withFolderAccess<Status>({record.originalPath, record.quarantinePath},
                             [store, record] { return store->restoreAsync(record); })
        .then(this, [this, record, done](Status status) {
            if (status.ok()) {
                removeRecordsFromQuarantine({record.id});
                // The ID also leaves the missing set, so a restored file is not counted as
                // missing. The set is copied first, because the publish call compares it with the
                // member.
                QSet<QUuid> missing = m_missingQuarantineIDs;
                missing.remove(record.id);
                publishMissingQuarantineIDs(missing);
                // Runs after the record is gone, so the session of a folder that held only this
                // record can end.
                syncQuarantineFolderAccess();
            } else {
                setLastError(permissionAwareMessage(status.error(), record.fileName));
            }
            done.finish();
        });
    return done.future();
}

QFuture<void> AppState::swapWithKeeper(const QuarantineRecord &record)
{
    // A swap involves more places than a restore: the keeper's path and the configured quarantine
    // folder are added when there is one, so access to them is covered by the same call.
    QStringList paths{record.originalPath, record.quarantinePath};
    if (record.keeperPath)
        paths.append(*record.keeperPath);
    if (m_quarantineFolderPath)
        paths.append(*m_quarantineFolderPath);
    core::QuarantineStore *store = m_store.get();
    Deferred<void> done;
    withFolderAccess<platform::Result<QuarantineRecord>>(paths,
                                                         [store, record] { return store->swapWithKeeperAsync(record); })
        .then(this, [this, record, done](platform::Result<QuarantineRecord> swapped) {
            if (swapped.ok()) {
                QList<QuarantineRecord> records;
                for (const QuarantineRecord &existing : std::as_const(m_quarantine))
                    if (existing.id != record.id)
                        records.append(existing);
                // The record returned by the store takes the place of the old one, at the end of
                // the list. The old one is filtered out by its own ID, so the two are not listed
                // side by side.
                records.append(swapped.value());
                publishQuarantine(records);
            } else {
                setLastError(permissionAwareMessage(swapped.error(), record.fileName));
            }
            done.finish();
        });
    return done.future();
}

QFuture<void> AppState::deletePermanently(const QuarantineRecord &record)
{
    core::QuarantineStore *store = m_store.get();
    Deferred<void> done;
    withFolderAccess<Status>({record.quarantinePath}, [store, record] { return store->deletePermanentlyAsync(record); })
        .then(this, [this, record, done](Status status) {
            if (status.ok()) {
                // The list changes only after the store reports success, so a failed deletion
                // leaves the record visible.
                removeRecordsFromQuarantine({record.id});
                QSet<QUuid> missing = m_missingQuarantineIDs;
                missing.remove(record.id);
                publishMissingQuarantineIDs(missing);
                syncQuarantineFolderAccess();
            } else {
                setLastError(status.error().message);
            }
            done.finish();
        });
    return done.future();
}

QFuture<void> AppState::forgetRecords(const QSet<QUuid> &ids)
{
    // Returns before the store is asked, so an empty set causes no work on the manifest.
    if (ids.isEmpty())
        return finishedFuture();
    Deferred<void> done;
    // The store is asked directly, without withFolderAccess, so the folders of these records need
    // not be reachable. This suits records whose files are gone.
    m_store->removeRecordsAsync(ids).then(this, [this, ids, done](platform::Result<QList<QuarantineRecord>> result) {
        if (result.ok()) {
            removeRecordsFromQuarantine(ids);
            publishMissingQuarantineIDs(m_missingQuarantineIDs - ids);
            syncQuarantineFolderAccess();
        } else {
            setLastError(result.error().message);
        }
        done.finish();
    });
    return done.future();
}

// --- bulk operations ------------------------------------------------------------------------

QList<QuarantineRecord> AppState::recordsWithIDs(const QSet<QUuid> &ids) const
{
    // The loop runs over the published list, so a bulk run follows its order and not that of the
    // set. IDs without a record are ignored.
    QList<QuarantineRecord> chosen;
    for (const QuarantineRecord &record : m_quarantine)
        if (ids.contains(record.id))
            chosen.append(record);
    return chosen;
}

QFuture<platform::Status> AppState::restoreForBulk(const QuarantineRecord &record)
{
    // Unlike restore, this publishes nothing and only passes the status on, so runQuarantineBulk
    // can count the failure and take the record off the list itself.
    core::QuarantineStore *store = m_store.get();
    return withFolderAccess<Status>({record.originalPath, record.quarantinePath},
                                    [store, record] { return store->restoreAsync(record); });
}

QFuture<platform::Status> AppState::deleteForBulk(const QuarantineRecord &record)
{
    core::QuarantineStore *store = m_store.get();
    return withFolderAccess<Status>({record.quarantinePath},
                                    [store, record] { return store->deletePermanentlyAsync(record); });
}

void AppState::cancelQuarantineBulk()
{
    m_quarantineBulkCancel.set(true);
}

QFuture<void> AppState::runQuarantineBulk(QuarantineBulkProgress::Kind kind, const QSet<QUuid> &ids,
                                          BulkOperation operation)
{
    const QList<QuarantineRecord> chosen = recordsWithIDs(ids);
    // Both marks are needed. m_bulkActive is set at once, before progress is published, and in
    // finishBulk it falls after the kind has returned to idle, so a slot of that last change
    // cannot start a new run too early.
    if (chosen.isEmpty() || m_bulkActive || m_quarantineBulk.kind != QuarantineBulkProgress::Kind::idle
        || m_isClearingData)
        return finishedFuture();
    m_bulkActive = true;
    m_quarantineBulkCancel.set(false);

    auto perRecord = [this, operation](const QuarantineRecord &record) -> QFuture<Status> {
        Deferred<Status> result;
        // The list is updated before the result is finished, so whoever waits for this record
        // already sees it gone. A failed record stays in the list.
        operation(record).then(this, [this, id = record.id, result](Status status) {
            // The list shrinks while the run goes on.
            if (status.ok())
                removeRecordsFromQuarantine({id});
            result.finish(status);
        });
        return result.future();
    };
    Deferred<void> done;
    core::runQuarantineBulk(
        kind, chosen, [this] { return m_quarantineBulkCancel.value(); },
        [self = QPointer<AppState>(this)](const QuarantineBulkProgress &progress) {
            // The guarded pointer turns null when this object is destroyed, and a report that
            // comes after that does nothing.
            if (self)
                self->publishQuarantineBulk(progress);
        },
        perRecord)
        .then(this, [this, done](core::QuarantineBulkOutcome outcome) {
            finishBulk(outcome, {}).then(this, [done] { done.finish(); });
        });
    // Kept so that clearAllData can wait for this run. It ends only after finishBulk has settled,
    // not with the last file.
    m_bulkRun = done.future();
    return m_bulkRun;
}

QFuture<void> AppState::moveQuarantinedFiles(const QSet<QUuid> &ids, const QString &destinationFolder)
{
    const QList<QuarantineRecord> chosen = recordsWithIDs(ids);
    if (chosen.isEmpty() || m_bulkActive || m_quarantineBulk.kind != QuarantineBulkProgress::Kind::idle
        || m_isClearingData)
        return finishedFuture();
    m_bulkActive = true;
    // The destination is remembered once, before the first file needs access to it.
    core::FolderAccess::remember({destinationFolder});
    m_quarantineBulkCancel.set(false);

    core::QuarantineStore *store = m_store.get();
    auto perRecord = [this, store, destinationFolder](const QuarantineRecord &record) -> QFuture<Status> {
        Deferred<Status> result;
        withFolderAccess<platform::Result<QuarantineRecord>>(
            {destinationFolder, record.quarantinePath},
            [store, record, destinationFolder] { return store->relocateAsync(record, destinationFolder); })
            .then(this, [this, result](platform::Result<QuarantineRecord> moved) {
                if (!moved.ok()) {
                    // The runner expects a plain status, so the error is taken out of the result.
                    // The record keeps its old place in the list.
                    result.finish(Status(moved.error()));
                    return;
                }
                // A moved file stays in quarantine, so its record is replaced and not removed. The
                // match is by ID and the position stays the same; if the record has left the list
                // meanwhile, nothing changes.
                QList<QuarantineRecord> records = m_quarantine;
                for (QuarantineRecord &existing : records) {
                    if (existing.id == moved.value().id) {
                        existing = moved.value();
                        break;
                    }
                }
                publishQuarantine(records);
                result.finish(Status());
            });
        return result.future();
    };
    Deferred<void> done;
    core::runQuarantineBulk(
        QuarantineBulkProgress::Kind::moving, chosen, [this] { return m_quarantineBulkCancel.value(); },
        [self = QPointer<AppState>(this)](const QuarantineBulkProgress &progress) {
            if (self)
                self->publishQuarantineBulk(progress);
        },
        perRecord)
        .then(this, [this, done](core::QuarantineBulkOutcome outcome) {
            // The records now name other folders. Syncing opens a session for the destination and
            // ends those of folders that no longer hold a record, and the disk check then runs on
            // the new paths.
            finishBulk(outcome, [this] {
                syncQuarantineFolderAccess();
                refreshMissingQuarantine();
            }).then(this, [done] { done.finish(); });
        });
    m_bulkRun = done.future();
    return m_bulkRun;
}

QFuture<void> AppState::finishBulk(const core::QuarantineBulkOutcome &outcome, std::function<void()> beforeSummary)
{
    Deferred<void> done;
    // The final progress is shown first and stays until `settle` replaces it with the idle
    // default. m_bulkActive is still true meanwhile, so no new run can start.
    publishQuarantineBulk(outcome.finalProgress);
    auto settle = [this, outcome, beforeSummary, done] {
        // The outcome is captured by value, because resetting the published progress would
        // otherwise lose the failure count and the kind that the summary needs.
        publishQuarantineBulk(QuarantineBulkProgress{});
        m_bulkActive = false;
        if (beforeSummary)
            beforeSummary();
        // Only a failure is worth an alert; a run that fully succeeded, or was cancelled
        // without failures, says nothing.
        if (outcome.finalProgress.failed > 0)
            setLastError(outcome.summaryMessage(bulkVerb(outcome.finalProgress.kind)));
        done.finish();
    };
    // Without a delay `settle` runs directly, so the returned future has already finished when the
    // caller gets it.
    if (m_quarantineBulkSettleNanoseconds == 0) {
        settle();
    } else {
        // The cast drops fractions of a millisecond: 600000000 ns becomes 600 ms, while 999999 ns
        // becomes 0 and still goes through the event loop.
        const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::nanoseconds(m_quarantineBulkSettleNanoseconds));
        QTimer::singleShot(delay, this, settle);
    }
    return done.future();
}

QFuture<void> AppState::emptyQuarantine()
{
    QStringList paths;
    // All the paths are gathered so that access is requested for the whole deletion and not file
    // by file.
    for (const QuarantineRecord &record : std::as_const(m_quarantine))
        paths.append(record.quarantinePath);
    core::QuarantineStore *store = m_store.get();
    Deferred<void> done;
    withFolderAccess<Status>(paths, [store] { return store->deleteAllAsync(); })
        .then(this, [this, done](Status status) {
            if (status.ok()) {
                publishQuarantine({});
                syncQuarantineFolderAccess();
                done.finish();
                return;
            }
            setLastError(status.error().message);
            // The store keeps the records of the files it could not remove and drops the
            // others; show exactly what the manifest now says.
            m_store->readManifestAsync().then(this, [this, done](platform::Result<QList<QuarantineRecord>> manifest) {
                // If the manifest cannot be read either, the list stays as it was and the message
                // of the failed deletion remains. The future finishes in both cases.
                if (manifest.ok()) {
                    publishQuarantine(manifest.value());
                    syncQuarantineFolderAccess();
                    refreshMissingQuarantine();
                }
                done.finish();
            });
        });
    return done.future();
}

// --- quarantine folder ----------------------------------------------------------------------

QString AppState::quarantineFolderDisplayPath() const
{
    // No path and an empty path are treated alike: both mean the application's own folder.
    if (m_quarantineFolderPath && !m_quarantineFolderPath->isEmpty())
        return core::tildeAbbreviatedPath(*m_quarantineFolderPath);
    return QStringLiteral("Vellomar’s own folder");
}

QFuture<void> AppState::setQuarantineFolder(const std::optional<QString> &folderPath)
{
    if (folderPath) {
        core::FolderAccess::remember({*folderPath});
        core::QuarantineStore::setConfiguredFolderPath(*folderPath);
    } else {
        core::QuarantineStore::setConfiguredFolderPath(std::nullopt);
    }
    // Published from the stored configuration and not from the argument, so the screen shows what
    // the store will read.
    publishQuarantineFolderPath(core::QuarantineStore::configuredFolderPath());
    // Until the chosen folder exists, new files go to the application's own folder.
    const QString filesRoot = core::QuarantineStore::configuredFolderURL().value_or(m_store->homePath());
    Deferred<void> done;
    m_store->setFilesRootPathAsync(filesRoot).then(this, [this, done] {
        // Runs after the store has taken the new root. Sessions of earlier folders stay open as
        // long as a record still names them.
        syncQuarantineFolderAccess();
        done.finish();
    });
    return done.future();
}

// --- scan index and catalogues --------------------------------------------------------------

QFuture<int> AppState::pruneScanIndex()
{
    Deferred<int> done;
    std::shared_ptr<core::ScanIndex> index = m_index;
    // The job holds its own shared pointer to the index and does not touch this object. The second
    // load makes the count reflect the index after pruning; the pair carries the dropped number
    // first and that count second.
    QtConcurrent::run(&m_indexWork, [index] {
        index->load();
        const int dropped = index->prune();
        index->load();
        return std::pair<int, int>(dropped, index->count());
    }).then(this, [this, done](std::pair<int, int> result) {
        publishIndexEntryCount(result.second);
        // The caller gets the number of dropped entries, while the remaining count is only
        // published.
        done.finish(result.first);
    });
    return done.future();
}

QFuture<void> AppState::reloadScanIndex()
{
    Deferred<void> done;
    std::shared_ptr<core::ScanIndex> index = m_index;
    // Shares the single-thread pool with pruneScanIndex, so this load waits for a prune that is
    // under way.
    QtConcurrent::run(&m_indexWork, [index] {
        index->load();
        return index->count();
    }).then(this, [this, done](int count) {
        publishIndexEntryCount(count);
        done.finish();
    });
    return done.future();
}

void AppState::dropScanCatalogs(bool includingGroups)
{
    // The library is dropped in both cases. The groups, the scanned folders and the section change
    // only when `includingGroups` is set.
    publishLibrary({});
    if (!includingGroups)
        return;
    publishExactGroups({});
    publishReviewGroups({});
    publishScannedFolders({});
    // A running scan owns the progress, so resetting it here would hide its phase until the next
    // report.
    if (!m_isScanning)
        publishScanProgress(core::ScanProgress{});
    // Only the screens that show the dropped results are left. With Settings or Quarantine open,
    // the selection stays.
    if (m_selectedSection == AppSection::library || m_selectedSection == AppSection::exact
        || m_selectedSection == AppSection::review)
        setSelectedSection(AppSection::library);
}

// --- data reset -----------------------------------------------------------------------------

QFuture<void> AppState::clearAllData()
{
    // A second call joins the reset under way and gets its future, so the data is erased only
    // once.
    if (m_isClearingData)
        return m_clearRun;
    // Nothing may publish or quarantine into the erased state: stop the scan (and its
    // auto-clean) and the bulk run, let them end, and refuse new ones meanwhile.
    m_isClearingData = true;
    m_cancelFlag.set(true);
    m_quarantineBulkCancel.set(true);
    Deferred<void> done;

    // Defined here but run only after both earlier runs have ended. The closure is copied into the
    // waiting steps, so it holds `done` by value.
    auto erase = [this, done] {
        // The stability monitor is not part of this build; its stored history still goes.
        SupportFiles::resetStabilityHistory();
        SupportFiles::deleteDiskAnalysisSnapshot();
        m_store->deleteAllAsync().then(this, [this, done](Status deleted) {
            // Both outcomes of the deletion end here: an empty list after success, or the records
            // that are left after a failure. The index is cleared first, and the state is
            // published only afterwards.
            auto finish = [this, done](QList<QuarantineRecord> remaining) {
                m_index->clearAsync().then(this, [this, done, remaining] {
                    publishIndexEntryCount(0);
                    publishLibrary({});
                    publishExactGroups({});
                    publishReviewGroups({});
                    publishQuarantine(remaining);
                    publishScannedFolders({});
                    publishScanProgress(core::ScanProgress{});
                    publishIsScanning(false);
                    if (!remaining.isEmpty())
                        refreshMissingQuarantine();
                    // Falls after everything has been published but before the future finishes, so
                    // slots of the signals above cannot start a scan, while a caller waiting for
                    // the future can.
                    m_isClearingData = false;
                    done.finish();
                });
            };
            if (deleted.ok()) {
                finish({});
                return;
            }
            setLastError(deleted.error().message);
            // Show the records the manifest still holds, so the screen never hides files
            // that are still in the Quarantine.
            m_store->readManifestAsync().then(this, [finish](platform::Result<QList<QuarantineRecord>> manifest) {
                finish(manifest.ok() ? manifest.value() : QList<QuarantineRecord>{});
            });
        });
    };
    const QFuture<void> bulkRun = m_bulkRun;
    // The waits are nested, so erasing starts only when the scan and then the bulk run have ended.
    // Copying the bulk future beforehand is enough, because new runs are refused meanwhile. With
    // nothing running, the steps are still queued, so m_clearRun is set before erasing begins.
    afterEnded(this, m_scanRun, [this, bulkRun, erase] { afterEnded(this, bulkRun, erase); });
    m_clearRun = done.future();
    return m_clearRun;
}

} // namespace vellomar::app
