/*
 * Judges JPEG bytes by decoding them to the end with libjpeg and throwing the pixels away. Both
 * public checks share decode, which leaves its warning counts and scan state in a Check; they
 * differ only in which of these they accept.
 */
#include "compress/JpegSoundness.h"

#include "compress/JpegErrorTrap.h"

#include <vector>

namespace vellomar::compress {
namespace {

// Kept outside the function that calls setjmp, so no C++ object with a destructor lives
// across the jump.
struct Check {
    jpeg_decompress_struct decoder {};
    JpegErrorTrap trap;
    std::jmp_buf jump {};
    bool scansComplete = false;
};

// A libjpeg error jumps back to the setjmp, which then returns nonzero and yields false. The row
// buffer belongs to the caller, so the jump skips no destructor.
bool decodeToTheEnd(Check &check, const QByteArray &bytes, std::vector<JSAMPLE> &row)
{
    if (setjmp(check.jump) != 0)
        return false;
    jpeg_decompress_struct &decoder = check.decoder;
    jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&decoder, TRUE) != JPEG_HEADER_OK)
        return false;
    decoder.scale_num = 1;
    decoder.scale_denom = 8;
    decoder.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&decoder);
    // The output size is known only after jpeg_start_decompress has applied the scale: a picture
    // 4000 pixels wide needs a row of 500.
    row.resize(static_cast<size_t>(decoder.output_width) * static_cast<size_t>(decoder.output_components));
    JSAMPROW rows[1] = {row.data()};
    while (decoder.output_scanline < decoder.output_height)
        jpeg_read_scanlines(&decoder, rows, 1);
    check.scansComplete = jpegScansComplete(decoder);
    // Reads on to the end marker, so warnings about the file's tail are counted before the callers
    // look.
    jpeg_finish_decompress(&decoder);
    return true;
}

// Decodes the whole file; false on an error.
bool decode(Check &check, const QByteArray &bytes)
{
    if (!looksLikeJpeg(bytes))
        return false;
    check.decoder.err = armJpegErrorTrap(check.trap, check.jump);
    jpeg_create_decompress(&check.decoder);
    std::vector<JSAMPLE> row;
    const bool decoded = decodeToTheEnd(check, bytes, row);
    // Reached after success and after a jump alike, so the decoder is freed either way.
    jpeg_destroy_decompress(&check.decoder);
    return decoded;
}

} // namespace

bool looksLikeJpeg(const QByteArray &bytes)
{
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF
        && static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

bool jpegDecodesWhole(const QByteArray &bytes)
{
    Check check;
    return decode(check, bytes) && check.trap.warnings == 0;
}

bool jpegPictureIsWhole(const QByteArray &bytes)
{
    Check check;
    return decode(check, bytes) && check.trap.pictureWarnings == 0 && check.scansComplete;
}

} // namespace vellomar::compress
