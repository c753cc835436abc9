#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace vellomar::media {

// Facts of a movie or audio file as libavformat reads them from its container and stream
// headers (no frame is decoded).
struct VideoProbe {
    // Duration in seconds; absent when the container states none, or it is not positive or
    // not finite.
    std::optional<double> durationSeconds;
    // At least one audio stream exists.
    bool hasAudio = false;
    // At least one video stream exists (attached cover pictures do not count).
    bool hasVideo = false;
    // The first video stream's coded size as stored, and its clockwise rotation (0, 90,
    // 180 or 270) from the display matrix. Empty without a video stream.
    QSize storedSize;
    int rotationDegrees = 0;
    // The size as it is shown: `storedSize` with width and height swapped for 90 and 270.
    [[nodiscard]] QSize displaySize() const
    {
        return (rotationDegrees == 90 || rotationDegrees == 270) ? storedSize.transposed() : storedSize;
    }
    // Frames per second of the first video stream, when stated.
    std::optional<double> frameRate;
    // Overall bit rate of the file, and the data rate of the first video stream, in bits per
    // second, when stated or derivable.
    std::optional<qint64> bitRate;
    std::optional<qint64> videoBitRate;
    // libavformat's short name of the container ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", …)
    // and the codec names of the first video and audio streams ("h264", "hevc", "aac", …).
    QString containerName;
    QString videoCodec;
    QString audioCodec;
    // The QuickTime content identifier of a Live Photo clip, when present.
    std::optional<QString> contentIdentifier;
};

// Opens `path` with libavformat and reads its facts. None when the file cannot be opened or
// is not a media container libavformat knows. Blocking I/O: call it off the main thread.
// Thread-safe; damaged input gives none or partial facts, never a crash.
[[nodiscard]] std::optional<VideoProbe> probeVideo(const QString &path);

} // namespace vellomar::media
