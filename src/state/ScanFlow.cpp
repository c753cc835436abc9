// ScanningService: choosing folders, running a scan, publishing its results and the automatic
// clean-up of exact duplicates.

#include "state/ScanningService.h"

#include "automation/FixturePlaces.h"
#include "core/files/FolderAccess.h"
#include "core/files/FolderChoosers.h"
#include "core/scan/MediaScanner.h"
#include "platform/FileOps.h"
#include "state/AppPreferences.h"
#include "state/ErrorQueue.h"
#include "state/QuarantineService.h"
#include "state/SupportFiles.h"

#include <QDate>
#include <QMetaObject>

namespace vellomar::app {

// --- scan flow ------------------------------------------------------------------------------

void ScanningService::chooseFoldersAndScan()
{
    // The chooser remembers the folders' grants and records them as recent folders itself.
    const QStringList folders = core::chooseFolders(QStringLiteral("Scan"),
                                                    QStringLiteral("Choose folders with photos, videos, or audio"), true);
    if (folders.isEmpty())
        return;
    m_preferences.reloadRecentScanFolders();
    startScan(folders);
}

void ScanningService::reportRecentFoldersFailure(const platform::Error &error)
{
    m_errors.report(QStringLiteral("The recent folders could not be saved: %1").arg(error.message));
}

void ScanningService::openRecentFolder(const QString &path)
{
    if (!platform::directoryExists(path)) {
        m_errors.report(QStringLiteral("That folder is no longer available: ") + core::abbreviateHomePath(path));
        core::removeRecentScanFolderSoon(path, this, [this](const platform::Error &error) { reportRecentFoldersFailure(error); });
        m_preferences.reloadRecentScanFolders();
        return;
    }
    const QString folder = core::FolderAccess::resolvedURL(path).value_or(path);
    core::FolderAccess::remember({folder});
    core::recordRecentScanFoldersSoon({folder}, this, [this](const platform::Error &error) { reportRecentFoldersFailure(error); });
    m_preferences.reloadRecentScanFolders();
    startScan({folder});
}

QFuture<void> ScanningService::startScan(const QStringList &folders)
{
    if (m_isScanning || m_isResetting)
        return finishedFuture();
    core::FolderAccess::remember(folders);
    publishIsScanning(true);
    m_scanRoots = folders;
    m_cancelFlag.set(false);
    // The message of an earlier scan is done with once the next one starts.
    m_errors.dismiss();
    core::ScanProgress start;
    start.phase = core::ScanProgress::Phase::enumerating;
    publishScanProgress(start);

    // Quarantined files are never offered as duplicates of the files they were kept for.
    const QStringList excluded = m_quarantine.quarantineScanExclusions(folders);

    const quint64 generation = ++m_scanGeneration;
    Deferred<void> done;
    // Reports come from the scanner's worker. They are queued to this object, which outlives
    // the scan: the destructor waits for the scanner before the object goes.
    auto progress = [this, generation](const core::ScanProgress &report) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, report] {
                if (generation == m_scanGeneration && m_isScanning
                    && m_scanProgress.phase != core::ScanProgress::Phase::autoCleaning)
                    publishScanProgress(report);
            },
            Qt::QueuedConnection);
    };
    auto isCancelled = [this] { return m_cancelFlag.value(); };
    m_scanner->scan(folders, m_preferences.scanSpeed(), m_preferences.scanScope(), excluded, progress, isCancelled)
        .then(this, [this, done](core::ScanOutcome outcome) { finishScan(outcome, done); });
    m_scanRun = done.future();
    return m_scanRun;
}

void ScanningService::showScanResults(QList<core::MediaItem> library, QList<core::DuplicateGroup> exactGroups,
                                      QList<core::DuplicateGroup> reviewGroups)
{
    publishLibrary(std::move(library));
    publishExactGroups(std::move(exactGroups));
    publishReviewGroups(std::move(reviewGroups));
}

void ScanningService::finishScan(const core::ScanOutcome &outcome, Deferred<void> done)
{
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
        m_errors.report(outcome.errorMessage);
        done.finish();
        return;
    }
    publishLibrary(outcome.result.items);
    publishExactGroups(outcome.result.exactGroups);
    publishReviewGroups(outcome.result.likelyGroups);
    publishScannedFolders(outcome.result.scannedFolders);

    reloadScanIndex().then(this, [this, done] {
        auto finish = [this, done] {
            publishScanPhase(m_cancelFlag.value() ? core::ScanProgress::Phase::cancelled
                                                  : core::ScanProgress::Phase::finished);
            publishIsScanning(false);
            if (m_scanProgress.phase == core::ScanProgress::Phase::finished)
                chooseSectionAfterScan();
            done.finish();
        };
        if (!m_preferences.autoCleanExact() || m_exactGroups.groups().isEmpty()) {
            // No file would move, so a cancel that came after the scanner's last look changes
            // nothing: the scan simply finished.
            publishScanPhase(core::ScanProgress::Phase::finished);
            publishIsScanning(false);
            chooseSectionAfterScan();
            done.finish();
            return;
        }
        publishScanPhase(core::ScanProgress::Phase::autoCleaning);
        autoCleanExactGroups(m_exactGroups.groups()).then(this, finish);
    });
}

QList<ExactCopy> ScanningService::copiesToAutoClean(const QList<core::DuplicateGroup> &groups) const
{
    // An automated run may scan a real folder; it moves only its own fixtures, so a group
    // with nothing else to move is passed over (it still shows).
    QList<ExactCopy> copies;
    for (const core::DuplicateGroup &group : groups) {
        const core::MediaItem keeper = group.keeper();
        for (const core::MediaItem &extra : extrasNotRestored(group))
            if (automation::automaticCleanMayMove(extra.path))
                copies.append({extra, keeper});
    }
    return copies;
}

QFuture<void> ScanningService::autoCleanExactGroups(const QList<core::DuplicateGroup> &groups)
{
    const QList<ExactCopy> copies = copiesToAutoClean(groups);
    // A cancel pressed at any time before the next file stops the clean-up: nothing further
    // is moved, and what was moved stays recorded.
    if (copies.isEmpty() || m_cancelFlag.value())
        return finishedFuture();
    Deferred<void> done;
    const qsizetype before = m_quarantine.quarantine().size();
    m_quarantine.quarantineExactCopies(copies, QStringLiteral("Exact duplicate"), &m_cancelFlag)
        .then(this, [this, done, before] {
            // A clean-up that moved files counts as a day of cleaning up duplicates, as the
            // same group quarantined by hand does.
            if (m_quarantine.quarantine().size() > before)
                SupportFiles::recordReviewPromptSuccessDay(QDate::currentDate());
            done.finish();
        });
    return done.future();
}

QList<core::MediaItem> ScanningService::extrasNotRestored(const core::DuplicateGroup &group) const
{
    return m_restoredCopies.withoutRestored(group.extras());
}

void ScanningService::chooseSectionAfterScan()
{
    if (!m_exactGroups.groups().isEmpty())
        Q_EMIT sectionChosen(AppSection::exact);
    else if (!m_reviewGroups.groups().isEmpty())
        Q_EMIT sectionChosen(AppSection::review);
    else if (!m_quarantine.quarantine().isEmpty() && m_preferences.autoCleanExact())
        Q_EMIT sectionChosen(AppSection::quarantine);
    else
        Q_EMIT sectionChosen(AppSection::library);
}

void ScanningService::cancelScan()
{
    m_cancelFlag.set(true);
}
} // namespace vellomar::app
