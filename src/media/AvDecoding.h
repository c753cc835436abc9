#pragma once

#include <QImage>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vellomar::media {

// Owning handles of libavcodec objects, freed with their own functions. One per call and
// thread, like `AvInput`.
struct AvDecoderCloser {
    void operator()(AVCodecContext *context) const;
};
struct AvFrameFreer {
    void operator()(AVFrame *frame) const;
};
struct AvPacketFreer {
    void operator()(AVPacket *packet) const;
};
using AvDecoder = std::unique_ptr<AVCodecContext, AvDecoderCloser>;
using AvFrame = std::unique_ptr<AVFrame, AvFrameFreer>;
using AvPacket = std::unique_ptr<AVPacket, AvPacketFreer>;

// An opened decoder for the stream's codec; null when there is none or it will not open.
[[nodiscard]] AvDecoder openStreamDecoder(const AVStream *stream);

// The decoded frame as a picture shrunk to fit a square of `maxPixelSize` (no bound when not
// above zero), stretched by its pixel aspect. With `keepAlpha` the result is ARGB32 with the
// frame's transparency, else opaque RGB32. Scaling happens in the conversion, so a large
// frame never exists as a full-size RGB copy. Null image when it cannot be converted.
[[nodiscard]] QImage avFrameToImage(const AVFrame &frame, int maxPixelSize, bool keepAlpha = false);

} // namespace vellomar::media
