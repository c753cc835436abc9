#pragma once

#include "utilities/AwaitedHandoff.h"
#include "utilities/DiskAnalysisSnapshot.h"
#include "utilities/MemoryRelief.h"
#include "utilities/UtilityEngineSettings.h"
#include "utilities/UtilityOperation.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vellomar::utilities {

// The worker behind the Maintain tools. It owns one thread and runs the operations queued to
// it one after another there, so two operations never overlap; the caller (one UtilitySession)
// starts a new one only when the last has finished.
//
// The engine is made, used and destroyed on one thread (the main thread), where its receivers
// live. Every operation takes a Caller: the object that receives progress and the outcome, a progress function and, where the operation can be cancelled, a cancellation test.
// Progress values are handed to the receiver's thread and awaited: the worker goes on only once
// the value was published there, or once the receiver is gone. The outcome arrives on the
// receiver's thread by a queued call, and is dropped when the receiver is gone. The receiver's
// thread never waits for the worker.
//
// Destroying the engine stops it: the current operation ends as cancelled at its next
// checkpoint (an entry being sized or a file being copied is finished first), queued
// operations never start and an outcome not yet handed over is dropped. The destructor never
// waits for that checkpoint: the engine's thread and walks live on in a core of their own and
// are released when the operation has ended (or, at the latest, when the application's
// QCoreApplication is destroyed, which joins what is left).
class UtilityEngine final {
public:
    struct Caller {
        QPointer<QObject> receiver;
        std::function<void(const UtilityProgress &)> progress;
        // Read on the worker thread; must be thread-safe (a CancelFlag read under its lock).
        std::function<bool()> isCancelled = [] { return false; };
    };
    using ReportHandler = std::function<void(const Cancellable<UtilityReport> &)>;

    // `memory` is what Memory Relief reads; the real desktop unless a test poses one.
    explicit UtilityEngine(UtilityEngineSettings settings = {}, MemorySources memory = MemorySources::system());
    ~UtilityEngine();
    Q_DISABLE_COPY_MOVE(UtilityEngine)

    [[nodiscard]] const UtilityEngineSettings &settings() const;

    void scanJunk(Caller caller, ReportHandler finished);
    void scanDownloads(DownloadsAgeFilter filter, Caller caller, ReportHandler finished);
    // Never cancelled by the caller (only by the engine's destruction).
    void scanStability(Caller caller, ReportHandler finished);
    // Moves the selected items of `report` to the Trash; the result carries `kind`.
    void moveToTrash(UtilityReport report, UtilityKind kind, Caller caller, ReportHandler finished);
    // Memory Relief's list of running applications with their memory and the thermal state.
    // Not cancellable: the caller's cancellation test is not consulted.
    void scanMemory(Caller caller, ReportHandler finished);
    // Asks the selected applications of a Memory Relief report to quit, never forcing them,
    // waits up to 2.5 s for them to go, and delivers the report with the fresh list and the
    // bytes freed by those that closed. The last progress value (phase finished) carries the
    // short summary ("Quit 1 of 2 — 1 still open"). Not cancellable by the caller.
    void quitApps(UtilityReport report, Caller caller, ReportHandler finished);
    // Disk Analysis: the largest places under the home folders, as at most 50 rows, with the
    // walk on the engine's walk pool and progress every 80 ms. Delivers the report, the access
    // report (needsFolderAccess, "Home folder access needed"), or std::nullopt when cancelled
    // (within one poll). The report is saved (DiskAnalysisSnapshot) on the worker; a failed
    // save is in its `saveFailure`.
    void analyzeDisk(Caller caller, ReportHandler finished);
    // Storage Pulse's figures, read on the worker.
    void readStorage(QPointer<QObject> receiver, std::function<void(const StorageSnapshot &)> finished);
    // The last saved Disk Analysis result, read on the worker; none when nothing valid is saved.
    void readDiskAnalysis(QPointer<QObject> receiver,
                          std::function<void(const std::optional<DiskAnalysisSnapshot> &)> finished);

private:
    // Runs `operation` on the worker with the caller's progress awaited and the stop folded
    // into its cancellation test, then delivers its outcome to the receiver.
    template <typename Result>
    void run(Caller caller, std::function<Result(const ProgressSink &, const CancelTest &)> operation,
             std::function<void(const Result &)> finished);

    // Everything the worker's operations use, shared with them so it outlives the engine
    // until the running operation has noticed the stop.
    struct Core;
    std::shared_ptr<Core> m_core;
};

} // namespace vellomar::utilities
