#pragma once

#include "state/AppSection.h"
#include "state/Deferred.h"
#include "platform/Error.h"
#include "state/QuarantineService.h"
#include "state/RestoredCopies.h"
#include "state/ScanCatalogs.h"
#include "core/MediaItem.h"
#include "core/ScanProgress.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <memory>

namespace vellomar::core {
class MediaScanner;
class ScanIndex;
struct ScanOutcome;
} // namespace vellomar::core

namespace vellomar::app {

class AppPreferences;
class ErrorQueue;
class QuarantineService;

// Scans and what they found: choosing folders, the scan itself, its results (the library and
// both group lists), the automatic clean-up of exact duplicates, and the scan index.
//
// Threading: main thread. The scan runs on the scanner's worker, index work on the index's
// worker; progress and results are published here.
//
// Ownership: owns the scanner and its index. Uses the Quarantine service for the scan's
// exclusions and the clean-up's moves, and takes out of its results what was quarantined.
//
// Failure: a failed scan publishes the failed phase and reports its message to the error
// queue; cancellation is never an error.
class ScanningService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<vellomar::core::MediaItem> library READ library NOTIFY libraryChanged)
    Q_PROPERTY(QList<vellomar::core::DuplicateGroup> exactGroups READ exactGroups NOTIFY exactGroupsChanged)
    Q_PROPERTY(QList<vellomar::core::DuplicateGroup> reviewGroups READ reviewGroups NOTIFY reviewGroupsChanged)
    Q_PROPERTY(QStringList scannedFolders READ scannedFolders NOTIFY scannedFoldersChanged)
    Q_PROPERTY(vellomar::core::ScanProgress scanProgress READ scanProgress NOTIFY scanProgressChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(int indexEntryCount READ indexEntryCount NOTIFY indexEntryCountChanged)

public:
    ScanningService(QuarantineService &quarantine, AppPreferences &preferences, ErrorQueue &errors,
                    QObject *parent = nullptr);
    // Cancels a running scan and waits for the scanner.
    ~ScanningService() override;
    Q_DISABLE_COPY_MOVE(ScanningService)

    [[nodiscard]] const QList<core::MediaItem> &library() const { return m_library.items(); }
    [[nodiscard]] const QList<core::DuplicateGroup> &exactGroups() const { return m_exactGroups.groups(); }
    [[nodiscard]] const QList<core::DuplicateGroup> &reviewGroups() const { return m_reviewGroups.groups(); }
    [[nodiscard]] const QStringList &scannedFolders() const { return m_scannedFolders; }
    [[nodiscard]] const core::ScanProgress &scanProgress() const { return m_scanProgress; }
    [[nodiscard]] bool isScanning() const { return m_isScanning; }
    [[nodiscard]] int indexEntryCount() const { return m_indexEntryCount; }
    [[nodiscard]] const std::shared_ptr<core::ScanIndex> &scanIndex() const { return m_index; }
    [[nodiscard]] int64_t exactReclaimableBytes() const { return m_exactGroups.reclaimableBytes(); }
    [[nodiscard]] int64_t reviewReclaimableBytes() const { return m_reviewGroups.reclaimableBytes(); }

    // --- scan flow ------------------------------------------------------------------------
    // Asks for folders (prompt "Scan") and scans them; a closed chooser does nothing.
    void chooseFoldersAndScan();
    // Scans a folder of the "Open Recent" menu, or reports and forgets one that is gone.
    void openRecentFolder(const QString &path);
    // Starts a scan unless one runs; the future finishes when the scan, its clean-up and the
    // section choice are done (at once when it was ignored).
    QFuture<void> startScan(const QStringList &folders);
    // Asks the running scan, or its clean-up, to stop; nothing further is moved.
    void cancelScan();
    // Publishes results made without a scan as a finished scan publishes them; nothing is
    // cleaned up and no section is chosen.
    void showScanResults(QList<core::MediaItem> library, QList<core::DuplicateGroup> exactGroups,
                         QList<core::DuplicateGroup> reviewGroups);

    // --- results --------------------------------------------------------------------------
    // Makes `keeperID` the keeper of the group in exactGroups (exact) or reviewGroups; an id
    // that is not a member of that group is ignored.
    void setKeeper(const QUuid &groupID, const QUuid &keeperID, bool exact);
    // Drops items from library and both group lists, re-ranking keepers that left.
    void removeQuarantinedItems(const QSet<QUuid> &itemIDs);
    // Appends one group to reviewGroups.
    void addReviewGroup(const core::DuplicateGroup &group);
    // Releases the results: the library, and with `includingGroups` the groups too (then
    // catalogsDropped follows).
    void dropScanCatalogs(bool includingGroups);
    // Whether a screen shows the results now (the selected section is one of theirs), so the
    // lighter memory relief leaves them in place.
    [[nodiscard]] bool isCatalogueShown() const { return m_catalogueShown; }
    void setCatalogueShown(bool shown) { m_catalogueShown = shown; }

    // --- index ----------------------------------------------------------------------------
    // Drops index entries of files that are gone; returns how many.
    QFuture<int> pruneScanIndex();
    // Loads the index file again and publishes its entry count.
    QFuture<void> reloadScanIndex();
    // Empties the index and removes its file (errors ignored), then publishes 0 entries.
    QFuture<void> clearScanIndex();

    // --- data reset -----------------------------------------------------------------------
    // Refuses new scans and stops the running one; the future ends when it ended.
    [[nodiscard]] QFuture<void> stopForReset();
    // Empties the index and every result; accepts scans again.
    [[nodiscard]] QFuture<void> eraseForReset();

Q_SIGNALS:
    void libraryChanged();
    void exactGroupsChanged();
    void reviewGroupsChanged();
    void scannedFoldersChanged();
    void scanProgressChanged();
    void isScanningChanged();
    void indexEntryCountChanged();
    // After any of the above.
    void changed();
    // A finished scan chose the section that shows what it found.
    void sectionChosen(vellomar::app::AppSection section);
    // The groups were released: a screen that showed them has nothing left to show.
    void catalogsDropped();

private:
    void reportRecentFoldersFailure(const platform::Error &error);
    void publishLibrary(QList<core::MediaItem> items);
    void publishExactGroups(QList<core::DuplicateGroup> groups);
    void publishReviewGroups(QList<core::DuplicateGroup> groups);
    void publishScannedFolders(QStringList folders);
    void publishScanProgress(const core::ScanProgress &progress);
    void publishScanPhase(core::ScanProgress::Phase phase);
    void publishIsScanning(bool value);
    void publishIndexEntryCount(int count);

    void finishScan(const core::ScanOutcome &outcome, Deferred<void> done);
    // Quarantines the extra copies of the exact groups, in batches (QuarantineService).
    QFuture<void> autoCleanExactGroups(const QList<core::DuplicateGroup> &groups);
    // The one place the list of copies an auto-clean quarantines is made: every extra of each
    // group in order that the user did not restore, with the group's keeper.
    [[nodiscard]] QList<ExactCopy> copiesToAutoClean(const QList<core::DuplicateGroup> &groups) const;
    // The extras of a group the clean-up may take: a file the user restored from the
    // Quarantine stays where they put it back until it changes.
    [[nodiscard]] QList<core::MediaItem> extrasNotRestored(const core::DuplicateGroup &group) const;
    void chooseSectionAfterScan();

    QuarantineService &m_quarantine;
    AppPreferences &m_preferences;
    ErrorQueue &m_errors;

    LibraryCatalog m_library;
    GroupCatalog m_exactGroups;
    GroupCatalog m_reviewGroups;
    QStringList m_scannedFolders;
    core::ScanProgress m_scanProgress;
    bool m_isScanning = false;
    bool m_catalogueShown = false;
    int m_indexEntryCount = 0;

    std::shared_ptr<core::ScanIndex> m_index;
    std::unique_ptr<core::MediaScanner> m_scanner;
    core::CancelFlag m_cancelFlag;
    // The data reset runs: no scan starts until it ends.
    bool m_isResetting = false;
    // The running scan, which the data reset lets end before it erases anything.
    QFuture<void> m_scanRun;
    // The folders of the scan that runs now (its exclusions were fixed when it began).
    QStringList m_scanRoots;
    // Tells progress reports of an earlier scan from those of the running one.
    quint64 m_scanGeneration = 0;
    RestoredCopies m_restoredCopies;
};

} // namespace vellomar::app
