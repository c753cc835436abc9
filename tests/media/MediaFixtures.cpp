/*
 * Builds the media files and raw byte blocks that tests read, from synthetic pixels and
 * caller-supplied values. Qt encodes plain pictures, while the GIF, the maker note and the DNG
 * container are assembled in a QByteArray whose offsets are worked out in advance or patched in.
 * exifData feeds both setExif, which edits an existing file, and exifBlock, whose bytes suit the
 * exif argument of writeHeic. writeHeic and writeMovie run libheif and FFmpeg through a strict
 * order of calls and report failure as text, an empty string meaning success.
 */
#include "MediaFixtures.h"

#include "media/ExifReader.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace vellomar::media::testing {
namespace {

// Every key must be a name Exiv2 knows, because an invalid one throws here. setExif turns that
// exception into false, while exifBlock lets it reach the caller.
Exiv2::ExifData exifData(const std::map<std::string, std::string> &values, const QByteArray &makerNote)
{
    Exiv2::ExifData exif;
    // Assigning text makes Exiv2 parse it into the key's own type, so "6" for
    // Exif.Image.Orientation is stored as a number, not as a character.
    for (const auto &[key, value] : values)
        exif[key] = value;
    if (!makerNote.isEmpty()) {
        // The undefined type keeps the note as plain bytes, so no byte order applies and nothing
        // inside it is swapped.
        Exiv2::DataValue note(reinterpret_cast<const Exiv2::byte *>(makerNote.constData()),
                              static_cast<long>(makerNote.size()), Exiv2::invalidByteOrder, Exiv2::undefined);
        exif["Exif.Photo.MakerNote"] = note;
    }
    return exif;
}

// Appends exactly two bytes: 0x0102 becomes 01 02 when big-endian and 02 01 otherwise.
void put16(QByteArray &out, uint16_t value, bool bigEndian)
{
    if (bigEndian) {
        out.append(char(value >> 8)).append(char(value & 0xff));
    } else {
        out.append(char(value & 0xff)).append(char(value >> 8));
    }
}

void put32(QByteArray &out, uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i) {
        // Big-endian shifts run 24, 16, 8, 0 and little-endian ones 0, 8, 16, 24, so the value 8
        // becomes 00 00 00 08 or 08 00 00 00.
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out.append(char((value >> shift) & 0xff));
    }
}

// Copies the text into a QString, so the result stays valid after the caller's guards release the
// libheif objects.
QString heifMessage(const heif_error &error)
{
    return QString::fromUtf8(error.message != nullptr ? error.message : "libheif error");
}

} // namespace

// Each pixel is computed from its position alone, so the same size gives the same picture on every
// run and tests can compare results.
QImage detailedImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            const int base = left ? 200 : 40;
            // Fine diagonal texture plus a slow gradient: detail at every scale.
            const int texture = ((x * 7 + y * 13) % 31) - 15;
            const int gradient = (y * 40) / std::max(1, height);
            // Left values run from 165 to 234 and right ones from 5 to 74, so texture and gradient
            // can never close the gap between the halves.
            const int value = std::clamp(base + texture + gradient - 20, 0, 255);
            // Green and blue drift from red by small periodic amounts. Green can drop below zero
            // on the dark side (5 + 0 - 8 = -3), which is why the channels are clamped again.
            line[x] = qRgb(value, std::clamp(value + (x % 17) - 8, 0, 255), std::clamp(value - (y % 11) + 5, 0, 255));
        }
    }
    // One shape per half, in different colours and at different heights, makes a mirrored or
    // turned copy differ from the original by more than brightness.
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 40, 40));
    painter.drawEllipse(QRect(width / 8, height / 4, width / 5, height / 3));
    painter.setBrush(QColor(30, 200, 90));
    painter.drawRect(QRect(width * 5 / 8, height / 2, width / 6, height / 4));
    return image;
}

bool writeImage(const QString &path, const QImage &image, const char *format, int quality)
{
    // The format is given explicitly, so the path may carry another extension or none at all.
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    return writer.write(image);
}

// Writes each index as a literal code and never uses the string table, so the data is larger than
// its input. Codes 256 and 257 are clear and end. Empty input gives just those two: 18 bits packed
// as 00 03 02, returned as 03 00 03 02 00.
QByteArray gifImageData(const QByteArray &paletteIndexes)
{
    QByteArray codes;
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    const auto writeCode = [&](int code) {
        // New bits go above those still waiting, as GIF packs codes from the lowest bit up. At
        // most 7 bits wait here, so 16 are held at the peak and the 32-bit buffer can't overflow.
        bitBuffer |= uint32_t(code) << bitCount;
        bitCount += 9;
        while (bitCount >= 8) {
            codes.append(char(bitBuffer & 0xff));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
    };
    int sinceClear = 0;
    writeCode(256);
    for (const char index : paletteIndexes) {
        // A decoder adds a table entry for each code after the first one following a clear,
        // starting at 258. After 250 codes it has reached 506, still short of 511, where codes
        // would widen to 10 bits and the fixed 9 would be misread.
        if (sinceClear == 250) {
            writeCode(256);
            sinceClear = 0;
        }
        // char may be signed, so without quint8 an index such as 200 would become a negative code.
        writeCode(quint8(index));
        ++sinceClear;
    }
    writeCode(257);
    // The end code usually leaves a partial byte. Its unused high bits are zero.
    if (bitCount > 0)
        codes.append(char(bitBuffer & 0xff));
    QByteArray blocks;
    // A sub-block's length is one byte, hence pieces of at most 255: 600 bytes of codes become
    // blocks of 255, 255 and 90. The zero appended at the end is the empty block that closes the
    // list.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        blocks.append(char(block.size())).append(block);
    }
    return blocks.append('\0');
}

bool writeGif(const QString &path, const QImage &source)
{
    const QImage indexed = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QVector<QRgb> table = indexed.colorTable();
    // The header byte 0xf7 promises 256 entries, so a shorter table is padded with black.
    // Otherwise the reader would take the image descriptor for colours.
    table.resize(256, qRgb(0, 0, 0));
    QByteArray out("GIF89a");
    // GIF sizes are 16-bit and low byte first: 300 is written as 2c 01. Width and height must not
    // exceed 65535, since higher bits are dropped.
    const auto put16le = [&out](int value) { out.append(char(value & 0xff)).append(char((value >> 8) & 0xff)); };
    put16le(indexed.width());
    put16le(indexed.height());
    out.append(char(0xf7)).append('\0').append('\0'); // global table of 256 colours
    for (QRgb colour : table)
        out.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    out.append(',');
    put16le(0);
    put16le(0);
    put16le(indexed.width());
    put16le(indexed.height());
    out.append('\0').append(char(8)); // no local table; minimum code size 8

    // Indexes are gathered row by row without padding, because scan lines in a QImage may be wider
    // than the picture.
    QByteArray indexes;
    indexes.reserve(qsizetype(indexed.width()) * indexed.height());
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x)
            indexes.append(char(indexed.pixelIndex(x, y)));
    out.append(gifImageData(indexes));
    out.append(';');
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

// The file must already be an image Exiv2 can open. The given values replace its whole Exif block
// instead of merging with it, so a second call drops what the first one set.
bool setExif(const QString &path, const std::map<std::string, std::string> &values, const QByteArray &makerNote)
{
    ensureExiv2Initialised();
    try {
        auto image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()));
        // Loads the other metadata first, because writeMetadata writes back what the object holds
        // and would otherwise drop existing XMP or IPTC data.
        image->readMetadata();
        image->setExifData(exifData(values, makerNote));
        image->writeMetadata();
        return true;
    } catch (...) {
        // Exiv2 reports a missing file, an unknown format or a bad key by throwing, and all of
        // them end here as a plain false.
        return false;
    }
}

QByteArray exifBlock(const std::map<std::string, std::string> &values, const QByteArray &makerNote)
{
    ensureExiv2Initialised();
    Exiv2::Blob blob;
    // The block is always big-endian and starts directly at the TIFF header, with no "Exif" prefix
    // before it.
    Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exifData(values, makerNote));
    return QByteArray(reinterpret_cast<const char *>(blob.data()), static_cast<qsizetype>(blob.size()));
}

// Entries are written in the order given and their values are copied untouched, so the caller must
// supply multi-byte values already in the chosen byte order.
QByteArray appleMakerNote(const QList<MakerNoteEntry> &entries, bool bigEndian)
{
    QByteArray out("Apple iOS", 9);
    out.append('\0');
    // The version is big-endian in both variants, because it stands before the byte order mark
    // that governs the rest.
    put16(out, 1, true);
    out.append(bigEndian ? "MM" : "II");
    put16(out, static_cast<uint16_t>(entries.size()), bigEndian);
    // Offsets count from the start of the note. The 14 bytes are 10 of signature with its null, 2
    // of version and 2 of byte order; then come the entry count, 12 bytes per entry and the 4-byte
    // next link. Two entries end at 14 + 2 + 24 + 4 = 44, so values of 10 and 6 bytes land at 44
    // and 54.
    const int directoryEnd = 14 + 2 + 12 * int(entries.size()) + 4;
    QByteArray data;
    for (const MakerNoteEntry &entry : entries) {
        put16(out, entry.tag, bigEndian);
        put16(out, entry.type, bigEndian);
        put32(out, static_cast<uint32_t>(entry.value.size()), bigEndian);
        // A value of up to four bytes sits in the entry itself, padded with nulls; a longer one
        // leaves its offset there. Both take four bytes, which keeps every entry at 12.
        if (entry.value.size() <= 4) {
            out.append(entry.value.leftJustified(4, '\0'));
        } else {
            put32(out, static_cast<uint32_t>(directoryEnd + data.size()), bigEndian);
            data.append(entry.value);
        }
    }
    put32(out, 0, bigEndian);
    return out + data;
}

// Nothing reaches the disk until the last call, so a failure in any earlier step leaves the path
// untouched. The guards free the libheif objects on every return.
QString writeHeic(const QString &path, const QImage &source, int orientation, const QByteArray &exif, int thumbnailSize,
                  int quality)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    heif_encoder *rawEncoder = nullptr;
    heif_error error = heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder);
    if (error.code != heif_error_Ok || rawEncoder == nullptr)
        return QStringLiteral("no HEVC encoder in libheif: ") + heifMessage(error);
    std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), quality);

    heif_image *rawImage = nullptr;
    error = heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage);
    if (error.code != heif_error_Ok)
        return heifMessage(error);
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    error = heif_image_add_plane(image.get(), heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    if (error.code != heif_error_Ok)
        return heifMessage(error);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    // Copied row by row because libheif's stride and QImage's padded scan lines can differ. A row
    // 10 pixels wide holds 30 bytes, yet QImage spaces its rows 32 apart.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + static_cast<ptrdiff_t>(y) * stride, rgb.constScanLine(y), static_cast<size_t>(rgb.width()) * 3);

    std::unique_ptr<heif_encoding_options, decltype(&heif_encoding_options_free)> options(heif_encoding_options_alloc(),
                                                                                          heif_encoding_options_free);
    // The pixels stay as they are; only the stored transformation changes. The cast checks
    // nothing, so orientation must be an Exif value from 1 to 8.
    options->image_orientation = static_cast<heif_orientation>(orientation);
    heif_image_handle *handle = nullptr;
    error = heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &handle);
    if (error.code != heif_error_Ok)
        return QStringLiteral("HEVC encoding failed: ") + heifMessage(error);
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> primary(handle, heif_image_handle_release);
    if (thumbnailSize > 0) {
        // The thumbnail and the Exif bytes are attached to the primary image, so both need the
        // handle that encoding has just returned.
        error = heif_context_encode_thumbnail(context.get(), image.get(), primary.get(), encoder.get(), options.get(),
                                              thumbnailSize, nullptr);
        if (error.code != heif_error_Ok)
            return heifMessage(error);
    }
    if (!exif.isEmpty()) {
        error = heif_context_add_exif_metadata(context.get(), primary.get(), exif.constData(), static_cast<int>(exif.size()));
        if (error.code != heif_error_Ok)
            return heifMessage(error);
    }
    error = heif_context_write_to_file(context.get(), QFile::encodeName(path).constData());
    return error.code == heif_error_Ok ? QString() : heifMessage(error);
}

// The file name's extension selects the container. spec.framesPerSecond must be at least 1, since
// it divides the sample rate and forms the time base.
QString writeMovie(const QString &path, const MovieSpec &spec)
{
    const QByteArray fileName = QFile::encodeName(path);
    AVFormatContext *output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, nullptr, fileName.constData()) < 0 || output == nullptr)
        return QStringLiteral("no muxer for ") + path;
    std::unique_ptr<AVFormatContext, decltype(&avformat_free_context)> outputGuard(output, avformat_free_context);

    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (codec == nullptr)
        return QStringLiteral("no mpeg4 encoder");
    AVCodecContext *encoder = avcodec_alloc_context3(codec);
    // FFmpeg's free functions for this type, frames and packets take the address of a pointer, so
    // a small lambda adapts each one to unique_ptr.
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> encoderGuard(
        encoder, [](AVCodecContext *c) { avcodec_free_context(&c); });
    encoder->width = spec.width;
    encoder->height = spec.height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick lasts one frame, which lets the frame number serve directly as its timestamp.
    encoder->time_base = AVRational{1, spec.framesPerSecond};
    encoder->framerate = AVRational{spec.framesPerSecond, 1};
    encoder->gop_size = 5;
    encoder->bit_rate = 400000;
    // Must be set before avcodec_open2: containers with this flag want the codec headers in the
    // stream parameters, and the encoder decides while opening where to put them.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder, codec, nullptr) < 0)
        return QStringLiteral("cannot open the mpeg4 encoder");

    AVStream *video = avformat_new_stream(output, nullptr);
    // Copied only after the encoder is open, so that the headers it produced go along.
    avcodec_parameters_from_context(video->codecpar, encoder);
    video->time_base = encoder->time_base;
    if (spec.rotationClockwise != 0) {
        auto *matrix = reinterpret_cast<int32_t *>(
            av_stream_new_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        // The sign matches what a phone stores for a clip to be turned clockwise on playback
        // (FFmpeg reads this matrix back as a rotation of minus that angle).
        av_display_rotation_set(matrix, spec.rotationClockwise);
    }
    AVStream *audio = nullptr;
    constexpr int kSampleRate = 8000;
    // PCM needs no encoder: the parameters are filled in by hand and the raw samples go straight
    // to the muxer. One 16-bit channel makes a block of 2 bytes.
    if (spec.withAudio) {
        audio = avformat_new_stream(output, nullptr);
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        audio->codecpar->sample_rate = kSampleRate;
        av_channel_layout_default(&audio->codecpar->ch_layout, 1);
        audio->codecpar->bits_per_coded_sample = 16;
        audio->codecpar->block_align = 2;
        audio->time_base = AVRational{1, kSampleRate};
    }
    AVDictionary *options = nullptr;
    if (!spec.contentIdentifier.isEmpty()) {
        av_dict_set(&output->metadata, "com.apple.quicktime.content.identifier",
                    spec.contentIdentifier.toUtf8().constData(), 0);
        // Without this flag the MOV muxer writes only the tags it knows and leaves out a custom
        // key like this one.
        av_dict_set(&options, "movflags", "use_metadata_tags", 0);
    }
    if (avio_open(&output->pb, fileName.constData(), AVIO_FLAG_WRITE) < 0)
        return QStringLiteral("cannot create ") + path;
    const int headerResult = avformat_write_header(output, &options);
    av_dict_free(&options);
    if (headerResult < 0) {
        // avformat_free_context doesn't close the file, so it has to be closed here as well as at
        // the end.
        avio_closep(&output->pb);
        return QStringLiteral("the muxer refused the header");
    }

    std::unique_ptr<AVFrame, void (*)(AVFrame *)> frame(av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); });
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = spec.width;
    frame->height = spec.height;
    av_frame_get_buffer(frame.get(), 0);
    std::unique_ptr<AVPacket, void (*)(AVPacket *)> packet(av_packet_alloc(), [](AVPacket *p) { av_packet_free(&p); });

    // Hands over one frame, or null to start flushing, then writes every packet that is ready. One
    // frame may yield no packet yet, which is why the loop runs until the encoder has nothing
    // more.
    const auto drain = [&](bool flushing) {
        avcodec_send_frame(encoder, flushing ? nullptr : frame.get());
        while (avcodec_receive_packet(encoder, packet.get()) == 0) {
            // The muxer may replace the stream's time base while writing the header. If it chose
            // 1/10240 for 10 frames per second, timestamp 3 would become 3072.
            av_packet_rescale_ts(packet.get(), encoder->time_base, video->time_base);
            packet->stream_index = video->index;
            av_interleaved_write_frame(output, packet.get());
        }
    };
    // At 10 frames per second each frame gets 800 samples. The division rounds down, so 30 gives
    // 266 and the sound ends slightly before the picture.
    const int samplesPerFrame = kSampleRate / spec.framesPerSecond;
    for (int i = 0; i < spec.frames; ++i) {
        // The encoder may still hold a reference to the previous frame's buffer; this call makes a
        // private copy in that case, before the pixels are overwritten.
        av_frame_make_writable(frame.get());
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
                frame->data[0][y * frame->linesize[0] + x] = x < spec.width / 2 ? 235 : 16;
        // Chroma planes have half the width and height in YUV 4:2:0, so spec sizes should be even.
        // The value 128 is neutral and leaves the picture grey.
        for (int y = 0; y < spec.height / 2; ++y)
            for (int x = 0; x < spec.width / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = 128;
                frame->data[2][y * frame->linesize[2] + x] = 128;
            }
        frame->pts = i;
        drain(false);
        if (audio != nullptr) {
            std::unique_ptr<AVPacket, void (*)(AVPacket *)> sound(av_packet_alloc(), [](AVPacket *p) { av_packet_free(&p); });
            av_new_packet(sound.get(), samplesPerFrame * 2);
            std::memset(sound->data, 0, static_cast<size_t>(samplesPerFrame) * 2);
            // Counted in samples, so frame 3 at 800 samples each starts at 2400.
            sound->pts = sound->dts = int64_t(i) * samplesPerFrame;
            sound->duration = samplesPerFrame;
            av_packet_rescale_ts(sound.get(), AVRational{1, kSampleRate}, audio->time_base);
            sound->stream_index = audio->index;
            av_interleaved_write_frame(output, sound.get());
        }
    }
    // Frames still held in the encoder must come out before the trailer, and the trailer must be
    // written while the file is open.
    drain(true);
    av_write_trailer(output);
    avio_closep(&output->pb);
    return {};
}

// An existing file is overwritten. The path comes back even if the file can't be opened, so a
// failure shows only when somebody reads it.
QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// A length beyond the end copies the whole file. If the source can't be opened, nothing is written
// and whatever was at the target stays.
QString truncatedCopy(const QString &from, const QString &to, qint64 length)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return to;
    return writeBytes(to, source.read(length));
}

namespace {

// One directory field before layout. count is the number of values, not bytes: three SHORTs have
// count 3 and 6 bytes.
struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0; // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG
    uint32_t count = 0;
    QByteArray bytes;   // the value, little-endian
};

TiffEntry shorts(uint16_t tag, std::initializer_list<uint16_t> values)
{
    TiffEntry entry{tag, 3, uint32_t(values.size()), {}};
    for (const uint16_t value : values)
        put16(entry.bytes, value, false);
    return entry;
}

TiffEntry longs(uint16_t tag, std::initializer_list<uint32_t> values)
{
    TiffEntry entry{tag, 4, uint32_t(values.size()), {}};
    for (const uint32_t value : values)
        put32(entry.bytes, value, false);
    return entry;
}

TiffEntry bytes(uint16_t tag, const QByteArray &values)
{
    return {tag, 1, uint32_t(values.size()), values};
}

// The closing null belongs to the value and is counted, so "Fixture" has count 8.
TiffEntry ascii(uint16_t tag, const char *text)
{
    const QByteArray value = QByteArray(text) + '\0';
    return {tag, 2, uint32_t(value.size()), value};
}

struct TiffDirectory {
    QList<TiffEntry> entries;
    QByteArray strip; // the image data, pointed to by StripOffsets and StripByteCounts
};

// A little-endian TIFF whose directories follow one another through their next-IFD links.
QByteArray tiffFile(const QList<TiffDirectory> &directories)
{
    // The header takes 8 bytes, which is why the first directory's offset is 8.
    QByteArray out("II*\0", 4);
    put32(out, 8, false);
    for (qsizetype d = 0; d < directories.size(); ++d) {
        QList<TiffEntry> entries = directories[d].entries;
        const QByteArray &strip = directories[d].strip;
        // Added here for every directory, so callers must leave tags 273 and 279 out of their
        // entries.
        entries.append(longs(273, {0})); // patched below
        entries.append(longs(279, {uint32_t(strip.size())}));
        // TIFF requires ascending tags, and the two fields just appended belong in the middle.
        std::sort(entries.begin(), entries.end(), [](const TiffEntry &a, const TiffEntry &b) { return a.tag < b.tag; });
        const qsizetype start = out.size();
        // Long values follow the directory directly. For the 18 entries of the raw directory in
        // writeDng this is 8 + 2 + 216 + 4 = 230; its two texts take 10 and 8 bytes with padding,
        // so the strip starts at 248.
        const qsizetype dataStart = start + 2 + 12 * entries.size() + 4;
        QByteArray directory;
        QByteArray data;
        qsizetype stripOffsetField = -1;
        put16(directory, uint16_t(entries.size()), false);
        for (const TiffEntry &entry : entries) {
            put16(directory, entry.tag, false);
            put16(directory, entry.type, false);
            put32(directory, entry.count, false);
            // Remembers where the value of StripOffsets will stand, because the strip's position
            // is known only after all long values are collected.
            if (entry.tag == 273)
                stripOffsetField = directory.size();
            if (entry.bytes.size() <= 4) {
                directory.append(entry.bytes.leftJustified(4, '\0'));
            } else {
                put32(directory, uint32_t(dataStart + data.size()), false);
                data.append(entry.bytes);
                // Padding keeps each offset even, as TIFF asks. The count field still gives the
                // true length.
                if (data.size() % 2 != 0)
                    data.append('\0');
            }
        }
        const qsizetype stripOffset = dataStart + data.size();
        QByteArray paddedStrip = strip;
        if (paddedStrip.size() % 2 != 0)
            paddedStrip.append('\0');
        const bool last = d + 1 == directories.size();
        // The next directory starts right behind this padded strip, so its offset is known before
        // it is built. Zero ends the chain.
        put32(directory, last ? 0 : uint32_t(stripOffset + paddedStrip.size()), false);
        QByteArray offset;
        put32(offset, uint32_t(stripOffset), false);
        directory.replace(stripOffsetField, 4, offset);
        out += directory + data + paddedStrip;
    }
    return out;
}

} // namespace

bool writeDng(const QString &path, const QImage &preview, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // RGB888 ensures a JPEG with three components, matching the three samples declared in the
    // preview directory, even if the given image is grey.
    if (!buffer.open(QIODevice::WriteOnly) || !QImageWriter(&buffer, "jpeg").write(preview.convertToFormat(QImage::Format_RGB888)))
        return false;

    // The sensor data: an RGGB mosaic of 16-bit samples, larger than the preview so the reader
    // takes this directory as the raw image and the other as its preview.
    const int rawWidth = preview.width() + 32;
    const int rawHeight = preview.height() + 32;
    QByteArray samples;
    for (int y = 0; y < rawHeight; ++y)
        for (int x = 0; x < rawWidth; ++x)
            put16(samples, uint16_t((x * 997 + y * 131) % 4096), false);

    TiffDirectory raw;
    raw.entries = {longs(254, {0}), longs(256, {uint32_t(rawWidth)}), longs(257, {uint32_t(rawHeight)}),
                   shorts(258, {16}), shorts(259, {1}), shorts(262, {32803}), ascii(271, "Vellomar"),
                   ascii(272, "Fixture"), shorts(274, {uint16_t(orientation)}), shorts(277, {1}),
                   longs(278, {uint32_t(rawHeight)}), shorts(284, {1}), shorts(33421, {2, 2}),
                   bytes(33422, QByteArray("\x00\x01\x01\x02", 4)), bytes(50706, QByteArray("\x01\x04\x00\x00", 4)),
                   shorts(50717, {4095})};
    raw.strip = samples;

    TiffDirectory jpegPreview;
    jpegPreview.entries = {longs(254, {1}), longs(256, {uint32_t(preview.width())}),
                           longs(257, {uint32_t(preview.height())}), shorts(258, {8, 8, 8}), shorts(259, {7}),
                           shorts(262, {6}), shorts(277, {3}), longs(278, {uint32_t(preview.height())}),
                           shorts(284, {1})};
    jpegPreview.strip = jpeg;

    QFile file(path);
    // The raw directory goes first, so it is the one the file header points to.
    return file.open(QIODevice::WriteOnly) && file.write(tiffFile({raw, jpegPreview})) > 0;
}

} // namespace vellomar::media::testing
