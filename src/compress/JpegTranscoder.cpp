#include "compress/JpegTranscoder.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace vellomar::compress {
namespace {

// libjpeg reports errors by calling error_exit, which must not return; it jumps back here.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorJump *>(info->err)->jump, 1);
}

void stayQuiet(j_common_ptr, int) {}

// Everything the jump may leave open, kept outside the function that calls setjmp so that
// no C++ object with a destructor lives across it.
struct Session {
    FILE *in = nullptr;
    FILE *out = nullptr;
    jpeg_decompress_struct decoder {};
    jpeg_compress_struct encoder {};
    ErrorJump errors {};
    JOCTET *icc = nullptr;
    unsigned int iccLength = 0;
};

void closeSession(Session &session)
{
    jpeg_destroy_decompress(&session.decoder);
    jpeg_destroy_compress(&session.encoder);
    std::free(session.icc);
    if (session.in != nullptr)
        std::fclose(session.in);
    if (session.out != nullptr)
        std::fclose(session.out);
    session.in = session.out = nullptr;
    session.icc = nullptr;
}

// A failure before the new file was opened means the original is no YCbCr or grey JPEG that
// decodes (notApplicable); one after it, that writing failed.
JpegTranscode run(Session &session, const char *outPath, int quality)
{
    volatile bool writing = false;
    if (setjmp(session.errors.jump) != 0)
        return writing ? JpegTranscode::failed : JpegTranscode::notApplicable;

    jpeg_decompress_struct &decoder = session.decoder;
    jpeg_compress_struct &encoder = session.encoder;
    jpeg_stdio_src(&decoder, session.in);
    jpeg_save_markers(&decoder, JPEG_APP0 + 2, 0xFFFF); // the ICC profile
    jpeg_read_header(&decoder, TRUE);
    const bool yCbCr = decoder.jpeg_color_space == JCS_YCbCr && decoder.num_components == 3;
    const bool grey = decoder.jpeg_color_space == JCS_GRAYSCALE && decoder.num_components == 1;
    if (!yCbCr && !grey)
        return JpegTranscode::notApplicable;
    jpeg_read_icc_profile(&decoder, &session.icc, &session.iccLength);
    decoder.raw_data_out = TRUE;
    jpeg_start_decompress(&decoder);

    session.out = std::fopen(outPath, "wb");
    if (session.out == nullptr)
        return JpegTranscode::failed;
    writing = true;
    jpeg_stdio_dest(&encoder, session.out);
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
    jpeg_finish_compress(&encoder);
    jpeg_finish_decompress(&decoder);
    const bool flushed = std::fflush(session.out) == 0 && std::ferror(session.out) == 0;
    return flushed ? JpegTranscode::written : JpegTranscode::failed;
}

} // namespace

JpegTranscode transcodeJpeg(const QString &originalPath, const QString &newPath, double quality)
{
    const QByteArray in = QFile::encodeName(originalPath);
    const QByteArray out = QFile::encodeName(newPath);
    Session session;
    session.in = std::fopen(in.constData(), "rb");
    if (session.in == nullptr)
        return JpegTranscode::notApplicable;
    session.decoder.err = jpeg_std_error(&session.errors.manager);
    session.encoder.err = &session.errors.manager;
    session.errors.manager.error_exit = jumpBack;
    session.errors.manager.emit_message = stayQuiet;
    jpeg_create_decompress(&session.decoder);
    jpeg_create_compress(&session.encoder);
    const int percent = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    JpegTranscode result = run(session, out.constData(), percent);
    if (session.out != nullptr && std::fclose(session.out) != 0 && result == JpegTranscode::written)
        result = JpegTranscode::failed;
    session.out = nullptr;
    closeSession(session);
    return result;
}

} // namespace vellomar::compress
