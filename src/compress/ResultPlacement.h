#pragma once

#include "compress/CompressionError.h"
#include "compress/CompressionModel.h"
#include "core/scan/FileWalker.h"
#include "platform/FileIdentity.h"
#include "platform/Trash.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <variant>

namespace vellomar::compress {

// Puts a proven new file where its original was and applies the originals policy.
//
// Under `keep` the new file goes beside the original as "<base>-compressed" ("-still" under
// stillOnly). Under the other policies the original (and, for a photo, its Live Photo motion
// clip) leaves and the new file takes the original's base name with its own extension.
//
// Neither file is ever lost. The new file is first staged in the original's folder under a
// hidden temporary name; when that fails, the original has not been touched. Only then is the
// original disposed of; when that fails, the staged copy is removed and the original stays.
// The last step renames the staged copy without replacing anything (a taken name moves on
// to the next free one); when it fails, the copy stays under its temporary name and the
// failure says so: a copy whose original is gone is never deleted.
//
// A file this run wrote is never disposed of (a clip queued beside its still was compressed
// into a file with the still's base name and content identifier).
//
// Threading: main thread only; the quarantine closure's future continues on `context`.
class ResultPlacement final {
public:
    // Moves an original into the Quarantine; the future finishes with the store's outcome.
    using QuarantineOriginal = std::function<QFuture<platform::Status>(
        const QString &path, core::MediaKind kind, int64_t byteSize, const QString &reason)>;

    struct Placed {
        QString path;
        bool removedMotionClip = false;
    };
    using Outcome = std::variant<Placed, FileFailure>;
    using Done = std::function<void(const Outcome &)>;

    static inline const QString kQuarantineReason = QStringLiteral("Original of a file you compressed");

    ResultPlacement(QObject *context, platform::Trash trash);
    Q_DISABLE_COPY_MOVE(ResultPlacement)

    void setQuarantineOriginal(QuarantineOriginal closure) { m_quarantineOriginal = std::move(closure); }
    [[nodiscard]] bool hasQuarantineOriginal() const { return static_cast<bool>(m_quarantineOriginal); }
    void setTrash(platform::Trash trash) { m_trash = std::move(trash); }

    // Forgets the files written so far: a new run starts.
    void startRun() { m_written.clear(); }

    // Places `newFile` (in the scratch folder) for `candidate` and calls `done` once.
    void place(const QString &newFile, const CompressionCandidate &candidate, const CompressionSettings &settings,
               Done done);

    // A path in `folder` where nothing exists: "<base>.<extension>", else "<base>-2…".
    [[nodiscard]] static QString uniqueURL(const QString &folder, const QString &base, const QString &extension);

private:
    using Disposed = std::function<void(const StepResult &)>;
    void placeBeside(const QString &newFile, const CompressionCandidate &candidate,
                     const CompressionSettings &settings, const Done &done);
    void replaceOriginal(const QString &newFile, const CompressionCandidate &candidate,
                         const CompressionSettings &settings, const Done &done);
    void dispose(CompressionOriginalPolicy policy, const QString &path, core::MediaKind kind, int64_t byteSize,
                 const Disposed &done);
    // Renames `from` to the first free "<base>[-n].<extension>" in `folder`.
    [[nodiscard]] std::variant<QString, platform::Error> moveToFreeName(const QString &from, const QString &folder,
                                                                        const QString &base,
                                                                        const QString &extension) const;
    void remember(const QString &path);
    [[nodiscard]] bool wroteThisRun(const QString &path) const;

    QObject *m_context;
    platform::Trash m_trash;
    QuarantineOriginal m_quarantineOriginal;
    // Identity and path of every file placed in this run: both must match, so a reused inode
    // of an unrelated file is no match.
    QHash<QString, platform::FileIdentity> m_written;
};

} // namespace vellomar::compress
