#pragma once

#include "core/ScanProgress.h"
#include "core/files/FolderAccess.h"
#include "utilities/DiskAnalysisSnapshot.h"
#include "utilities/MemoryRelief.h"
#include "utilities/UtilityEngine.h"
#include "utilities/UtilityEngineSettings.h"
#include "utilities/UtilityListQuery.h"
#include "utilities/UtilityModels.h"
#include "utilities/UtilitySessionTexts.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vellomar::stability {
class StabilityMonitorController;
}

namespace vellomar::utilities {

// The controller of the Utilities section: which tool is shown, the last report, progress and
// list query of every tool, the Downloads age, and the runs (scan, clean, access requests) of
// the one engine it owns. One per Utilities screen; nothing of it is stored but what the
// engine writes.
//
// Main thread only. At most one run at a time: while `isBusy()` is true, select, scan, clean
// and both access requests do nothing. A run starts from a queued call on the main thread and
// its results come back there; once the session is destroyed nothing queued or delivered by
// the engine touches it, and destroying it never waits for more than the engine's next
// checkpoint. Each published field has its own change signal, emitted only on a real change.
class UtilitySession final : public QObject {
    Q_OBJECT
public:
    // `monitor` gives the Stability overview its login-item message; none reads as empty.
    // `memory` is what Memory Relief reads (tests pose a desktop). The last Disk Analysis
    // result, when one was saved, is read on the engine's worker, before any run, and restored
    // for that tool once it comes back: until then the tool shows what it shows with nothing
    // saved, and a result of its own made meanwhile is kept.
    explicit UtilitySession(UtilityEngineSettings settings = {},
                            stability::StabilityMonitorController *monitor = nullptr, QObject *parent = nullptr,
                            MemorySources memory = MemorySources::system());
    ~UtilitySession() override;
    Q_DISABLE_COPY_MOVE(UtilitySession)

    [[nodiscard]] UtilityKind selectedKind() const { return m_selectedKind; }
    [[nodiscard]] const UtilityProgress &progress() const { return m_progress; }
    [[nodiscard]] const std::optional<UtilityReport> &report() const { return m_report; }
    [[nodiscard]] bool isBusy() const { return m_isBusy; }
    [[nodiscard]] DownloadsAgeFilter downloadsAge() const { return m_downloadsAge; }
    [[nodiscard]] const UtilityListQuery &listQuery() const { return m_listQuery; }
    [[nodiscard]] const std::optional<QDateTime> &diskAnalysisScannedAt() const { return m_diskAnalysisScannedAt; }

    // Whether "Clean selected"/"Quit selected" has something to act on.
    [[nodiscard]] bool canClean() const;
    // "Scan", "Refresh" or "Re-scan".
    [[nodiscard]] QString scanButtonTitle() const;

    // The screen's bindings; neither starts anything.
    void setDownloadsAge(DownloadsAgeFilter age);
    void setListQuery(const UtilityListQuery &query);

    // Shows `kind`, keeping what the tool shown had and bringing back what `kind` had.
    void select(UtilityKind kind);
    void scan(bool afterAccessGrant = false);
    // Asks the running scan or clean to stop at its next checkpoint.
    void cancel();
    void requestFolderAccess();
    void requestLibraryAccess();
    // Cleans what is selected in the report shown (the click is the user's confirmation).
    void clean();

    void toggleItem(const QString &path);
    void toggleMemoryApp(int32_t pid);
    // Selects or deselects every item the list query lets through; "select" on Junk Sweep
    // takes only the safe ones.
    void setAllVisibleSelected(bool selected);
    // The same within one risk section of Junk Sweep.
    void setVisibleSelected(JunkRisk risk, bool selected);

Q_SIGNALS:
    void selectedKindChanged();
    void progressChanged();
    void reportChanged();
    void isBusyChanged();
    void downloadsAgeChanged();
    void listQueryChanged();
    void diskAnalysisScannedAtChanged();
    // A write of the user's data failed (the Disk Analysis result, the exported crash
    // reports); the message says what and why. Its owner shows it.
    void saveFailed(const QString &message);

private:
    void restoreDiskAnalysis(const std::optional<DiskAnalysisSnapshot> &snapshot);
    void runScan(UtilityKind kind, bool afterAccessGrant, DownloadsAgeFilter age);
    void runStoragePulse();
    void finishScan(UtilityKind kind, const UtilityReport &report);
    void failScan(const QString &errorDescription);
    void cancelScan();
    [[nodiscard]] bool ensureLibraryAccess(bool mayPrompt, bool keepSession);
    void publishLibraryAccessNeeded(LibraryAccessIssue issue);
    void publishFolderAccessNeeded(UtilityKind kind);
    void publishAccessNeeded(UtilityKind kind, const QString &note, const QString &message);
    void completeLibraryAccessRequest();
    void completeFolderAccessRequest(UtilityKind kind);
    void runClean(UtilityKind kind, const UtilityReport &report);
    void finishClean(UtilityKind kind, const UtilityReport &report);
    void endClean(UtilityPhase phase, const QString &message, UtilityKind kind);
    void restoreState(UtilityKind kind);
    void showStabilityOverview();

    void publishReport(const std::optional<UtilityReport> &report);
    void publishProgress(const UtilityProgress &progress);
    void publishAndStore(const UtilityReport &report);
    void setBusy(bool busy);
    void replaceSelection(const std::function<void(UtilityReport &)> &change);
    [[nodiscard]] QSet<QString> pathsLetThrough(const QList<UtilityItem> &items) const;
    [[nodiscard]] UtilityEngine::Caller caller(bool cancellable);
    static void stopAccess(core::FolderAccess::Session &session);
    // What `show` answers, or granted without a panel in an automated run.
    [[nodiscard]] core::FolderAccess::PanelResult
    accessPanel(const std::function<core::FolderAccess::PanelResult()> &show) const;

    std::unique_ptr<UtilityEngine> m_engine;
    QPointer<stability::StabilityMonitorController> m_monitor;
    std::shared_ptr<core::CancelFlag> m_cancelFlag;

    UtilityKind m_selectedKind = UtilityKind::junkSweep;
    UtilityProgress m_progress;
    std::optional<UtilityReport> m_report;
    bool m_isBusy = false;
    DownloadsAgeFilter m_downloadsAge = DownloadsAgeFilter::days30;
    UtilityListQuery m_listQuery;
    std::optional<QDateTime> m_diskAnalysisScannedAt;

    QMap<UtilityKind, UtilityReport> m_reportsByKind;
    QMap<UtilityKind, UtilityProgress> m_progressByKind;
    QMap<UtilityKind, UtilityListQuery> m_listQueryByKind;
    core::FolderAccess::Session m_junkLibraryAccess;
    core::FolderAccess::Session m_utilityAccess;
};

} // namespace vellomar::utilities
