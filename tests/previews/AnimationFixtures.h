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

} // namespace vellomar::previews::testing
