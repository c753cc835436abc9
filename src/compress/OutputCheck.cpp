#include "compress/OutputCheck.h"

#include "compress/JpegSoundness.h"
#include "compress/VideoProof.h"
#include "media/HeifFile.h"
#include "media/ImageDecoder.h"
#include "platform/FileContents.h"
#include "platform/FileOps.h"
#include "platform/OwnFiles.h"

namespace vellomar::compress {
namespace {

// The whole picture must decode: a scaled-down decode of a JPEG cut short still "succeeds"
// with the missing part in grey.
bool photoIsWhole(const QString &path)
{
    const auto bytes = platform::readFileBytes(path);
    if (!bytes.ok() || !bytes.value() || bytes.value()->isEmpty())
        return false;
    if (looksLikeJpeg(*bytes.value()))
        return jpegDecodesWhole(*bytes.value());
    if (media::looksLikeHeif(path))
        return !media::decodeHeif(path).isNull();
    return !media::decodeImage(path).isNull();
}

} // namespace

StepResult verifyOutput(const QString &newPath, core::MediaKind kind, const QString &originalName,
                        std::optional<double> expectedVideoSeconds)
{
    const auto size = platform::readFileFacts(newPath).byteSize;
    const bool hasBytes = platform::fileExists(newPath) && size && *size > 0;
    const bool whole = hasBytes
        && (kind == core::MediaKind::video ? videoPlaysToItsEnd(newPath, expectedVideoSeconds) : photoIsWhole(newPath));
    if (!whole) {
        // The output the encoder has just written, and only while the path still holds it.
        if (const std::optional<platform::OwnFile> output = platform::recordOwnRegularFile(newPath))
            (void)platform::removeOwnFile(*output);
        return CompressionError::writeFailed(originalName);
    }
    return std::nullopt;
}

void copyDates(const QString &originalPath, const QString &newPath)
{
    if (const auto modified = platform::readFileFacts(originalPath).modifiedAt)
        (void)platform::setModificationTime(newPath, *modified);
}

} // namespace vellomar::compress
