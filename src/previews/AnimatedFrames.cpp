#include "previews/AnimatedFrames.h"

#include "previews/FrameBudget.h"

#include "media/AnimatedPngReader.h"
#include "media/GifFrameDelays.h"
#include "media/ImageDecoder.h"

#include <QImageReader>

#include <cmath>
#include <memory>

namespace vellomar::previews {
namespace {

// A file whose reader never runs dry still ends; no real animation has this many frames.
constexpr int kMaxFrames = 100000;

// Every image of a file Qt reads: the frames of a GIF or WebP animation, the pages of a
// multi-page TIFF, the sizes of an ICO. None when the file holds one image.
std::optional<DecodedFrames> decodeQtImages(const QString &path, qint64 byteBudget)
{
    // Frames are shown as stored, like the animation players of other systems.
    const auto openReader = [&path] {
        auto reader = std::make_unique<QImageReader>(path);
        reader->setAutoTransform(false);
        return reader;
    };
    std::unique_ptr<QImageReader> reader = openReader();
    if (!reader->canRead())
        return std::nullopt;
    const int count = reader->imageCount();
    // An animation may not know its length up front; other files say how many images they hold.
    if (count == 1 || (count < 1 && !reader->supportsAnimation()))
        return std::nullopt;
    // Qt raises short GIF delays to 100 ms; the file's own delays are read separately.
    const QList<double> gifDelays =
        reader->format() == "gif" ? media::gifFrameDelays(path) : QList<double>();
    // A reader that can jump (TIFF, ICO) steps over an image that does not decode; one that
    // reads in sequence only (GIF) cannot get past the damage, and the frames before it play.
    const bool canJump = count > 1 && reader->jumpToImage(0);
    FrameBudget budget(byteBudget);
    for (int index = 0; index < (count > 0 ? count : kMaxFrames); ++index) {
        if (canJump && !reader->jumpToImage(index))
            continue;
        const QImage frame = reader->read();
        if (frame.isNull()) {
            if (!canJump)
                break;
            // A reader that failed once refuses every later read: a fresh one jumps on.
            reader = openReader();
            continue;
        }
        // After a read, the reader reports the delay of the frame it just gave.
        const double delay = index < gifDelays.size() ? gifDelays.at(index) : reader->nextImageDelay() / 1000.0;
        if (!budget.add(frame, delay))
            break;
    }
    if (budget.isEmpty())
        return std::nullopt;
    return budget.take();
}

std::optional<DecodedFrames> decodeAnimatedPng(const QString &path, qint64 byteBudget)
{
    FrameBudget budget(byteBudget);
    media::readAnimatedPngFrames(path, [&budget](const QImage &frame, double delay) { return budget.add(frame, delay); });
    if (budget.isEmpty())
        return std::nullopt;
    return budget.take();
}

std::optional<DecodedFrames> decodeStill(const QString &path)
{
    const QImage image = media::decodeImage(path, kStillMaxPixelSize);
    if (image.isNull())
        return std::nullopt;
    const double delay = QImageReader(path).canRead() ? kDefaultFrameDelay : kFallbackStillDelay;
    return DecodedFrames{{image}, {delay}};
}

} // namespace

double frameDelayOrDefault(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? seconds : kDefaultFrameDelay;
}

std::optional<DecodedFrames> decodeAnimatedFrames(const QString &path, qint64 byteBudget)
{
    if (media::isAnimatedPng(path)) {
        if (auto frames = decodeAnimatedPng(path, byteBudget))
            return frames;
    } else if (auto frames = decodeQtImages(path, byteBudget)) {
        return frames;
    }
    return decodeStill(path);
}

} // namespace vellomar::previews
