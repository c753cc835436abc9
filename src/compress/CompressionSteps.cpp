/*
 * Turns one queued photo or video into a smaller file in two steps. encodeCandidate records the
 * original's identity and writes the new file into a folder; proveEncoded takes the resulting
 * EncodedFile, checks the output, weighs its size against the original's and copies the dates.
 * Either step returns its result or a FileFailure. The identity recorded before encoding is
 * carried through both, so whoever disposes of the original can tell which file was encoded.
 */
#include "compress/CompressionSteps.h"

#include "compress/FileNames.h"
#include "compress/OriginalIdentity.h"
#include "compress/OutputCheck.h"
#include "compress/PhotoEncoder.h"
#include "compress/PhotoOutput.h"
#include "compress/VideoExporter.h"
#include "core/MediaKind.h"
#include "core/scan/MotionCompanion.h"
#include "platform/FileOps.h"
#include "platform/OwnFiles.h"

namespace vellomar::compress {

std::variant<EncodedFile, FileFailure> encodeCandidate(const CompressionCandidate &candidate,
                                                       const CompressionSettings &settings, const QString &folder,
                                                       const std::atomic<bool> &cancel,
                                                       const std::function<void(double)> &reportFraction)
{
    if (const platform::Status made = platform::makeDirectories(folder); !made.ok())
        return made.error();
    const QString name = candidate.fileName();
    // Taken before the encoder opens the path, so that a file swapped in during a long encode is
    // not mistaken for the one recorded here.
    const auto seen = captureOriginal(candidate.path);
    if (!seen)
        return CompressionError::unreadable(name);
    EncodedFile encoded;
    encoded.seen = *seen;
    StepResult written;
    if (candidate.kind == core::MediaKind::photo) {
        encoded.newPath = joinPath(folder, photoOutputName(candidate.path, settings.photoFormat));
        written = encodePhoto(candidate.path, encoded.newPath, settings.photoTreatment, settings);
        // encodePhoto takes no progress callback, so a photo goes to 1.0 in one step, whether or
        // not it was written.
        reportFraction(1.0);
    } else if (candidate.kind == core::MediaKind::video) {
        encoded.newPath = joinPath(folder, videoOutputName(candidate.path));
        double seconds = 0;
        written = exportVideo(candidate.path, encoded.newPath, settings.videoPreset, cancel, reportFraction, &seconds);
        encoded.originalVideoSeconds = seconds;
    } else {
        return CompressionError::unsupported(name);
    }
    // A StepResult that holds a value is the failure; an empty one means the step succeeded.
    if (written)
        return *written;
    return encoded;
}

std::variant<ProvenFile, FileFailure> proveEncoded(const CompressionCandidate &candidate,
                                                   const CompressionSettings &settings, const EncodedFile &encoded)
{
    const QString name = candidate.fileName();
    if (StepResult proven = verifyOutput(encoded.newPath, candidate.kind, name, encoded.originalVideoSeconds))
        return *proven;
    // The original as it is now, not as it was when queued: a file that shrank since
    // must not be replaced by a larger "saving".
    const auto originalSize = core::fileByteSize(candidate.path);
    if (!originalSize)
        return CompressionError::unreadable(name);
    const int64_t newSize = core::fileByteSize(encoded.newPath).value_or(0);
    // The comparison is strict: with skipWhenNotSmaller set, a 500-byte result for a 500-byte
    // original is refused and a 499-byte one passes. stillOnly is accepted at any size.
    const bool accepted = settings.photoTreatment == PhotoTreatment::stillOnly || !settings.skipWhenNotSmaller
        || newSize < *originalSize;
    if (!accepted) {
        // Removal is best effort: notSmaller is returned even if the refused file could not be
        // recorded or removed.
        if (const std::optional<platform::OwnFile> output = platform::recordOwnRegularFile(encoded.newPath))
            (void)platform::removeOwnFile(*output);
        return CompressionError::notSmaller(name);
    }
    copyDates(candidate.path, encoded.newPath);
    return ProvenFile{encoded.newPath, *originalSize, newSize, encoded.seen};
}

} // namespace vellomar::compress
