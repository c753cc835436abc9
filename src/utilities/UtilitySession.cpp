/*
 * Runs the Maintain tools one at a time and publishes what the screen shows: the selected tool,
 * its report, its progress and whether it is busy. A scan or clean sets busy, passes through the
 * event loop once, opens the folder access it needs and hands the work to the engine; a closing
 * step then publishes the outcome and clears busy. Reports, progress and list queries are also
 * kept per tool, so choosing a tool again brings back its last result. Selection is refused while
 * busy, which is what lets a result be stored under the selected tool.
 */
#include "utilities/UtilitySession.h"

#include "platform/ByteCountText.h"
#include "platform/WhenFinished.h"
#include "stability/StabilityHistoryWriter.h"
#include "stability/StabilityMonitorController.h"
#include "utilities/DiskAnalysisSnapshot.h"
#include "utilities/JunkCatalog.h"

#include <QTimer>

namespace vellomar::utilities {

using core::FolderAccess;

namespace {

// The initialiser is positional: phase, fraction, bytes found, bytes freed, path, message. Both
// byte counts start at 0, so figures of an earlier run do not linger.
UtilityProgress scanningProgress(const QString &message, double fraction = 0.01)
{
    return {UtilityPhase::scanning, fraction, 0, 0, {}, message};
}

bool listsItems(UtilityKind kind)
{
    return kind == UtilityKind::junkSweep || kind == UtilityKind::downloadsDust;
}

} // namespace

// The monitor may be null; showStabilityOverview then passes on an empty login item message. The
// cancel flag is shared so that a run's cancel test can hold its own reference to it.
UtilitySession::UtilitySession(UtilityEngineSettings settings, stability::StabilityMonitorController *monitor,
                               QObject *parent, MemorySources memory)
    : QObject(parent),
      m_engine(std::make_unique<UtilityEngine>(std::move(settings), std::move(memory))),
      m_monitor(monitor),
      m_cancelFlag(std::make_shared<core::CancelFlag>()),
      m_progress(readyProgress())
{
    // First on the worker, so it comes back before the outcome of any run.
    m_engine->readDiskAnalysis(this, [this](const std::optional<DiskAnalysisSnapshot> &snapshot) {
        restoreDiskAnalysis(snapshot);
    });
}

// The saved result is kept for Disk Analysis only; the session starts on Junk Sweep.
void UtilitySession::restoreDiskAnalysis(const std::optional<DiskAnalysisSnapshot> &snapshot)
{
    // Meanwhile the tool may have shown a result of its own (the access it needs), newer than
    // the saved one.
    if (!snapshot || m_reportsByKind.contains(UtilityKind::diskAnalysis))
        return;
    // Stored even when another tool is shown; select finds it later through restoreState.
    m_reportsByKind.insert(UtilityKind::diskAnalysis, snapshot->report());
    m_progressByKind.insert(UtilityKind::diskAnalysis,
                            {UtilityPhase::ready, 1.0, snapshot->bytesFound, 0, {},
                             lastScanSummary(snapshot->scannedAt, snapshot->bytesFound, QDateTime::currentDateTimeUtc())});
    if (!m_diskAnalysisScannedAt) {
        m_diskAnalysisScannedAt = snapshot->scannedAt;
        Q_EMIT diskAnalysisScannedAtChanged();
    }
    // Shown in place of the empty tool; a scan already running shows its own progress and
    // leaves the saved result for a later visit, as a cancel would.
    if (m_selectedKind == UtilityKind::diskAnalysis && !m_report && !m_isBusy)
        restoreState(UtilityKind::diskAnalysis);
}

UtilitySession::~UtilitySession()
{
    // Stop the worker first: nothing it still delivers may find the grants half closed.
    m_engine.reset();
    stopAccess(m_junkLibraryAccess);
    stopAccess(m_utilityAccess);
}

// Judges by the ticks in the shown report. clean is more lenient for Junk Sweep, where it ticks
// the safe items itself when nothing is ticked, so this test is not its precondition.
bool UtilitySession::canClean() const
{
    if (!m_report || m_isBusy)
        return false;
    switch (m_selectedKind) {
    case UtilityKind::junkSweep:
    case UtilityKind::downloadsDust:
        return std::any_of(m_report->items.cbegin(), m_report->items.cend(),
                           [](const UtilityItem &item) { return item.isSelected; });
    case UtilityKind::memoryRelief:
        return std::any_of(m_report->memoryApps.cbegin(), m_report->memoryApps.cend(),
                           [](const MemoryAppEntry &app) { return app.isSelected; });
    case UtilityKind::stability:
    case UtilityKind::diskAnalysis:
    case UtilityKind::storagePulse: break;
    }
    return false;
}

// Disk Analysis alone looks at the report. As a scan clears the report first, its title goes back
// to Scan while one runs.
QString UtilitySession::scanButtonTitle() const
{
    switch (m_selectedKind) {
    case UtilityKind::stability:
    case UtilityKind::storagePulse: return QStringLiteral("Refresh");
    case UtilityKind::diskAnalysis: return m_report ? QStringLiteral("Re-scan") : QStringLiteral("Scan");
    case UtilityKind::junkSweep:
    case UtilityKind::memoryRelief:
    case UtilityKind::downloadsDust: break;
    }
    return QStringLiteral("Scan");
}

void UtilitySession::setDownloadsAge(DownloadsAgeFilter age)
{
    if (m_downloadsAge == age)
        return;
    m_downloadsAge = age;
    Q_EMIT downloadsAgeChanged();
}

void UtilitySession::setListQuery(const UtilityListQuery &query)
{
    if (m_listQuery == query)
        return;
    m_listQuery = query;
    Q_EMIT listQueryChanged();
}

// MARK: Selection of the tool shown

void UtilitySession::select(UtilityKind kind)
{
    // A run reports back into the selected tool's slots, so the selection has to stand still until
    // it ends.
    if (m_isBusy)
        return;
    // Put away under the old kind, so this must come before m_selectedKind changes. After a
    // cancelled scan there is no report, and the tool's earlier stored result is left in place.
    if (m_report) {
        m_reportsByKind.insert(m_selectedKind, *m_report);
        m_progressByKind.insert(m_selectedKind, m_progress);
    }
    m_listQueryByKind.insert(m_selectedKind, m_listQuery);
    if (m_selectedKind != kind) {
        m_selectedKind = kind;
        Q_EMIT selectedKindChanged();
    }
    // A tool without a stored query starts with the default one: by size, descending, no filters.
    // Setting it before the report means the restored list meets its own filter from the start.
    setListQuery(m_listQueryByKind.value(kind, UtilityListQuery{}));
    restoreState(kind);
    if (kind == UtilityKind::stability && !m_report)
        showStabilityOverview();
}

void UtilitySession::restoreState(UtilityKind kind)
{
    // Leaves m_selectedKind alone, so the kind passed in has to be the selected one. With nothing
    // stored, the tool is shown empty and ready.
    const auto stored = m_reportsByKind.constFind(kind);
    if (stored == m_reportsByKind.cend()) {
        publishReport(std::nullopt);
        publishProgress(readyProgress());
        return;
    }
    publishReport(*stored);
    publishProgress(m_progressByKind.value(
        kind, UtilityProgress{UtilityPhase::ready, 1.0, stored->bytesFound, 0, {}, scanCompleteMessage(stored->bytesFound)}));
}

void UtilitySession::showStabilityOverview()
{
    // A long history takes seconds to summarise: read on the history's worker, shown here.
    const QString loginItemMessage = m_monitor ? m_monitor->loginItemMessage() : QString();
    platform::whenFinished(
        this, stability::StabilityHistoryWriter::loadSummary(loginItemMessage), [this](const stability::StabilitySummary &summary) {
            // Meanwhile the user may have chosen another tool or started a scan of this one.
            if (m_selectedKind != UtilityKind::stability || m_report || m_isBusy)
                return;
            UtilityReport overview;
            overview.kind = UtilityKind::stability;
            overview.stability = summary;
            overview.note = stabilityOverviewNote();
            // Stored as well as shown, so a return to this tool finds a report and does not read
            // the history again.
            publishAndStore(overview);
            publishProgress({UtilityPhase::ready, 1.0, 0, 0, {}, QStringLiteral("Ready")});
        });
}

// MARK: Scans

UtilityEngine::Caller UtilitySession::caller(bool cancellable)
{
    // Without cancellable the cancel test stays empty and cancel has no effect on the run. With
    // it, the lambda holds its own share of the flag, so polling it does not touch the session.
    UtilityEngine::Caller result;
    result.receiver = this;
    result.progress = [this](const UtilityProgress &value) { publishProgress(value); };
    if (cancellable)
        result.isCancelled = [flag = m_cancelFlag] { return flag->value(); };
    return result;
}

// Scans the selected tool. afterAccessGrant says that a panel has just been answered: the session
// it opened is kept and no second panel is shown.
void UtilitySession::scan(bool afterAccessGrant)
{
    if (m_isBusy)
        return;
    setBusy(true);
    // Cleared here and not in runScan, so a cancel that arrives before the run starts still
    // counts, while one left from an earlier run does not.
    m_cancelFlag->set(false);
    // Clears the shown report but not the stored one, so a cancelled scan does not lose the last
    // result.
    publishReport(std::nullopt);
    publishProgress(scanningProgress(QStringLiteral("Starting…")));
    // Lets the event loop show the busy state before runScan, which may open a panel. The age is
    // copied now because setDownloadsAge can still change it while busy.
    QTimer::singleShot(0, this, [this, kind = m_selectedKind, afterAccessGrant, age = m_downloadsAge] {
        runScan(kind, afterAccessGrant, age);
    });
}

void UtilitySession::runScan(UtilityKind kind, bool afterAccessGrant, DownloadsAgeFilter age)
{
    if (kind == UtilityKind::junkSweep) {
        // On false the access-needed report is already published and busy cleared, so nothing is
        // left to finish.
        if (!ensureLibraryAccess(!afterAccessGrant, afterAccessGrant))
            return;
    } else if (!afterAccessGrant || !m_utilityAccess) {
        // A scan that follows a grant keeps the grant's session.
        stopAccess(m_utilityAccess);
        m_utilityAccess = FolderAccess::hasHomeAccess(kind);
    }
    const auto finished = [this, kind](const Cancellable<UtilityReport> &report) {
        if (report)
            finishScan(kind, *report);
        else
            cancelScan();
    };
    switch (kind) {
    case UtilityKind::junkSweep: m_engine->scanJunk(caller(true), finished); break;
    case UtilityKind::downloadsDust: m_engine->scanDownloads(age, caller(true), finished); break;
    case UtilityKind::stability: m_engine->scanStability(caller(false), finished); break;
    case UtilityKind::storagePulse: runStoragePulse(); break;
    case UtilityKind::memoryRelief: m_engine->scanMemory(caller(false), finished); break;
    case UtilityKind::diskAnalysis: m_engine->analyzeDisk(caller(true), finished); break;
    }
}

void UtilitySession::runStoragePulse()
{
    // The engine hands back a bare snapshot, so the report is put together here and then leaves
    // through finishScan like the others. With 500 bytes total and 200 free, both the used figure
    // and bytesFound are 300.
    publishProgress(scanningProgress(QStringLiteral("Reading disk…"), 0.4));
    m_engine->readStorage(this, [this](const StorageSnapshot &snapshot) {
        const int64_t used = snapshot.usedBytes();
        publishProgress({UtilityPhase::finished, 1.0, used, 0, {}, QStringLiteral("Storage snapshot")});
        UtilityReport report;
        report.kind = UtilityKind::storagePulse;
        report.storage = snapshot;
        report.bytesFound = used;
        report.note = storagePulseNote();
        finishScan(UtilityKind::storagePulse, report);
    });
}

// Common end of a scan. Report and closing progress are published before busy is cleared, so a
// listener to isBusyChanged finds both in place.
void UtilitySession::finishScan(UtilityKind kind, const UtilityReport &report)
{
    publishAndStore(report);
    UtilityProgress closing{UtilityPhase::ready, 1.0, report.bytesFound, 0, {}, {}};
    // Tested before the tool's own wording, because a run stopped for want of access must not read
    // as a completed scan.
    if (report.needsFolderAccess) {
        closing.bytesFound = 0;
        closing.message = accessNeededMessage(kind);
    } else if (kind == UtilityKind::stability) {
        closing.message = stabilityReportCountMessage(report.itemCount);
    } else if (kind == UtilityKind::storagePulse) {
        closing.phase = UtilityPhase::finished;
        closing.message = report.note.isEmpty() ? QStringLiteral("Storage snapshot") : report.note;
    } else {
        closing.message = scanCompleteMessage(report.bytesFound);
    }
    publishProgress(closing);
    // Kept next to the report so that restoreState brings back this same message.
    m_progressByKind.insert(kind, closing);
    if (kind == UtilityKind::diskAnalysis) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        m_diskAnalysisScannedAt = now;
        Q_EMIT diskAnalysisScannedAtChanged();
    }
    if (report.saveFailure)
        Q_EMIT saveFailed(report.saveFailure->message);
    setBusy(false);
    stopAccess(m_junkLibraryAccess);
    stopAccess(m_utilityAccess);
}

void UtilitySession::failScan(const QString &errorDescription)
{
    stopAccess(m_junkLibraryAccess);
    stopAccess(m_utilityAccess);
    publishProgress({UtilityPhase::failed, m_progress.fraction, m_progress.bytesFound, 0, {}, errorDescription});
    setBusy(false);
}

// Leaves the fraction and byte count where the run stopped. The cancelled state is not stored, and
// with no report shown select does not store it either, so choosing the tool again shows its last
// stored result or the plain ready state.
void UtilitySession::cancelScan()
{
    stopAccess(m_junkLibraryAccess);
    stopAccess(m_utilityAccess);
    publishProgress(
        {UtilityPhase::cancelled, m_progress.fraction, m_progress.bytesFound, 0, {}, QStringLiteral("Cancelled")});
    setBusy(false);
}

// Raises the flag and returns; the run ends at its next poll and comes back through cancelScan or
// endClean. Stability, Memory Relief and Storage Pulse scans and the quitting of applications get
// no cancel test, so they run to their end.
void UtilitySession::cancel()
{
    m_cancelFlag->set(true);
}

// MARK: Folder access

bool UtilitySession::ensureLibraryAccess(bool mayPrompt, bool keepSession)
{
    // On true the Library can be read. On false the session is closed, the reason published and
    // busy cleared, so the caller just returns. keepSession reuses the session a panel has just
    // granted; otherwise a new one takes its place.
    if (!keepSession || !m_junkLibraryAccess) {
        stopAccess(m_junkLibraryAccess);
        m_junkLibraryAccess = FolderAccess::beginJunkRootsAccess();
    }
    if (JunkCatalog::canReadLibrary())
        return true;
    // Closed before a panel may bring another session, which would otherwise replace this one
    // without its end() being called here.
    stopAccess(m_junkLibraryAccess);
    // An automated run never shows a panel: it reports what it lacks.
    if (!mayPrompt || m_engine->settings().automatedRun) {
        publishLibraryAccessNeeded(LibraryAccessIssue::missing);
        return false;
    }
    const FolderAccess::PanelResult answer = FolderAccess::requestLibraryAccess();
    switch (answer.outcome) {
    case FolderAccess::PanelOutcome::cancelled: publishLibraryAccessNeeded(LibraryAccessIssue::notGranted); return false;
    case FolderAccess::PanelOutcome::wrongFolder:
        publishLibraryAccessNeeded(LibraryAccessIssue::wrongFolder);
        return false;
    case FolderAccess::PanelOutcome::granted: break;
    }
    // A granted answer may carry no session, and then the junk roots are opened afresh.
    // Readability is tested again, as the answer alone does not prove it.
    m_junkLibraryAccess = answer.session ? answer.session : FolderAccess::beginJunkRootsAccess();
    if (JunkCatalog::canReadLibrary())
        return true;
    stopAccess(m_junkLibraryAccess);
    publishLibraryAccessNeeded(LibraryAccessIssue::missing);
    return false;
}

// Ends an attempt that lacks access. The phase is ready and not failed: the report, marked
// needsFolderAccess, is stored like any result and shown again on a later visit.
void UtilitySession::publishAccessNeeded(UtilityKind kind, const QString &note, const QString &message)
{
    publishAndStore(UtilityReport::accessNeeded(kind, note));
    const UtilityProgress progress{UtilityPhase::ready, 1.0, 0, 0, {}, message};
    publishProgress(progress);
    m_progressByKind.insert(kind, progress);
    setBusy(false);
}

void UtilitySession::publishLibraryAccessNeeded(LibraryAccessIssue issue)
{
    publishAccessNeeded(UtilityKind::junkSweep, libraryAccessNote(issue), libraryAccessMessage(issue));
}

void UtilitySession::publishFolderAccessNeeded(UtilityKind kind)
{
    publishAccessNeeded(kind, accessNeededNote(kind), accessNeededMessage(kind));
}

// Goes through the event loop so that the waiting message can show before the panel opens. Busy
// stays set until the panel is answered.
void UtilitySession::requestLibraryAccess()
{
    if (m_isBusy)
        return;
    setBusy(true);
    publishProgress(scanningProgress(QStringLiteral("Waiting for Library access…")));
    QTimer::singleShot(0, this, [this] { completeLibraryAccessRequest(); });
}

void UtilitySession::completeLibraryAccessRequest()
{
    const FolderAccess::PanelResult answer = accessPanel([] { return FolderAccess::requestLibraryAccess(); });
    switch (answer.outcome) {
    case FolderAccess::PanelOutcome::cancelled: publishLibraryAccessNeeded(LibraryAccessIssue::notGranted); return;
    case FolderAccess::PanelOutcome::wrongFolder: publishLibraryAccessNeeded(LibraryAccessIssue::wrongFolder); return;
    case FolderAccess::PanelOutcome::granted: break;
    }
    stopAccess(m_junkLibraryAccess);
    m_junkLibraryAccess = answer.session ? answer.session : FolderAccess::beginJunkRootsAccess();
    // Has to come before scan, which returns at once while busy. scan(true) then keeps the session
    // just opened and does not ask a second time.
    setBusy(false);
    if (m_selectedKind != UtilityKind::junkSweep) {
        m_selectedKind = UtilityKind::junkSweep;
        Q_EMIT selectedKindChanged();
    }
    scan(true);
}

void UtilitySession::requestFolderAccess()
{
    if (m_isBusy)
        return;
    if (m_selectedKind == UtilityKind::junkSweep) {
        requestLibraryAccess();
        return;
    }
    setBusy(true);
    publishProgress(scanningProgress(QStringLiteral("Waiting for folder access…")));
    QTimer::singleShot(0, this, [this, kind = m_selectedKind] { completeFolderAccessRequest(kind); });
}

void UtilitySession::completeFolderAccessRequest(UtilityKind kind)
{
    const FolderAccess::PanelResult answer = accessPanel([kind] { return FolderAccess::requestHomeAccess(kind); });
    // Cleared for either answer: a refusal ends here, and a grant needs scan to accept the call.
    setBusy(false);
    if (answer.outcome != FolderAccess::PanelOutcome::granted) {
        publishFolderAccessNeeded(kind);
        return;
    }
    stopAccess(m_utilityAccess);
    // runScan keeps this session because the scan follows a grant; if it is empty, runScan tries
    // hasHomeAccess once more.
    m_utilityAccess = answer.session ? answer.session : FolderAccess::hasHomeAccess(kind);
    scan(true);
}

FolderAccess::PanelResult UtilitySession::accessPanel(const std::function<FolderAccess::PanelResult()> &show) const
{
    // An automated run never shows a panel: its fixture home is always readable, so the
    // request counts as granted and the scan reads the folders directly.
    if (m_engine->settings().automatedRun)
        return {FolderAccess::PanelOutcome::granted, nullptr};
    return show();
}

// Empties the caller's own variable, so end() runs once per session held and a repeated call does
// nothing.
void UtilitySession::stopAccess(FolderAccess::Session &session)
{
    if (session)
        session->end();
    session.reset();
}

// MARK: Clean

void UtilitySession::clean()
{
    if (m_isBusy || !m_report)
        return;
    // With nothing ticked, Junk Sweep ticks its safe items and cleans them in the same call. Of a
    // safe, a caution and an unrated item, just the safe one is ticked; with no safe item the call
    // ends before busy is set.
    if (m_selectedKind == UtilityKind::junkSweep) {
        const bool anySelected = std::any_of(m_report->items.cbegin(), m_report->items.cend(),
                                             [](const UtilityItem &item) { return item.isSelected; });
        if (!anySelected) {
            UtilityReport preselected = *m_report;
            for (UtilityItem &item : preselected.items)
                item.isSelected = item.junkRisk == JunkRisk::safe;
            publishReport(preselected);
            if (std::none_of(preselected.items.cbegin(), preselected.items.cend(),
                             [](const UtilityItem &item) { return item.isSelected; }))
                return;
        }
    }
    setBusy(true);
    m_cancelFlag->set(false);
    publishProgress({UtilityPhase::cleaning, 0.01, m_report->bytesFound, 0, {}, QStringLiteral("Cleaning…")});
    // The report is copied with its ticks, so a toggle made while the clean runs does not change
    // what is handed over.
    QTimer::singleShot(0, this, [this, kind = m_selectedKind, report = *m_report] { runClean(kind, report); });
}

void UtilitySession::runClean(UtilityKind kind, const UtilityReport &report)
{
    const auto finished = [this, kind](const Cancellable<UtilityReport> &result) {
        if (result)
            finishClean(kind, *result);
        else
            endClean(UtilityPhase::cancelled, QStringLiteral("Cancelled"), kind);
    };
    switch (kind) {
    case UtilityKind::junkSweep:
        // The scan closed its grants when it ended, so the junk roots are opened again;
        // finishClean and endClean close them.
        stopAccess(m_junkLibraryAccess);
        m_junkLibraryAccess = FolderAccess::beginJunkRootsAccess();
        m_engine->moveToTrash(report, kind, caller(true), finished);
        break;
    case UtilityKind::downloadsDust: m_engine->moveToTrash(report, kind, caller(true), finished); break;
    case UtilityKind::memoryRelief: m_engine->quitApps(report, caller(false), finished); break;
    // These tools have nothing to clean: the report goes back unchanged, and finishClean clears
    // busy.
    case UtilityKind::stability:
    case UtilityKind::diskAnalysis:
    case UtilityKind::storagePulse: finishClean(kind, report); break;
    }
}

// Takes the items in the returned report as what remains. With 3 left, the phase is ready and the
// message ends in 3 remaining, so another clean can follow; with none left, the phase is finished.
void UtilitySession::finishClean(UtilityKind kind, const UtilityReport &report)
{
    publishAndStore(report);
    const bool itemsLeft = listsItems(kind) && !report.items.isEmpty();
    QString message;
    // The run's own last message is kept, so it has to be read before the closing progress
    // replaces it.
    if (kind == UtilityKind::memoryRelief)
        message = m_progress.message;
    else if (itemsLeft)
        message = QStringLiteral("Moved %1 to Trash · %2 remaining")
                      .arg(platform::formatByteCount(report.bytesFreed))
                      .arg(report.items.size());
    else if (kind == UtilityKind::junkSweep || kind == UtilityKind::downloadsDust)
        // A move to the Trash frees nothing until the Trash is emptied.
        message = QStringLiteral("Done · %1 moved to the Trash").arg(platform::formatByteCount(report.bytesFreed));
    else
        message = QStringLiteral("Done · %1 freed").arg(platform::formatByteCount(report.bytesFreed));
    const UtilityProgress closing{itemsLeft ? UtilityPhase::ready : UtilityPhase::finished, 1.0, report.bytesFound,
                                  report.bytesFreed, {}, message};
    publishProgress(closing);
    m_progressByKind.insert(kind, closing);
    setBusy(false);
    if (kind == UtilityKind::junkSweep)
        stopAccess(m_junkLibraryAccess);
}

// Ends a clean that brought no new report: the shown one stays, and the progress keeps the
// fraction and bytes last published.
void UtilitySession::endClean(UtilityPhase phase, const QString &message, UtilityKind kind)
{
    publishProgress({phase, m_progress.fraction, m_progress.bytesFound, m_progress.bytesFreed, {}, message});
    setBusy(false);
    if (kind == UtilityKind::junkSweep)
        stopAccess(m_junkLibraryAccess);
}

// MARK: Selection of items

void UtilitySession::replaceSelection(const std::function<void(UtilityReport &)> &change)
{
    if (!m_report)
        return;
    // The change is made on a copy and compared with the shown report, so one without effect, such
    // as toggling an unknown path, is neither stored nor signalled. A real change is stored too,
    // so ticks outlast a visit to another tool.
    UtilityReport changed = *m_report;
    change(changed);
    if (changed == *m_report)
        return;
    publishAndStore(changed);
}

void UtilitySession::toggleItem(const QString &path)
{
    replaceSelection([&path](UtilityReport &report) {
        // The path is an item's identity, so the search stops at the first match.
        for (UtilityItem &item : report.items) {
            if (item.path == path) {
                item.isSelected = !item.isSelected;
                return;
            }
        }
    });
}

void UtilitySession::toggleMemoryApp(int32_t pid)
{
    replaceSelection([pid](UtilityReport &report) {
        for (MemoryAppEntry &app : report.memoryApps) {
            if (app.id == pid) {
                app.isSelected = !app.isSelected;
                return;
            }
        }
    });
}

// Applies the current query as of now, since an age filter depends on the time. The sort order is
// lost in the set, which serves for lookups.
QSet<QString> UtilitySession::pathsLetThrough(const QList<UtilityItem> &items) const
{
    QSet<QString> paths;
    for (const UtilityItem &item : m_listQuery.apply(items, QDateTime::currentDateTimeUtc()))
        paths.insert(item.path);
    return paths;
}

void UtilitySession::setAllVisibleSelected(bool selected)
{
    if (!m_report)
        return;
    const QSet<QString> visible = pathsLetThrough(m_report->items);
    // Ticking all in Junk Sweep ticks the safe items and clears the other visible ones: with a
    // safe item and an already ticked caution item visible, the safe one ends ticked and the
    // caution one does not. Unticking clears the visible items of any risk. Hidden items keep
    // their ticks.
    const bool safeOnly = selected && m_report->kind == UtilityKind::junkSweep;
    replaceSelection([&](UtilityReport &report) {
        for (UtilityItem &item : report.items) {
            if (visible.contains(item.path))
                item.isSelected = safeOnly ? item.junkRisk == JunkRisk::safe : selected;
        }
    });
}

void UtilitySession::setVisibleSelected(JunkRisk risk, bool selected)
{
    if (!m_report || m_report->kind != UtilityKind::junkSweep)
        return;
    // Works on one risk group, and unlike setAllVisibleSelected it can tick caution and critical
    // items. Other groups and items hidden by the query keep their ticks.
    QList<UtilityItem> ofRisk;
    for (const UtilityItem &item : m_report->items)
        if (item.junkRisk == risk)
            ofRisk.append(item);
    const QSet<QString> visible = pathsLetThrough(ofRisk);
    replaceSelection([&](UtilityReport &report) {
        for (UtilityItem &item : report.items)
            if (item.junkRisk == risk && visible.contains(item.path))
                item.isSelected = selected;
    });
}

// MARK: Publishing

void UtilitySession::publishReport(const std::optional<UtilityReport> &report)
{
    // Touches the shown report alone; scan relies on this to empty the screen without losing the
    // stored result.
    if (m_report == report)
        return;
    m_report = report;
    Q_EMIT reportChanged();
}

void UtilitySession::publishProgress(const UtilityProgress &progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void UtilitySession::publishAndStore(const UtilityReport &report)
{
    // The key is the selected tool and not report.kind, so a caller must be sure the two agree.
    // During a run select sees to that by refusing, and the stability overview checks the
    // selection itself.
    m_reportsByKind.insert(m_selectedKind, report);
    publishReport(report);
}

void UtilitySession::setBusy(bool busy)
{
    if (m_isBusy == busy)
        return;
    // Changed before the signal, so a listener that asks canClean gets the new answer.
    m_isBusy = busy;
    Q_EMIT isBusyChanged();
}

} // namespace vellomar::utilities
