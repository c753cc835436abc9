#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Inputs of the compression benchmark, written deterministically.
namespace vellomar::bench {

// `count` photo-like 12-megapixel JPEGs (4000 × 3000, quality 92) with camera Exif, named
// photo-01.jpg …; returns their paths. Existing files are kept.
QStringList writeBenchPhotos(const QString &folder, int count);

// The form of a generated H.264 clip with stereo sound, in QuickTime. Clips of different seeds
// differ in every frame (another pattern, another grain).
struct ClipShape {
    int width = 3840;
    int height = 2160;
    int rate = 30;
    int seconds = 10;
    int64_t bitRate = 45'000'000;
    int seed = 0;
};

// A clip of `shape`; false on failure (the reason is printed).
bool writeClip(const QString &path, const ClipShape &shape);

// A 10-second 3840 × 2160 H.264 clip at 45 Mbit/s with stereo sound, in QuickTime; false on
// failure (the reason is printed).
bool writeBenchClip(const QString &path);

} // namespace vellomar::bench
