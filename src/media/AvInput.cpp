/*
 * Opens media files through libavformat and answers questions about them: how far a stream must be
 * turned, which stream is the real video, and which QuickTime content identifier is stored.
 * openAvInput yields the owning handle. The query functions only borrow a context or stream, which
 * the caller must keep alive during the call.
 */
#include "media/AvInput.h"

#include <QFile>

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>
#include <cstring>
#include <mutex>

namespace vellomar::media {
namespace {

constexpr char kContentIdentifierKey[] = "com.apple.quicktime.content.identifier";

std::optional<QString> contentIdentifierIn(const AVDictionary *metadata)
{
    // Keys may carry a prefix or a language suffix ("…identifier-und"), so match by substring.
    const AVDictionaryEntry *entry = nullptr;
    // Passing the previous entry back resumes the search after it. The first matching key decides,
    // even when its value is null.
    while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        if (std::strstr(entry->key, kContentIdentifierKey) != nullptr)
            return entry->value != nullptr ? std::optional(QString::fromUtf8(entry->value)) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

void AvInputCloser::operator()(AVFormatContext *context) const
{
    avformat_close_input(&context);
}

AvInput openAvInput(const QString &path)
{
    // Damaged files make the demuxers and decoders chatty on stderr; only fatal errors show.
    static std::once_flag once;
    // The log level is global to the process, so it is set once rather than on each open.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });

    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return {};
    // Ownership starts only here because avformat_open_input frees the context itself when it
    // fails.
    AvInput input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return {};
    return input;
}

int streamRotationDegrees(const AVStream *stream)
{
    double counterClockwise = 0;
    size_t size = 0;
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine 32-bit integers; shorter side data is ignored and the "rotate" tag
    // is tried instead.
    if (matrix != nullptr && size >= 9 * sizeof(int32_t)) {
        counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
    } else if (const AVDictionaryEntry *tag = av_dict_get(stream->metadata, "rotate", nullptr, 0)) {
        // The tag counts clockwise while the matrix angle counts counter-clockwise, hence the sign
        // change. Text that is no number converts to 0.
        counterClockwise = -QString::fromUtf8(tag->value).toDouble();
    }
    // A singular matrix yields NaN, which has no meaningful integer rounding, so it counts as no
    // rotation.
    if (!std::isfinite(counterClockwise))
        return 0;
    // Round to the nearest quarter turn and express it clockwise in 0…270.
    const long quarters = std::lround(-counterClockwise / 90.0);
    // The remainder of a negative number is negative in C++, so 4 is added before the second
    // modulo: a matrix angle of 90 gives -1 quarters, then 3, hence 270.
    return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

int firstVideoStreamIndex(const AVFormatContext *context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
}

std::optional<QString> quickTimeContentIdentifier(const AVFormatContext *context)
{
    if (auto found = contentIdentifierIn(context->metadata))
        return found;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (auto found = contentIdentifierIn(context->streams[i]->metadata))
            return found;
    }
    return std::nullopt;
}


} // namespace vellomar::media
