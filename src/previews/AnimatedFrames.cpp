#include "previews/AnimatedFrames.h"

#include "previews/FrameBudget.h"

#include "media/AnimatedPngReader.h"
#include "media/GifFrameDelays.h"
#include "media/ImageDecoder.h"

#include <QImageReader>

#include <cmath>

namespace vellomar::previews {
namespace {

// A file whose reader never runs dry still ends; no real animation has this many frames.
constexpr int kMaxFrames = 100000;

// GIF and WebP through Qt's animation support; none when the file is no animation.
std::optional<DecodedFrames> decodeQtAnimation(const QString &path, qint64 byteBudget)
{
    QImageReader reader(path);
    // Frames are shown as stored, like the animation players of other systems.
    reader.setAutoTransform(false);
    if (!reader.canRead() || !reader.supportsAnimation())
        return std::nullopt;
    const int count = reader.imageCount();
    if (count == 1)
        return std::nullopt;
    // Qt raises short GIF delays to 100 ms; the file's own delays are read separately.
    const QList<double> gifDelays =
        reader.format() == "gif" ? media::gifFrameDelays(path) : QList<double>();
    FrameBudget budget(byteBudget);
    for (int index = 0; index < (count > 0 ? count : kMaxFrames); ++index) {
        const QImage frame = reader.read();
        // Qt's readers cannot step over a damaged frame; the frames before it still play.
        if (frame.isNull())
            break;
        // After a read, the reader reports the delay of the frame it just gave.
        const double delay = index < gifDelays.size() ? gifDelays.at(index) : reader.nextImageDelay() / 1000.0;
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
    } else if (auto frames = decodeQtAnimation(path, byteBudget)) {
        return frames;
    }
    return decodeStill(path);
}

} // namespace vellomar::previews
