// ScanningService: its properties, the results' edits, the scan index and its part of the
// data reset.

#include "state/ScanningService.h"

#include "state/AppPreferences.h"
#include "state/ErrorQueue.h"
#include "state/QuarantineService.h"
#include "core/scan/MediaScanner.h"
#include "core/scan/ScanIndex.h"
#include "platform/PublishValue.h"

namespace vellomar::app {

// The scanner shares the index, so the index must exist first; members are initialised in
// declaration order, which makes m_index standing before m_scanner in the class essential.
ScanningService::ScanningService(QuarantineService &quarantine, AppPreferences &preferences, ErrorQueue &errors,
                                 QObject *parent)
    : QObject(parent), m_quarantine(quarantine), m_preferences(preferences), m_errors(errors),
      m_index(std::make_shared<core::ScanIndex>()), m_scanner(std::make_unique<core::MediaScanner>(m_index))
{
    connect(&m_quarantine, &QuarantineService::itemsQuarantined, this, &ScanningService::removeQuarantinedItems);
    connect(&m_quarantine, &QuarantineService::restoredFromQuarantine, this,
            [this](const core::QuarantineRecord &record, const QString &putBackAt) {
                m_restoredCopies.noteRestored(record, putBackAt);
            });
    // Reads the members at the moment of the call, so the answer is an empty list between scans
    // even if m_scanRoots still holds earlier folders.
    m_quarantine.setFoldersBeingScanned([this] { return m_isScanning ? m_scanRoots : QStringList{}; });
}

ScanningService::~ScanningService()
{
    // The callback captures this object, so it is withdrawn first. The cancel flag is set before
    // the scanner is reset, or the wait there could last for the rest of the scan.
    m_quarantine.setFoldersBeingScanned({});
    m_cancelFlag.set(true);
    // The scanner waits for its scan; its progress reports are queued to this object, which
    // still exists until the end of this destructor.
    m_scanner.reset();
}

void ScanningService::publishLibrary(QList<core::MediaItem> items)
{
    // When assign() returns false, neither signal goes out; otherwise the specific signal precedes
    // the general one. Both group lists follow the same pattern.
    if (!m_library.assign(std::move(items)))
        return;
    Q_EMIT libraryChanged();
    Q_EMIT changed();
}

void ScanningService::publishExactGroups(QList<core::DuplicateGroup> groups)
{
    if (!m_exactGroups.assign(std::move(groups)))
        return;
    Q_EMIT exactGroupsChanged();
    Q_EMIT changed();
}

void ScanningService::publishReviewGroups(QList<core::DuplicateGroup> groups)
{
    if (!m_reviewGroups.assign(std::move(groups)))
        return;
    Q_EMIT reviewGroupsChanged();
    Q_EMIT changed();
}

void ScanningService::publishScannedFolders(QStringList folders) { VELLOMAR_PUBLISH(m_scannedFolders, folders, scannedFoldersChanged); }
void ScanningService::publishScanProgress(const core::ScanProgress &progress) { VELLOMAR_PUBLISH(m_scanProgress, progress, scanProgressChanged); }
void ScanningService::publishIsScanning(bool value) { VELLOMAR_PUBLISH(m_isScanning, value, isScanningChanged); }
void ScanningService::publishIndexEntryCount(int count) { VELLOMAR_PUBLISH(m_indexEntryCount, count, indexEntryCountChanged); }

void ScanningService::publishScanPhase(core::ScanProgress::Phase phase)
{
    // Changes a copy, so the other progress values are kept and the new phase still goes through
    // the publishing path.
    core::ScanProgress progress = m_scanProgress;
    progress.phase = phase;
    publishScanProgress(progress);
}

// --- results --------------------------------------------------------------------------------

void ScanningService::setKeeper(const QUuid &groupID, const QUuid &keeperID, bool exact)
{
    if (!(exact ? m_exactGroups : m_reviewGroups).setKeeper(groupID, keeperID))
        return;
    Q_EMIT(exact ? exactGroupsChanged() : reviewGroupsChanged());
    Q_EMIT changed();
}

void ScanningService::removeQuarantinedItems(const QSet<QUuid> &itemIDs)
{
    // All three catalogues are edited before the first signal, so a slot that reads another list
    // finds it already updated. An item in the library and in one exact group gives
    // libraryChanged, exactGroupsChanged and then a single changed.
    const bool libraryEdited = m_library.remove(itemIDs);
    const bool exactEdited = m_exactGroups.removeItems(itemIDs);
    const bool reviewEdited = m_reviewGroups.removeItems(itemIDs);
    if (libraryEdited)
        Q_EMIT libraryChanged();
    if (exactEdited)
        Q_EMIT exactGroupsChanged();
    if (reviewEdited)
        Q_EMIT reviewGroupsChanged();
    if (libraryEdited || exactEdited || reviewEdited)
        Q_EMIT changed();
}

void ScanningService::addReviewGroup(const core::DuplicateGroup &group)
{
    publishReviewGroups(m_reviewGroups.groups() + QList<core::DuplicateGroup>{group});
}

void ScanningService::dropScanCatalogs(bool includingGroups)
{
    publishLibrary({});
    if (!includingGroups)
        return;
    publishExactGroups({});
    publishReviewGroups({});
    publishScannedFolders({});
    // A running scan keeps its progress; the reset to the default value happens only between
    // scans.
    if (!m_isScanning)
        publishScanProgress(core::ScanProgress{});
    Q_EMIT catalogsDropped();
}

// --- index ----------------------------------------------------------------------------------
// Every index job runs on the index's own worker, so a prune never interleaves with a clear
// or a reload.

QFuture<int> ScanningService::pruneScanIndex()
{
    Deferred<int> done;
    // The pair holds the entries dropped, then the entries left: with 3 dropped and 97 left, 97 is
    // published and the future returns 3. Passing `this` as context runs the continuation on this
    // object's thread, and publishing before finishing lets a waiting caller read the new count.
    m_index->reloadPruneAndCountAsync().then(this, [this, done](std::pair<int, int> result) {
        publishIndexEntryCount(result.second);
        done.finish(result.first);
    });
    return done.future();
}

QFuture<void> ScanningService::reloadScanIndex()
{
    Deferred<void> done;
    m_index->reloadAndCountAsync().then(this, [this, done](int count) {
        publishIndexEntryCount(count);
        done.finish();
    });
    return done.future();
}

QFuture<void> ScanningService::clearScanIndex()
{
    Deferred<void> done;
    m_index->clearAsync().then(this, [this, done] {
        publishIndexEntryCount(0);
        done.finish();
    });
    return done.future();
}

// --- data reset -----------------------------------------------------------------------------

QFuture<void> ScanningService::stopForReset()
{
    // Stays set until the continuation in eraseForReset() clears it, so the order is stop, wait
    // for the returned future, then erase. Erasing earlier could let the ending scan publish into
    // emptied catalogues.
    m_isResetting = true;
    m_cancelFlag.set(true);
    return m_scanRun;
}

QFuture<void> ScanningService::eraseForReset()
{
    Deferred<void> done;
    // The results are emptied only after the index is cleared. m_isResetting falls after the last
    // publish, so slots called by these signals still see the reset as running.
    m_index->clearAsync().then(this, [this, done] {
        publishIndexEntryCount(0);
        publishLibrary({});
        publishExactGroups({});
        publishReviewGroups({});
        publishScannedFolders({});
        publishScanProgress(core::ScanProgress{});
        publishIsScanning(false);
        m_isResetting = false;
        done.finish();
    });
    return done.future();
}

} // namespace vellomar::app
