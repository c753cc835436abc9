#pragma once

#include "compress/CompressionError.h"
#include "compress/CompressionModel.h"
#include "core/files/RemovalGate.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/OwnFiles.h"
#include "platform/StopTest.h"
#include "platform/Trash.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>

namespace vellomar::compress {

// Puts a proven new file where its original was and applies the originals policy.
//
// Under `keep` the new file goes beside the original as "<base>-compressed" ("-still" under
// stillOnly). Under the other policies the original (and, for a photo, its Live Photo motion
// clip) leaves and the new file takes the original's base name with its own extension.
//
// Every disposal of an original (Trash, deletion, Quarantine) goes through the removal gate
// with the identity the encoder saw, and every file placed in a run is registered there as
// protected until the run ends, so no engine takes it meanwhile.
//
// Neither file is ever lost. The new file is first staged in the original's folder under a
// hidden temporary name; when that fails, the original has not been touched. An original
// that no longer is the file the encoder read (saved over, appended to, replaced) is not
// disposed of: the row fails "changed while compressing" and the new file stays beside it
// under its visible "-compressed" name. Otherwise the staged name is written down
// (StagedResultJournal) and only then is the original disposed of; when that fails, the
// staged copy is removed and the original stays. The last step renames the staged copy
// without replacing anything (a taken name moves on to the next free one); when it fails, or
// the process dies first, the copy stays under its temporary name and the next start gives
// it its name: a copy whose original is gone is never deleted.
//
// The new file is taken by path only in the scratch folder; from there on the placement
// carries the record of the file it moved (platform::OwnFile), so a later step moves or
// removes what stands at the staged name only while it is still that file.
//
// A file this run wrote is never disposed of (a clip queued beside its still was compressed
// into a file with the still's base name and content identifier).
//
// Threading: configured, started and ended on the main thread (`context`'s), while no
// placement is under way. The file work of a placement (staging, the gate's checks and
// disposal, the record of staged names, the final rename) runs on the placement's own serial
// worker, so a Trash move that copies a large original across file systems never holds up the
// window; `done` is called on the main thread. The quarantine closure is called from the
// worker; its future continues on the main thread and the placement goes back to its worker.
class ResultPlacement final {
public:
    // Moves an original into the Quarantine; the future finishes with the store's outcome.
    // `seen` is the original as the encoder read it: the store takes nothing else.
    using QuarantineOriginal = std::function<QFuture<platform::Status>(
        const QString &path, core::MediaKind kind, int64_t byteSize, const QString &reason,
        const platform::FileIdentity &seen)>;

    struct Placed {
        QString path;
        bool removedMotionClip = false;
    };
    using Outcome = std::variant<Placed, FileFailure>;
    using Done = std::function<void(const Outcome &)>;

    static inline const QString kQuarantineReason = QStringLiteral("Original of a file you compressed");

    // `context` lives on the main thread and outlives the placement.
    ResultPlacement(QObject *context, platform::Trash trash);
    Q_DISABLE_COPY_MOVE(ResultPlacement)

    void setQuarantineOriginal(QuarantineOriginal closure) { m_quarantineOriginal = std::move(closure); }
    void setTrash(platform::Trash trash) { m_trash = std::move(trash); }

    // The gate disposals go through; the placement makes its own until one is given.
    void setRemovalGate(std::shared_ptr<core::RemovalGate> gate);
    [[nodiscard]] const std::shared_ptr<core::RemovalGate> &removalGate() const { return m_gate; }

    // Forgets the files written so far: a new run starts. `quit` (the engine is going away)
    // ends a move of an original to the Trash across file systems between chunks: the
    // original stays, the smaller version is dropped and the placement ends as Cancelled. The
    // run's Stop is no reason to break off: the item under way is placed and counted first.
    void startRun(platform::StopTest quit = {});
    // The run ended: its outputs are no longer protected.
    void endRun();

    // Where staged results are written down; StagedResultJournal::defaultPath() unless set.
    void setJournalPath(const QString &path) { m_journalPath = path; }
    [[nodiscard]] const QString &journalPath() const { return m_journalPath; }

    // Places `newFile` (in the scratch folder) for `candidate`, whose original was `seen` as
    // the encoder opened it, and calls `done` once, on the main thread.
    void place(const QString &newFile, const CompressionCandidate &candidate, const CompressionSettings &settings,
               const platform::FileIdentity &seen, Done done);
    // Waits until the placement under way, if any, has finished its file work.
    void waitForDone() { m_worker.waitForDone(); }

    // A path in `folder` where nothing exists: "<base>.<extension>", else "<base>-2…".
    [[nodiscard]] static QString uniqueURL(const QString &folder, const QString &base, const QString &extension);
    // Renames `from` to the first free "<base>[-n].<extension>" in `folder`, never replacing.
    // `from` by path must lie in Vellomar's own folders (an output in the scratch folder).
    [[nodiscard]] static std::variant<QString, platform::Error> moveToFreeName(const QString &from,
                                                                               const QString &folder,
                                                                               const QString &base,
                                                                               const QString &extension);
    // The same for a file Vellomar made, wherever it lies now (a staged result in the
    // original's folder): the file moved, as recorded where it arrived.
    [[nodiscard]] static platform::Result<platform::OwnFile> moveToFreeName(const platform::OwnFile &from,
                                                                            const QString &folder, const QString &base,
                                                                            const QString &extension);

private:
    enum class Disposal { disposed, changed, failed };
    using Disposed = std::function<void(Disposal, const StepResult &)>;
    void placeBeside(const QString &newFile, const CompressionCandidate &candidate,
                     const CompressionSettings &settings, const Done &done);
    void replaceOriginal(const QString &newFile, const CompressionCandidate &candidate,
                         const CompressionSettings &settings, const platform::FileIdentity &seen, const Done &done);
    // The original changed since the encoder read it: the staged copy becomes a visible file
    // beside it and the row fails.
    void keepBesideChanged(const platform::OwnFile &staged, const CompressionCandidate &candidate,
                           const CompressionSettings &settings, const Done &done);
    struct Placing;
    // The new file has the staged (hidden) name: it changes places with the original, which is
    // then deleted; where the exchange cannot be made, disposeThenName goes on.
    void exchangeWithOriginal(const std::shared_ptr<Placing> &placing, const platform::OwnFile &staged,
                              const platform::FileIdentity &stagedIdentity);
    // The new file is visible beside the original (`staged`): the original leaves, then the new
    // file takes its name.
    void disposeThenName(const std::shared_ptr<Placing> &placing, const platform::OwnFile &staged);
    // Disposes of the still's motion clip, if any, then calls `then` with whether it left.
    void followWithClip(const std::shared_ptr<Placing> &placing, std::function<void(bool)> then);
    void dispose(CompressionOriginalPolicy policy, const QString &path, core::MediaKind kind, int64_t byteSize,
                 const platform::FileIdentity &seen, const Disposed &done);
    void remember(const QString &path);
    [[nodiscard]] bool wroteThisRun(const QString &path) const;
    void onWorker(std::function<void()> work);

    QObject *m_context;
    platform::Trash m_trash;
    // Set on the main thread before the run's first placement; read on the worker.
    platform::StopTest m_quit;
    QuarantineOriginal m_quarantineOriginal;
    QString m_journalPath;
    std::shared_ptr<core::RemovalGate> m_gate;
    QUuid m_runId;
    // Identity and path of every file placed in this run: both must match, so a reused inode
    // of an unrelated file is no match.
    QHash<QString, platform::FileIdentity> m_written;
    // Width 1, and last: one placement at a time, and it finishes before the rest goes.
    QThreadPool m_worker;
};

} // namespace vellomar::compress
