#include "compress/ResultPlacement.h"

#include "compress/FileNames.h"
#include "compress/OriginalIdentity.h"
#include "compress/StagedResultJournal.h"
#include "compress/StagingName.h"
#include "core/files/FolderAccess.h"
#include "core/scan/MotionCompanion.h"
#include "platform/ExchangeFiles.h"
#include "platform/FileOps.h"
#include "platform/OwnFiles.h"

#include <QDebug>
#include <QFile>
#include <QMetaObject>
#include <QUuid>

#include <cerrno>
#include <optional>

namespace vellomar::compress {
namespace {

constexpr int kMaxNameAttempts = 10000;

// A move into the user's folder that the system refused asks the user to add that folder.
FileFailure moveFailure(const platform::Error &error, const QString &originalName)
{
    if (core::FolderAccess::isPermissionError(error))
        return CompressionError::folderAccess(originalName);
    return error;
}

// The suffix of a new file that sits beside its original.
QString besideSuffix(const CompressionSettings &settings)
{
    return settings.photoTreatment == PhotoTreatment::stillOnly ? QStringLiteral("-still")
                                                                 : QStringLiteral("-compressed");
}

// An output in the scratch folder as it is about to be moved: only a file inside Vellomar's
// own folders is taken by path. From then on the placement carries the record it moved, and
// every later step acts on the file only while its path still holds it.
platform::Result<platform::OwnFile> ownOutput(const QString &path)
{
    if (std::optional<platform::OwnFile> own = platform::recordOwnFile(path))
        return *own;
    return platform::Error::fromErrno(ENOENT, QStringLiteral("Could not move “%1”").arg(splitFileName(path).name));
}

} // namespace

ResultPlacement::ResultPlacement(QObject *context, platform::Trash trash)
    : m_context(context), m_trash(std::move(trash)), m_journalPath(StagedResultJournal::defaultPath()),
      m_gate(std::make_shared<core::RemovalGate>()), m_runId(QUuid::createUuid())
{
    m_worker.setMaxThreadCount(1);
}

void ResultPlacement::onWorker(std::function<void()> work)
{
    m_worker.start(std::move(work));
}

void ResultPlacement::setRemovalGate(std::shared_ptr<core::RemovalGate> gate)
{
    if (!gate)
        return;
    m_gate->releaseOutputs(m_runId);
    m_gate = std::move(gate);
    m_gate->protectOutputs(m_runId, m_written.keys());
}

void ResultPlacement::startRun(platform::StopTest quit)
{
    endRun();
    m_runId = QUuid::createUuid();
    m_quit = std::move(quit);
}

void ResultPlacement::endRun()
{
    m_gate->releaseOutputs(m_runId);
    m_written.clear();
}

QString ResultPlacement::uniqueURL(const QString &folder, const QString &base, const QString &extension)
{
    QString candidate = joinPath(folder, nameWithExtension(base, extension));
    for (int n = 2; platform::entryExists(candidate); ++n)
        candidate = joinPath(folder, nameWithExtension(base + QStringLiteral("-%1").arg(n), extension));
    return candidate;
}

std::variant<QString, platform::Error> ResultPlacement::moveToFreeName(const QString &from, const QString &folder,
                                                                       const QString &base, const QString &extension)
{
    const auto own = ownOutput(from);
    if (!own)
        return own.error();
    const auto moved = moveToFreeName(*own, folder, base, extension);
    if (!moved)
        return moved.error();
    return moved->path();
}

platform::Result<platform::OwnFile> ResultPlacement::moveToFreeName(const platform::OwnFile &from, const QString &folder,
                                                                    const QString &base, const QString &extension)
{
    // The free name is looked up, then taken without replacing: when another file claimed it
    // in between, the next free name is tried.
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const QString destination = uniqueURL(folder, base, extension);
        auto moved = platform::moveOwnFile(from, destination);
        if (moved.ok() || moved.error().code != EEXIST)
            return moved;
    }
    return platform::Error::fromErrno(EEXIST, QStringLiteral("Could not find a free name for “%1”").arg(base));
}

void ResultPlacement::remember(const QString &path)
{
    if (const auto identity = platform::fileIdentity(path)) {
        m_written.insert(platform::standardizedPath(path), *identity);
        m_gate->protectOutputs(m_runId, {path});
    }
}

bool ResultPlacement::wroteThisRun(const QString &path) const
{
    const auto written = m_written.constFind(platform::standardizedPath(path));
    if (written == m_written.cend())
        return false;
    const auto now = platform::fileIdentity(path);
    return now && now->isSameFile(*written);
}

void ResultPlacement::place(const QString &newFile, const CompressionCandidate &candidate,
                            const CompressionSettings &settings, const platform::FileIdentity &seen, Done done)
{
    // The outcome crosses back as a queued call. The context outlives this placement, whose
    // worker it waits for; a call still queued when the context goes is dropped with it.
    Done onMain = [context = m_context, done = std::move(done)](const Outcome &outcome) {
        QMetaObject::invokeMethod(context, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
    };
    onWorker([this, newFile, candidate, settings, seen, onMain] {
        if (settings.originalPolicy == CompressionOriginalPolicy::keep)
            placeBeside(newFile, candidate, settings, onMain);
        else
            replaceOriginal(newFile, candidate, settings, seen, onMain);
    });
}

void ResultPlacement::placeBeside(const QString &newFile, const CompressionCandidate &candidate,
                                  const CompressionSettings &settings, const Done &done)
{
    const FileNameParts original = splitFileName(candidate.path);
    auto moved = moveToFreeName(newFile, original.folder, original.base + besideSuffix(settings),
                                splitFileName(newFile).extension);
    if (const auto *error = std::get_if<platform::Error>(&moved)) {
        done(moveFailure(*error, original.name));
        return;
    }
    const QString placed = std::get<QString>(moved);
    remember(placed);
    done(Placed{placed, false});
}

void ResultPlacement::keepBesideChanged(const platform::OwnFile &staged, const CompressionCandidate &candidate,
                                        const CompressionSettings &settings, const Done &done)
{
    const FileNameParts original = splitFileName(candidate.path);
    const QString besideBase = original.base + besideSuffix(settings);
    QString kept = splitFileName(staged.path()).name;
    if (kept.startsWith(besideBase)) {
        // Already visible beside the original under its "-compressed" name.
        remember(staged.path());
    } else {
        const auto moved = moveToFreeName(staged, original.folder, besideBase, splitFileName(staged.path()).extension);
        if (moved) {
            remember(moved->path());
            kept = splitFileName(moved->path()).name;
        }
    }
    done(platform::Error{EBUSY, QStringLiteral("%1 changed while compressing, so it was left as it is. The smaller "
                                               "version of the earlier file is kept as “%2”.")
                                    .arg(original.name, kept)});
}

// What one placement of a replacing policy carries from step to step.
struct ResultPlacement::Placing {
    CompressionCandidate candidate;
    CompressionSettings settings;
    platform::FileIdentity seen;
    FileNameParts original;
    QString extension;
    std::optional<core::MotionCompanion> clip;
    std::optional<platform::FileIdentity> clipSeen;
    QString journal;
    Done done;
    // The new file waits under its "-compressed" name beside the original, and takes the
    // original's name once the original is gone.
    bool besideUntilGone = false;

    // Where the new file ends: the original's base name with its own extension.
    [[nodiscard]] QString finalPath() const { return joinPath(original.folder, nameWithExtension(original.base, extension)); }
    void forget(const QString &staged) const
    {
        if (const platform::Status forgotten = StagedResultJournal::remove(journal, staged); !forgotten.ok())
            qWarning() << "Compress: could not update the record of staged files:" << forgotten.error().message;
    }
};

void ResultPlacement::replaceOriginal(const QString &newFile, const CompressionCandidate &candidate,
                                      const CompressionSettings &settings, const platform::FileIdentity &seen,
                                      const Done &done)
{
    auto placing = std::make_shared<Placing>();
    placing->candidate = candidate;
    placing->settings = settings;
    placing->seen = seen;
    placing->original = splitFileName(candidate.path);
    placing->extension = splitFileName(newFile).extension;
    placing->journal = m_journalPath;
    placing->done = done;
    const FileNameParts &original = placing->original;

    // The clip is looked up while the still is in place: finding it by content identifier
    // reads the still.
    if (candidate.kind == core::MediaKind::photo
        && (settings.photoTreatment == PhotoTreatment::stillOnly || settings.includeLivePhotoVideo)) {
        placing->clip = core::MotionCompanion::find(candidate.path);
        if (placing->clip)
            placing->clipSeen = captureOriginal(placing->clip->path);
    }

    // Whatever moment the process dies at, a whole photo stays under a visible name in the
    // original's folder. A new file that takes the original's very name while the original is
    // deleted changes places with it in one step (an exchange) and the original is deleted
    // from the hidden name; otherwise the new file is put under a visible name beside the
    // original before the original leaves from its own name (so the Trash and the Quarantine
    // record where it came from), and takes its final name afterwards.
    const bool exchange = settings.originalPolicy == CompressionOriginalPolicy::deletePermanently
        && placing->finalPath() == candidate.path;

    // 1. Stage the new file. A failure here has touched nothing of the user's. From here on
    //    the new file is the one this placement moved out of the scratch folder, wherever it
    //    lies: a path in the user's folder never becomes Vellomar's by itself.
    const auto output = ownOutput(newFile);
    if (!output) {
        done(moveFailure(output.error(), original.name));
        return;
    }
    const platform::Result<platform::OwnFile> moved = [&]() -> platform::Result<platform::OwnFile> {
        if (exchange)
            return platform::moveOwnFile(
                *output, joinPath(original.folder, stagingName(original.base, newStagingTag(), placing->extension)));
        placing->besideUntilGone = placing->finalPath() == candidate.path;
        const QString besideBase = placing->besideUntilGone ? original.base + besideSuffix(settings) : original.base;
        return moveToFreeName(*output, original.folder, besideBase, placing->extension);
    }();
    if (!moved) {
        done(moveFailure(moved.error(), original.name));
        return;
    }
    const platform::OwnFile &staged = moved.value();
    if (!exchange)
        remember(staged.path());
    // 2. Write the staged name down with the staged file's identity as it is now (after the
    //    rename, which moves its change time), so a process that dies later leaves something
    //    the next start can finish, and that start can tell this file from any other.
    auto stagedIdentity = platform::regularFileIdentity(staged.path());
    if (stagedIdentity && !stagedIdentity->isSameFile(staged.identity()))
        stagedIdentity.reset();
    const platform::Status noted = stagedIdentity
        ? StagedResultJournal::add(m_journalPath,
                                   StagedResult{staged.path(), candidate.path, seen, stagedIdentity, exchange})
        : platform::Status(
              platform::Error{EIO, QStringLiteral("“%1” could not be read back.").arg(splitFileName(staged.path()).name)});
    if (!noted.ok()) {
        (void)platform::removeOwnFile(staged);
        done(noted.error());
        return;
    }
    if (exchange)
        exchangeWithOriginal(placing, staged, *stagedIdentity);
    else
        disposeThenName(placing, staged);
}

void ResultPlacement::exchangeWithOriginal(const std::shared_ptr<Placing> &placing, const platform::OwnFile &stagedFile,
                                           const platform::FileIdentity &stagedIdentity)
{
    const Placing &p = *placing;
    const QString originalPath = p.candidate.path;
    const QString &staged = stagedFile.path();
    // Removed only while the staged name holds the new file (never the original exchanged in).
    const auto dropStaged = [&] {
        (void)platform::removeOwnFile(stagedFile);
        p.forget(staged);
    };
    if (wroteThisRun(originalPath)) {
        dropStaged();
        p.done(platform::Error{EPERM, QStringLiteral("“%1” was written by this run, so it was not removed.")
                                          .arg(p.original.name)});
        return;
    }
    // 3. The new file takes the original's name and the original the hidden one, in one step.
    if (const platform::Status exchanged = platform::exchangeFiles(staged, stagedIdentity, originalPath, p.seen);
        !exchanged.ok()) {
        if (platform::entryExists(originalPath) && !originalStillAsSeen(originalPath, p.seen)) {
            p.forget(staged);
            keepBesideChanged(stagedFile, p.candidate, p.settings, p.done);
            return;
        }
        // The file system cannot exchange (exFAT, some FUSE file systems) or refused it: the
        // new file goes beside the original under a visible name, and takes the original's
        // once the original is gone.
        const auto moved =
            moveToFreeName(stagedFile, p.original.folder, p.original.base + besideSuffix(p.settings), p.extension);
        if (!moved) {
            dropStaged();
            p.done(moveFailure(moved.error(), p.original.name));
            return;
        }
        const platform::OwnFile &beside = moved.value();
        remember(beside.path());
        placing->besideUntilGone = true;
        const platform::Status noted = StagedResultJournal::replace(
            p.journal, staged,
            StagedResult{beside.path(), originalPath, p.seen, platform::regularFileIdentity(beside.path()), false});
        if (!noted.ok())
            qWarning() << "Compress: could not update the record of staged files:" << noted.error().message;
        disposeThenName(placing, beside);
        return;
    }
    // 4. The original is deleted from the hidden name, unless it changed since the encoder read
    //    it (a write into it between the check and the exchange). When it stays, the two
    //    change places again.
    const auto hidden = platform::regularFileIdentity(staged);
    const auto exchangeBack = [&] {
        const auto atOriginal = platform::regularFileIdentity(originalPath);
        const auto atStaged = platform::regularFileIdentity(staged);
        const platform::Status back = atOriginal && atStaged
            ? platform::exchangeFiles(staged, *atStaged, originalPath, *atOriginal)
            : platform::Status(platform::Error::fromErrno(ENOENT, p.original.name));
        if (!back.ok())
            qWarning() << "Compress: could not put" << originalPath << "back; it stays as" << staged
                       << "for the next start:" << back.error().message;
        return back.ok();
    };
    core::RemovalOutcome removed{core::RemovalOutcome::Kind::refusedChanged, {}, 0};
    if (hidden && hidden->isUnchanged(p.seen))
        removed = m_gate->deletePermanently(core::RemovalRequest{staged, *hidden, QStringLiteral("it was compressed")});
    if (removed.kind == core::RemovalOutcome::Kind::refusedChanged) {
        if (!exchangeBack()) {
            p.done(platform::Error{EIO, QStringLiteral("%1 changed while compressing and could not be put back; it is "
                                                       "kept as “%2” in the same folder.")
                                            .arg(p.original.name, splitFileName(staged).name)});
            return;
        }
        p.forget(staged);
        keepBesideChanged(stagedFile, p.candidate, p.settings, p.done);
        return;
    }
    if (!removed.ok()) {
        if (!exchangeBack()) {
            p.done(platform::Error{EIO, QStringLiteral("%1 could not be put back; it is kept as “%2” in the same folder.")
                                            .arg(p.original.name, splitFileName(staged).name)});
            return;
        }
        dropStaged();
        p.done(FileFailure(removed.error.value_or(
            platform::Error{EPERM, QStringLiteral("“%1” was not removed.").arg(p.original.name)})));
        return;
    }
    p.forget(staged);
    remember(originalPath);
    // 5. The clip follows its still; a clip that stays is no failure of the row.
    followWithClip(placing, [placing, originalPath](bool removedClip) { placing->done(Placed{originalPath, removedClip}); });
}

void ResultPlacement::disposeThenName(const std::shared_ptr<Placing> &placing, const platform::OwnFile &staged)
{
    // 3. Dispose of the original from its own name, unless it changed since the encoder read
    //    it. A failure removes the new file; the original stays.
    const Placing &p = *placing;
    const QString originalPath = p.candidate.path;
    dispose(p.settings.originalPolicy, originalPath, p.candidate.kind, p.candidate.byteSize, p.seen,
            [this, placing, staged, originalPath](Disposal disposal, const StepResult &failure) {
                const Placing &p = *placing;
                // Also when the Quarantine refused it for the same reason at its own last look.
                const bool changed = disposal == Disposal::changed
                    || (disposal == Disposal::failed && platform::entryExists(originalPath)
                        && !originalStillAsSeen(originalPath, p.seen));
                if (changed) {
                    p.forget(staged.path());
                    keepBesideChanged(staged, p.candidate, p.settings, p.done);
                    return;
                }
                if (disposal == Disposal::failed) {
                    // Only a copy whose original is still there may go.
                    if (platform::entryExists(originalPath)) {
                        (void)platform::removeOwnFile(staged);
                        p.forget(staged.path());
                    }
                    p.done(failure.value_or(FileFailure(CompressionError::writeFailed(p.original.name))));
                    return;
                }
                // 4. The clip follows its still, then 5. the new file takes the original's name
                //    (or the next free one) without replacing, unless it has it already.
                followWithClip(placing, [this, placing, staged](bool removedClip) {
                    const Placing &p = *placing;
                    if (!p.besideUntilGone) {
                        p.forget(staged.path());
                        remember(staged.path());
                        p.done(Placed{staged.path(), removedClip});
                        return;
                    }
                    const auto moved = moveToFreeName(staged, p.original.folder, p.original.base, p.extension);
                    if (!moved) {
                        // The original is gone: the new file stays under its visible name, and
                        // stays written down for the next start to name it. Only while that name
                        // still holds it does the message say where it is.
                        platform::Error kept = moved.error();
                        if (platform::notedOwnFile(staged.path(), staged.identity()))
                            kept.message += QStringLiteral(" The smaller version is kept as “%1” in the same folder.")
                                                .arg(splitFileName(staged.path()).name);
                        p.done(moveFailure(kept, p.original.name));
                        return;
                    }
                    p.forget(staged.path());
                    const QString placed = moved->path();
                    remember(placed);
                    p.done(Placed{placed, removedClip});
                });
            });
}

void ResultPlacement::followWithClip(const std::shared_ptr<Placing> &placing, std::function<void(bool)> then)
{
    const Placing &p = *placing;
    if (!p.clip || !p.clipSeen) {
        then(false);
        return;
    }
    dispose(p.settings.originalPolicy, p.clip->path, core::MediaKind::video, p.clipSeen->byteSize, *p.clipSeen,
            [then](Disposal clipDisposal, const StepResult &) { then(clipDisposal == Disposal::disposed); });
}

void ResultPlacement::dispose(CompressionOriginalPolicy policy, const QString &path, core::MediaKind kind,
                              int64_t byteSize, const platform::FileIdentity &seen, const Disposed &done)
{
    const auto failed = [&done](const FileFailure &failure) { done(Disposal::failed, failure); };
    if (wroteThisRun(path)) {
        failed(platform::Error{EPERM, QStringLiteral("“%1” was written by this run, so it was not removed.")
                                          .arg(splitFileName(path).name)});
        return;
    }
    // The gate re-reads the identity just before the file is taken: a version saved during
    // the run is never the one that goes.
    const core::RemovalRequest request{path, seen, QStringLiteral("it was compressed")};
    const auto settle = [this, &done, &path](const core::RemovalOutcome &outcome) {
        if (outcome.kind == core::RemovalOutcome::Kind::refusedChanged)
            done(Disposal::changed, std::nullopt);
        else if (outcome.error && outcome.error->code == ECANCELED && m_quit && m_quit())
            done(Disposal::failed, FileFailure(Cancelled{}));
        else if (outcome.ok())
            done(Disposal::disposed, std::nullopt);
        else
            done(Disposal::failed,
                 FileFailure(outcome.error.value_or(platform::Error{
                     EPERM, QStringLiteral("“%1” was not removed.").arg(splitFileName(path).name)})));
    };
    switch (policy) {
    case CompressionOriginalPolicy::keep:
        done(Disposal::disposed, std::nullopt);
        return;
    case CompressionOriginalPolicy::quarantine: {
        if (!m_quarantineOriginal) {
            failed(CompressionError::writeFailed(splitFileName(path).name));
            return;
        }
        // Asked here and again by the store just before the file moves in.
        const core::RemovalOutcome allowed = m_gate->checkBeforeQuarantine(request);
        if (!allowed.ok()) {
            settle(allowed);
            return;
        }
        // The store works on its own worker and its answer arrives on the main thread; the
        // rest of the placement goes back to this worker.
        m_quarantineOriginal(path, kind, byteSize, kQuarantineReason, seen)
            .then(m_context,
                  [this, done](platform::Status status) {
                      onWorker([done, status] {
                          if (status.ok())
                              done(Disposal::disposed, std::nullopt);
                          else
                              done(Disposal::failed, FileFailure(status.error()));
                      });
                  })
            .onCanceled(m_context, [this, done, path] {
                onWorker([done, path] {
                    done(Disposal::failed, FileFailure(platform::Error{
                                               ECANCELED, QStringLiteral("The Quarantine did not take “%1”.")
                                                              .arg(splitFileName(path).name)}));
                });
            });
        return;
    }
    case CompressionOriginalPolicy::trash:
        settle(m_gate->moveToTrash(request, m_trash, m_quit));
        return;
    case CompressionOriginalPolicy::deletePermanently:
        settle(m_gate->deletePermanently(request));
        return;
    }
}

} // namespace vellomar::compress
