#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace vellomar::previews {

// The frames of a picture file in file order, each with how long it stays on screen.
// `frames` and `delays` always have the same, non-zero count.
struct DecodedFrames {
    QList<QImage> frames;
    QList<double> delays; // seconds, each above 0
};

// Most memory the frames of one animation may hold. A longer or larger animation is decoded
// at a smaller size so that it fits (see `FrameBudget`).
inline constexpr qint64 kAnimationByteBudget = qint64(192) * 1024 * 1024;
// A still picture is decoded no larger than this on its longer side.
inline constexpr int kStillMaxPixelSize = 2400;
// The delay of a frame that gives none (or none above 0).
inline constexpr double kDefaultFrameDelay = 0.08;
// The delay given to a still that Qt's readers cannot open (HEIF, camera RAW).
inline constexpr double kFallbackStillDelay = 0.1;

// Decodes a picture file into frames and delays: animated GIF and WebP and the images of a
// multi-page TIFF or ICO through Qt's readers, animated PNG through FFmpeg, each frame as
// stored (no orientation applied); anything else (a still, an HEIF sequence libheif cannot
// play) as one picture with its orientation applied and its longer side at most
// `kStillMaxPixelSize`. Frames that fail to decode are left out where the reader can move on
// to the next image (TIFF, ICO); a GIF ends at its first damaged frame, since Qt's GIF reader
// reads in sequence only.
// The frames together hold at most `byteBudget` bytes. None when nothing decodes.
// Blocking: call off the main thread. Thread-safe.
[[nodiscard]] std::optional<DecodedFrames> decodeAnimatedFrames(const QString &path,
                                                                qint64 byteBudget = kAnimationByteBudget);

// `seconds` when above 0 (and a number), else `kDefaultFrameDelay`. Never clamped from below:
// the timing loop alone keeps a lower bound.
[[nodiscard]] double frameDelayOrDefault(double seconds);

} // namespace vellomar::previews
