#include "compress/ResultPlacement.h"

#include "compress/FileNames.h"
#include "compress/OriginalIdentity.h"
#include "compress/StagedResultJournal.h"
#include "compress/StagingName.h"
#include "core/files/FolderAccess.h"
#include "core/scan/MotionCompanion.h"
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

// A file this placement made (an output from the scratch folder, or its staged copy) as it is
// about to be moved: every later step acts on it only while its path still holds it.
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
    // The free name is looked up, then taken without replacing: when another file claimed it
    // in between, the next free name is tried.
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const QString destination = uniqueURL(folder, base, extension);
        const auto moved = platform::moveOwnFile(*own, destination);
        if (moved.ok())
            return destination;
        if (moved.error().code != EEXIST)
            return moved.error();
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

void ResultPlacement::keepBesideChanged(const QString &staged, const CompressionCandidate &candidate,
                                        const CompressionSettings &settings, const Done &done)
{
    const FileNameParts original = splitFileName(candidate.path);
    auto moved = moveToFreeName(staged, original.folder, original.base + besideSuffix(settings),
                                splitFileName(staged).extension);
    QString kept = splitFileName(staged).name;
    if (const auto *placed = std::get_if<QString>(&moved)) {
        remember(*placed);
        kept = splitFileName(*placed).name;
    }
    done(platform::Error{EBUSY, QStringLiteral("%1 changed while compressing, so it was left as it is. The smaller "
                                               "version of the earlier file is kept as “%2”.")
                                    .arg(original.name, kept)});
}

void ResultPlacement::replaceOriginal(const QString &newFile, const CompressionCandidate &candidate,
                                      const CompressionSettings &settings, const platform::FileIdentity &seen,
                                      const Done &done)
{
    const FileNameParts original = splitFileName(candidate.path);
    const QString extension = splitFileName(newFile).extension;

    // The clip is looked up while the still is in place: finding it by content identifier
    // reads the still.
    std::optional<core::MotionCompanion> clip;
    std::optional<platform::FileIdentity> clipSeen;
    if (candidate.kind == core::MediaKind::photo
        && (settings.photoTreatment == PhotoTreatment::stillOnly || settings.includeLivePhotoVideo)) {
        clip = core::MotionCompanion::find(candidate.path);
        if (clip)
            clipSeen = captureOriginal(clip->path);
    }

    // 1. Stage the copy beside the original. A failure here has touched nothing of the user's.
    const QString staged = joinPath(original.folder, stagingName(original.base, newStagingTag(), extension));
    const auto output = ownOutput(newFile);
    const auto staging = output ? platform::moveOwnFile(*output, staged) : output;
    if (!staging.ok()) {
        done(moveFailure(staging.error(), original.name));
        return;
    }
    const platform::OwnFile stagedFile = staging.value();
    // 2. Write the staged name down with the staged file's identity as it is now (after the
    //    rename, which moves its change time), so a process that dies after the disposal
    //    leaves something the next start can finish, and that start can tell this file from
    //    any other.
    const QString journal = m_journalPath;
    const auto stagedIdentity = platform::regularFileIdentity(staged);
    const StagedResult entry{staged, candidate.path, seen, stagedIdentity};
    const platform::Status noted = stagedIdentity
        ? StagedResultJournal::add(journal, entry)
        : platform::Status(platform::Error{EIO, QStringLiteral("“%1” could not be read back.").arg(splitFileName(staged).name)});
    if (!noted.ok()) {
        (void)platform::removeOwnFile(stagedFile);
        done(noted.error());
        return;
    }
    const auto forget = [journal, staged] {
        if (const platform::Status forgotten = StagedResultJournal::remove(journal, staged); !forgotten.ok())
            qWarning() << "Compress: could not update the record of staged files:" << forgotten.error().message;
    };

    // 3. Dispose of the original, unless it changed since the encoder read it. A failure
    //    removes the staged copy; the original stays.
    const CompressionOriginalPolicy policy = settings.originalPolicy;
    const QString originalPath = candidate.path;
    dispose(policy, originalPath, candidate.kind, candidate.byteSize, seen,
            [this, staged, stagedFile, original, originalPath, extension, clip, clipSeen, policy, candidate, settings,
             seen, forget, done](Disposal disposal, const StepResult &failure) {
                // Also when the Quarantine refused it for the same reason at its own last look.
                const bool changed = disposal == Disposal::changed
                    || (disposal == Disposal::failed && platform::entryExists(originalPath)
                        && !originalStillAsSeen(originalPath, seen));
                if (changed) {
                    forget();
                    keepBesideChanged(staged, candidate, settings, done);
                    return;
                }
                if (disposal == Disposal::failed) {
                    // Only a copy whose original is still there may go.
                    if (platform::entryExists(originalPath)) {
                        (void)platform::removeOwnFile(stagedFile);
                        forget();
                    }
                    done(failure.value_or(FileFailure(CompressionError::writeFailed(original.name))));
                    return;
                }
                // 4. The clip follows its still; a clip that stays is no failure of the row.
                const auto finish = [this, staged, original, extension, forget, done](bool removedClip) {
                    // 5. Take the original's name (or the next free one) without replacing.
                    auto moved = moveToFreeName(staged, original.folder, original.base, extension);
                    if (const auto *error = std::get_if<platform::Error>(&moved)) {
                        // The original is gone: the copy must stay, under its temporary name,
                        // and stays written down for the next start to name it.
                        platform::Error kept = *error;
                        kept.message += QStringLiteral(" The smaller version is kept as “%1” in the same folder.")
                                            .arg(splitFileName(staged).name);
                        done(moveFailure(kept, original.name));
                        return;
                    }
                    forget();
                    const QString placed = std::get<QString>(moved);
                    remember(placed);
                    done(Placed{placed, removedClip});
                };
                if (!clip || !clipSeen) {
                    finish(false);
                    return;
                }
                dispose(policy, clip->path, core::MediaKind::video, clipSeen->byteSize, *clipSeen,
                        [finish](Disposal clipDisposal, const StepResult &) {
                            finish(clipDisposal == Disposal::disposed);
                        });
            });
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
