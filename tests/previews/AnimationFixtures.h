#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>

namespace vellomar::previews::testing {

// One frame of a generated animation: filled with one colour, shown for a delay.
struct SolidFrame {
    QColor color;
    int delayNumerator = 0;    // GIF: hundredths of a second; APNG: over `delayDenominator`
    int delayDenominator = 100;
};

// An animated GIF of `size` whose frames are filled with their colours (at most 256 frames).
bool writeAnimatedGif(const QString &path, QSize size, const QList<SolidFrame> &frames);

// An animated PNG (RGBA, so colours may be translucent) of `size`, the first frame being
// the default picture.
bool writeAnimatedPng(const QString &path, QSize size, const QList<SolidFrame> &frames);

// An animated WebP of `size` (lossless, through FFmpeg's libwebp encoder); delays are taken as
// `delayNumerator` milliseconds. Empty string on success, else the reason.
QString writeAnimatedWebp(const QString &path, QSize size, const QList<SolidFrame> &frames);

// An uncompressed RGB TIFF of `size` with one page per colour. The page at `damagedPage`
// (none when negative) points at pixel data past the end of the file, so it cannot decode.
bool writeMultiPageTiff(const QString &path, QSize size, const QList<QColor> &pages, int damagedPage = -1);

// A clip of `size` (left half white, right half black, 25 frames a second for `seconds`) in
// the container the extension of `path` names, coded as that container usually is (libavformat's
// choice for the name: H.264 in an MP4, VP9 in a WebM, Theora in an Ogg …), with AAC sound
// when `withSound` (containers that take AAC only). Sizes of H.263 clips (3GP) are limited to
// its own (176 × 144 …). Empty string on success, else the reason.
QString writeContainerClip(const QString &path, QSize size, double seconds = 1.0, bool withSound = false);

} // namespace vellomar::previews::testing
