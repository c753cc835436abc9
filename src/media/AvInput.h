#pragma once

#include <QString>

#include <memory>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vellomar::media {

// An opened libavformat input with its stream information read; closed on destruction.
// One per call and per thread: libavformat contexts are not shared.
struct AvInputCloser {
    void operator()(AVFormatContext *context) const;
};
using AvInput = std::unique_ptr<AVFormatContext, AvInputCloser>;

// Opens `path` and reads its stream headers; null when it is no media file libavformat knows.
[[nodiscard]] AvInput openAvInput(const QString &path);

// Clockwise degrees (0, 90, 180, 270) that turn the stream's stored frames upright, from its
// display matrix side data, else its legacy "rotate" tag.
[[nodiscard]] int streamRotationDegrees(const AVStream *stream);

// The first video stream that is not an attached cover picture; -1 when none.
[[nodiscard]] int firstVideoStreamIndex(const AVFormatContext *context);

// The value of the first "com.apple.quicktime.content.identifier" entry in the container's
// metadata, else in any stream's; none without one.
[[nodiscard]] std::optional<QString> quickTimeContentIdentifier(const AVFormatContext *context);

} // namespace vellomar::media
