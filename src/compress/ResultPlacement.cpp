#include "compress/ResultPlacement.h"

#include "compress/FileNames.h"
#include "core/quarantine/FolderAccess.h"
#include "core/scan/MotionCompanion.h"
#include "platform/FileOps.h"

#include <QFile>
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

// Hidden, so scans, rules and file managers leave it alone for the moment it exists.
QString stagingName(const FileNameParts &original, const QString &extension)
{
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    return nameWithExtension(QStringLiteral(".%1.compressed-%2").arg(original.base, tag), extension);
}

} // namespace

ResultPlacement::ResultPlacement(QObject *context, platform::Trash trash) : m_context(context), m_trash(std::move(trash))
{
}

QString ResultPlacement::uniqueURL(const QString &folder, const QString &base, const QString &extension)
{
    QString candidate = joinPath(folder, nameWithExtension(base, extension));
    for (int n = 2; platform::entryExists(candidate); ++n)
        candidate = joinPath(folder, nameWithExtension(base + QStringLiteral("-%1").arg(n), extension));
    return candidate;
}

std::variant<QString, platform::Error> ResultPlacement::moveToFreeName(const QString &from, const QString &folder,
                                                                       const QString &base,
                                                                       const QString &extension) const
{
    // The free name is looked up, then taken without replacing: when another file claimed it
    // in between, the next free name is tried.
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const QString destination = uniqueURL(folder, base, extension);
        const platform::Status moved = platform::moveFile(from, destination);
        if (moved.ok())
            return destination;
        if (moved.error().code != EEXIST)
            return moved.error();
    }
    return platform::Error::fromErrno(EEXIST, QStringLiteral("Could not find a free name for “%1”").arg(base));
}

void ResultPlacement::remember(const QString &path)
{
    if (const auto identity = platform::fileIdentity(path))
        m_written.insert(platform::standardizedPath(path), *identity);
}

bool ResultPlacement::wroteThisRun(const QString &path) const
{
    const auto written = m_written.constFind(platform::standardizedPath(path));
    const auto now = platform::fileIdentity(path);
    return written != m_written.cend() && now && now->isSameFile(*written);
}

void ResultPlacement::place(const QString &newFile, const CompressionCandidate &candidate,
                            const CompressionSettings &settings, Done done)
{
    if (settings.originalPolicy == CompressionOriginalPolicy::keep)
        placeBeside(newFile, candidate, settings, done);
    else
        replaceOriginal(newFile, candidate, settings, done);
}

void ResultPlacement::placeBeside(const QString &newFile, const CompressionCandidate &candidate,
                                  const CompressionSettings &settings, const Done &done)
{
    const FileNameParts original = splitFileName(candidate.path);
    const QString suffix = settings.photoTreatment == PhotoTreatment::stillOnly ? QStringLiteral("-still")
                                                                                 : QStringLiteral("-compressed");
    auto moved = moveToFreeName(newFile, original.folder, original.base + suffix, splitFileName(newFile).extension);
    if (const auto *error = std::get_if<platform::Error>(&moved)) {
        done(moveFailure(*error, original.name));
        return;
    }
    const QString placed = std::get<QString>(moved);
    remember(placed);
    done(Placed{placed, false});
}

void ResultPlacement::replaceOriginal(const QString &newFile, const CompressionCandidate &candidate,
                                      const CompressionSettings &settings, const Done &done)
{
    const FileNameParts original = splitFileName(candidate.path);
    const QString extension = splitFileName(newFile).extension;

    // The clip is looked up while the still is in place: finding it by content identifier
    // reads the still.
    std::optional<core::MotionCompanion> clip;
    if (candidate.kind == core::MediaKind::photo
        && (settings.photoTreatment == PhotoTreatment::stillOnly || settings.includeLivePhotoVideo))
        clip = core::MotionCompanion::find(candidate.path);

    // 1. Stage the copy beside the original. A failure here has touched nothing of the user's.
    const QString staged = joinPath(original.folder, stagingName(original, extension));
    if (const platform::Status moved = platform::moveFile(newFile, staged); !moved.ok()) {
        done(moveFailure(moved.error(), original.name));
        return;
    }

    // 2. Dispose of the original. A failure removes the staged copy; the original stays.
    const CompressionOriginalPolicy policy = settings.originalPolicy;
    const QString originalPath = candidate.path;
    dispose(policy, originalPath, candidate.kind, candidate.byteSize,
            [this, staged, original, originalPath, extension, clip, policy, done](const StepResult &disposed) {
                if (disposed) {
                    // Only a copy whose original is still there may go.
                    if (platform::entryExists(originalPath))
                        (void)platform::removeRegularFile(staged);
                    done(*disposed);
                    return;
                }
                // 3. The clip follows its still; a clip that stays is no failure of the row.
                const auto finish = [this, staged, original, extension, done](bool removedClip) {
                    // 4. Take the original's name (or the next free one) without replacing.
                    auto moved = moveToFreeName(staged, original.folder, original.base, extension);
                    if (const auto *error = std::get_if<platform::Error>(&moved)) {
                        // The original is gone: the copy must stay, under its temporary name.
                        platform::Error kept = *error;
                        kept.message += QStringLiteral(" The smaller version is kept as “%1” in the same folder.")
                                            .arg(splitFileName(staged).name);
                        done(moveFailure(kept, original.name));
                        return;
                    }
                    const QString placed = std::get<QString>(moved);
                    remember(placed);
                    done(Placed{placed, removedClip});
                };
                if (!clip) {
                    finish(false);
                    return;
                }
                const int64_t clipSize = core::fileByteSize(clip->path).value_or(0);
                dispose(policy, clip->path, core::MediaKind::video, clipSize,
                        [finish](const StepResult &clipDisposed) { finish(!clipDisposed.has_value()); });
            });
}

void ResultPlacement::dispose(CompressionOriginalPolicy policy, const QString &path, core::MediaKind kind,
                              int64_t byteSize, const Disposed &done)
{
    if (wroteThisRun(path)) {
        done(platform::Error{EPERM, QStringLiteral("“%1” was written by this run, so it was not removed.")
                                        .arg(splitFileName(path).name)});
        return;
    }
    switch (policy) {
    case CompressionOriginalPolicy::keep:
        done(std::nullopt);
        return;
    case CompressionOriginalPolicy::quarantine:
        if (!m_quarantineOriginal) {
            done(CompressionError::writeFailed(splitFileName(path).name));
            return;
        }
        m_quarantineOriginal(path, kind, byteSize, kQuarantineReason)
            .then(m_context,
                  [done](platform::Status status) {
                      done(status.ok() ? StepResult() : StepResult(status.error()));
                  })
            .onCanceled(m_context, [done, path] {
                done(platform::Error{ECANCELED, QStringLiteral("The Quarantine did not take “%1”.")
                                                    .arg(splitFileName(path).name)});
            });
        return;
    case CompressionOriginalPolicy::trash: {
        const auto trashed = m_trash.moveToTrash(path);
        done(trashed.ok() ? StepResult() : StepResult(trashed.error()));
        return;
    }
    case CompressionOriginalPolicy::deletePermanently: {
        const platform::Status removed = platform::removeRegularFile(path);
        done(removed.ok() ? StepResult() : StepResult(removed.error()));
        return;
    }
    }
}

} // namespace vellomar::compress
