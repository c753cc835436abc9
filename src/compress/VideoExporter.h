#pragma once

#include "compress/CompressionError.h"
#include "compress/CompressionSettings.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <functional>

namespace vellomar::compress {

// The new file's name: the original's base name with ".mov" (for mov), ".m4v" (for m4v) or
// ".mp4" (anything else).
[[nodiscard]] QString videoOutputName(const QString &originalPath);

// The size the picture is scaled to: down into the preset's box (1920×1080, 1280×720 or
// 960×540) turned the way the stored picture is, never up, both sides even.
[[nodiscard]] QSize scaledVideoSize(QSize stored, VideoCompressionPreset preset);

// Whether a video is already within the preset: its displayed long edge is above 0 and not
// above the preset's limit, and its video data rate is below 15 Mbit/s.
[[nodiscard]] bool isAlreadyThatSmall(QSize displaySize, qint64 videoBitsPerSecond, VideoCompressionPreset preset);

// Writes the smaller version of one video with the FFmpeg libraries: HEVC (libx265, tagged
// "hvc1") for 1080p and 720p, H.264 (libx264) for 480p and wherever x265 is missing; AAC
// audio; the container from the new file's extension ("mov", "ipod" for m4v, else "mp4"),
// its index written first (faststart). The display matrix, the colour description and the
// metadata (the Live Photo content identifier among them) are carried over.
// `progress` receives 0…1 at most every 0.3 s, on the calling thread. `cancel` is looked at
// between packets; once set the export stops and returns Cancelled.
// Failures: alreadyThatSmall (name, preset label), unsupported (no video stream or no
// encoder), unreadable (does not open), exportFailed with FFmpeg's message. Whatever a failed
// export leaves at `newPath` is the caller's to remove. On success `originalVideoSeconds`,
// when given, receives how long the original's video lasts by its packets as the export read
// them (VideoPacketSpan), for the proof of the new file. Synchronous; runs on the worker.
[[nodiscard]] StepResult exportVideo(const QString &originalPath, const QString &newPath,
                                     VideoCompressionPreset preset, const std::atomic<bool> &cancel,
                                     const std::function<void(double)> &progress,
                                     double *originalVideoSeconds = nullptr);

} // namespace vellomar::compress
