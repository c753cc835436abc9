#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace vellomar::media {

// True when the file is a PNG whose animation control chunk ("acTL") comes before its image
// data, i.e. an animated PNG. Qt's PNG reader shows only its default picture. Reads chunk
// headers only.
[[nodiscard]] bool isAnimatedPng(const QString &path);

// Decodes the frames of an animated PNG through FFmpeg, in file order, each fully composed
// (blending and disposal applied) as an ARGB32 picture, and hands each with its delay in
// seconds (0 when the file gives none) to `sink`, which returns false to stop early. Returns
// the number of frames handed over; 0 when the file is no animated PNG or nothing decodes.
// Frames that fail to decode are left out. Blocking: call off the main thread. Thread-safe.
int readAnimatedPngFrames(const QString &path, const std::function<bool(const QImage &, double)> &sink);

} // namespace vellomar::media
