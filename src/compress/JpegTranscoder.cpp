#include "compress/JpegTranscoder.h"

#include "compress/JpegErrorTrap.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vellomar::compress {
namespace {

using Outcome = JpegTranscode::Outcome;

// Collects the encoder's output in memory, in chunks of its own buffer.
struct ByteDestination {
    jpeg_destination_mgr manager {};
    QByteArray *bytes = nullptr;
    JOCTET buffer[64 * 1024] {};
};

ByteDestination &destinationOf(j_compress_ptr encoder)
{
    return *reinterpret_cast<ByteDestination *>(encoder->dest);
}

void startDestination(j_compress_ptr encoder)
{
    ByteDestination &destination = destinationOf(encoder);
    destination.manager.next_output_byte = destination.buffer;
    destination.manager.free_in_buffer = sizeof destination.buffer;
}

boolean emptyDestination(j_compress_ptr encoder)
{
    ByteDestination &destination = destinationOf(encoder);
    destination.bytes->append(reinterpret_cast<const char *>(destination.buffer), sizeof destination.buffer);
    startDestination(encoder);
    return TRUE;
}

void endDestination(j_compress_ptr encoder)
{
    ByteDestination &destination = destinationOf(encoder);
    const auto used = static_cast<qsizetype>(sizeof destination.buffer - destination.manager.free_in_buffer);
    destination.bytes->append(reinterpret_cast<const char *>(destination.buffer), used);
}

// Everything the jump may leave open, kept outside the function that calls setjmp so that
// no C++ object with a destructor lives across it. The decoder and the encoder have traps
// of their own, so a failure is known to be the original's or the new file's.
struct Session {
    FILE *in = nullptr;
    jpeg_decompress_struct decoder {};
    jpeg_compress_struct encoder {};
    JpegErrorTrap decoderTrap;
    JpegErrorTrap encoderTrap;
    std::jmp_buf jump {};
    JOCTET *icc = nullptr;
    unsigned int iccLength = 0;
    ByteDestination destination;
    QByteArray out;
};

void closeSession(Session &session)
{
    jpeg_destroy_decompress(&session.decoder);
    jpeg_destroy_compress(&session.encoder);
    std::free(session.icc);
    if (session.in != nullptr)
        std::fclose(session.in);
    session.in = nullptr;
    session.icc = nullptr;
}

// A failure before the picture's data is read means the original is no YCbCr or grey JPEG
// (notApplicable); after it, a decoder failure means the original is damaged (unreadable)
// and an encoder failure that writing failed.
Outcome run(Session &session, int quality)
{
    volatile bool decoding = false;
    if (setjmp(session.jump) != 0) {
        if (session.decoderTrap.failed)
            return decoding ? Outcome::unreadable : Outcome::notApplicable;
        return Outcome::failed;
    }

    jpeg_decompress_struct &decoder = session.decoder;
    jpeg_compress_struct &encoder = session.encoder;
    jpeg_stdio_src(&decoder, session.in);
    jpeg_save_markers(&decoder, JPEG_APP0 + 2, 0xFFFF); // the ICC profile
    jpeg_read_header(&decoder, TRUE);
    const bool yCbCr = decoder.jpeg_color_space == JCS_YCbCr && decoder.num_components == 3;
    const bool grey = decoder.jpeg_color_space == JCS_GRAYSCALE && decoder.num_components == 1;
    if (!yCbCr && !grey)
        return Outcome::notApplicable;
    jpeg_read_icc_profile(&decoder, &session.icc, &session.iccLength);
    decoder.raw_data_out = TRUE;
    decoding = true;
    jpeg_start_decompress(&decoder);

    session.destination.bytes = &session.out;
    session.destination.manager.init_destination = startDestination;
    session.destination.manager.empty_output_buffer = emptyDestination;
    session.destination.manager.term_destination = endDestination;
    encoder.dest = &session.destination.manager;
    encoder.image_width = decoder.image_width;
    encoder.image_height = decoder.image_height;
    encoder.input_components = decoder.num_components;
    encoder.in_color_space = decoder.jpeg_color_space;
    jpeg_set_defaults(&encoder);
    jpeg_set_colorspace(&encoder, decoder.jpeg_color_space);
    jpeg_set_quality(&encoder, quality, TRUE);
    encoder.raw_data_in = TRUE;
    for (int c = 0; c < decoder.num_components; ++c) {
        encoder.comp_info[c].h_samp_factor = decoder.comp_info[c].h_samp_factor;
        encoder.comp_info[c].v_samp_factor = decoder.comp_info[c].v_samp_factor;
    }
    if (decoder.saw_JFIF_marker) {
        encoder.density_unit = decoder.density_unit;
        encoder.X_density = decoder.X_density;
        encoder.Y_density = decoder.Y_density;
    }
    jpeg_start_compress(&encoder, TRUE);
    if (session.icc != nullptr)
        jpeg_write_icc_profile(&encoder, session.icc, session.iccLength);

    // One row of MCUs at a time, handed from the decoder to the encoder as it is.
    JSAMPARRAY planes[MAX_COMPONENTS] = {};
    for (int c = 0; c < decoder.num_components; ++c) {
        const jpeg_component_info &component = decoder.comp_info[c];
        planes[c] = (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                                 component.width_in_blocks * DCTSIZE,
                                                 static_cast<JDIMENSION>(component.v_samp_factor * DCTSIZE));
    }
    const auto rowsPerCall = static_cast<JDIMENSION>(decoder.max_v_samp_factor * DCTSIZE);
    while (decoder.output_scanline < decoder.output_height) {
        jpeg_read_raw_data(&decoder, planes, rowsPerCall);
        jpeg_write_raw_data(&encoder, planes, rowsPerCall);
    }
    const bool scansComplete = jpegScansComplete(decoder);
    jpeg_finish_decompress(&decoder);
    // Damage the decoder worked around (grey blocks, a file cut short, scans missing) would be
    // baked into the new file; the original is left alone instead. What the warnings say
    // decides, not when they came: a progressive file reports all of its damage before the
    // first row.
    if (session.decoderTrap.pictureWarnings > 0 || !scansComplete)
        return Outcome::unreadable;
    jpeg_finish_compress(&encoder);
    return Outcome::written;
}

} // namespace

JpegTranscode transcodeJpeg(const QString &originalPath, double quality)
{
    const QByteArray in = QFile::encodeName(originalPath);
    Session session;
    session.in = std::fopen(in.constData(), "rb");
    if (session.in == nullptr)
        return {Outcome::notApplicable, {}};
    session.decoder.err = armJpegErrorTrap(session.decoderTrap, session.jump);
    session.encoder.err = armJpegErrorTrap(session.encoderTrap, session.jump);
    jpeg_create_decompress(&session.decoder);
    jpeg_create_compress(&session.encoder);
    const int percent = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    JpegTranscode result{run(session, percent), {}};
    if (result.outcome == Outcome::written)
        result.bytes = std::move(session.out);
    closeSession(session);
    return result;
}

} // namespace vellomar::compress
