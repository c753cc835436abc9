#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vellomar::media {

// Facts of one media file for the side-by-side comparison: what the scan does not record.
// A plain value; every field but hasLocation may be absent.
struct MediaMetadata {
    // How to read a file: pictures by their headers, audio and video through libavformat,
    // anything else by its name alone. Callers map the file's MediaKind onto it.
    enum class Source { photo, video, audio, other };

    std::optional<qint64> pixelWidth;  // as shown (orientation or track rotation applied)
    std::optional<qint64> pixelHeight;
    std::optional<QString> format;     // upper-case, from mediaFormatLabel
    std::optional<QString> cameraModel;
    std::optional<qint64> isoSpeed;
    std::optional<QDateTime> captureDate;
    bool hasLocation = false;
    std::optional<double> durationSeconds; // always above 0 when present

    friend bool operator==(const MediaMetadata &, const MediaMetadata &) = default;

    // The record of a file whose facts have not arrived: every field absent.
    [[nodiscard]] static const MediaMetadata &empty();

    // "4032 × 3024"; none unless both sizes are present.
    [[nodiscard]] std::optional<QString> dimensionsText() const;
    // "m:ss" below an hour, "h:mm:ss" from an hour on, after rounding to whole seconds
    // (halves away from zero); none unless durationSeconds is above 0.
    [[nodiscard]] std::optional<QString> durationText() const;

    // Reads the facts of `path` as `source` says. Never fails: what cannot be read stays
    // absent. Blocking I/O: call off the main thread. Thread-safe.
    [[nodiscard]] static MediaMetadata read(const QString &path, Source source);
};

} // namespace vellomar::media
