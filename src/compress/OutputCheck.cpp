#include "compress/OutputCheck.h"

#include "media/ImageDecoder.h"
#include "media/VideoFrameReader.h"
#include "platform/FileContents.h"
#include "platform/FileOps.h"

namespace vellomar::compress {
namespace {

// Decoding scaled still reads every coded byte of the picture, at a fraction of the cost.
constexpr int kProofPixelSize = 256;

bool decodes(const QString &path, core::MediaKind kind)
{
    if (kind == core::MediaKind::video)
        return !media::readVideoFrame(path, 0, kProofPixelSize).isNull();
    return !media::decodeImage(path, kProofPixelSize).isNull();
}

} // namespace

StepResult verifyOutput(const QString &newPath, core::MediaKind kind, const QString &originalName)
{
    const auto size = platform::readFileFacts(newPath).byteSize;
    const bool hasBytes = platform::fileExists(newPath) && size && *size > 0;
    if (!hasBytes || !decodes(newPath, kind)) {
        (void)platform::removeRegularFile(newPath);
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
