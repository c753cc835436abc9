/*
 * Picks a reader by the caller's source kind and copies its facts into a flat record, whose text
 * methods then format them for display. The format label is set on every path, even when the
 * reader finds nothing, so a failed read still yields a record with whatever the name tells.
 */
#include "media/MediaMetadata.h"

#include "media/ImageProperties.h"
#include "media/MediaFormatLabel.h"
#include "media/VideoProbe.h"

#include <cmath>
#include <limits>

namespace vellomar::media {
namespace {

MediaMetadata readPhoto(const QString &path)
{
    MediaMetadata record;
    const auto properties = readImageProperties(path);
    if (!properties) {
        record.format = mediaFormatLabel(path);
        return record;
    }
    record.format = mediaFormatLabel(path, properties->contentType);
    record.pixelWidth = properties->pixelWidth;
    record.pixelHeight = properties->pixelHeight;
    record.cameraModel = properties->cameraModel;
    record.isoSpeed = properties->isoSpeed;
    record.captureDate = properties->captureDate;
    record.hasLocation = properties->hasLocation;
    return record;
}

MediaMetadata readAudiovisual(const QString &path, bool isVideo)
{
    MediaMetadata record;
    record.format = mediaFormatLabel(path);
    const auto probe = probeVideo(path);
    if (!probe)
        return record;
    record.durationSeconds = probe->durationSeconds;
    // An audio source gets no picture size even when the probe finds a video stream in it.
    if (isVideo && probe->hasVideo && !probe->storedSize.isEmpty()) {
        const QSize shown = probe->displaySize();
        record.pixelWidth = shown.width();
        record.pixelHeight = shown.height();
    }
    return record;
}

} // namespace

const MediaMetadata &MediaMetadata::empty()
{
    // One shared instance lives until the process exits, so callers can hold the returned
    // reference without owning a record.
    static const MediaMetadata record;
    return record;
}

std::optional<QString> MediaMetadata::dimensionsText() const
{
    if (!pixelWidth || !pixelHeight)
        return std::nullopt;
    return QString::number(*pixelWidth) + QStringLiteral(" \u00d7 ") + QString::number(*pixelHeight);
}

std::optional<QString> MediaMetadata::durationText() const
{
    // Written as "not above zero" so that NaN is turned away together with zero and negative
    // values.
    if (!durationSeconds || !(*durationSeconds > 0) || !std::isfinite(*durationSeconds))
        return std::nullopt;
    const double rounded = std::round(*durationSeconds); // halves away from zero
    // Converting a double outside the range of qint64 is undefined, so huge durations are rejected
    // before the cast.
    if (rounded > static_cast<double>(std::numeric_limits<qint64>::max() / 2))
        return std::nullopt;
    const qint64 total = static_cast<qint64>(rounded);
    const qint64 hours = total / 3600;
    const qint64 minutes = (total % 3600) / 60;
    const qint64 seconds = total % 60;
    // The choice uses the rounded total: 3599.5 seconds becomes 3600 and reads "1:00:00", while
    // 59.6 reads "1:00" and 0.4 reads "0:00".
    if (total < 3600)
        return QString::asprintf("%d:%02d", int(total / 60), int(seconds));
    return QString::asprintf("%lld:%02d:%02d", static_cast<long long>(hours), int(minutes), int(seconds));
}

MediaMetadata MediaMetadata::read(const QString &path, Source source)
{
    switch (source) {
    case Source::photo: return readPhoto(path);
    case Source::video: return readAudiovisual(path, true);
    case Source::audio: return readAudiovisual(path, false);
    case Source::other: break;
    }
    MediaMetadata record;
    record.format = mediaFormatLabel(path);
    return record;
}

} // namespace vellomar::media
