#pragma once

#include <QString>
#include <QStringList>

// Inputs of the compression benchmark, written deterministically.
namespace vellomar::bench {

// `count` photo-like 12-megapixel JPEGs (4000 × 3000, quality 92) with camera Exif, named
// photo-01.jpg …; returns their paths. Existing files are kept.
QStringList writeBenchPhotos(const QString &folder, int count);

// A 10-second 3840 × 2160 H.264 clip at 45 Mbit/s with stereo sound, in QuickTime; false on
// failure (the reason is printed).
bool writeBenchClip(const QString &path);

} // namespace vellomar::bench
