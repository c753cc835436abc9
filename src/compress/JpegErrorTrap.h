#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace vellomar::compress {

// libjpeg reports an error by calling error_exit, which must not return: the trap jumps back
// to the caller's setjmp. Warnings (damaged data the library papered over, such as a file
// that ends before its end marker) are counted instead of printed, so callers can refuse them.
struct JpegErrorTrap {
    jpeg_error_mgr manager {};
    std::jmp_buf *jump = nullptr;
    int warnings = 0;
    // The warnings that say the coded picture itself is damaged or missing data, told apart
    // by their codes (jpegWarningDamagesPicture), whenever they come.
    int pictureWarnings = 0;
    bool failed = false;
};

// Readies `trap` to jump to `jump`; returns the manager to hand to a decoder or an encoder.
jpeg_error_mgr *armJpegErrorTrap(JpegErrorTrap &trap, std::jmp_buf &jump);

// Whether the warning `manager` holds now says the picture is not all there. A missing end
// marker alone, and stray bytes before a marker read between segments (a table, a frame or
// scan header, the end marker), leave every coded block decoded, as do the header's own
// complaints (an unknown JFIF revision or Adobe transform, a bad ICC marker). Every warning
// about the entropy-coded data (a marker hit before the data ended, a bad Huffman or
// arithmetic code, stray bytes before a restart marker, a restart out of step) and every
// other warning does not.
[[nodiscard]] bool jpegWarningDamagesPicture(const jpeg_error_mgr &manager);

// Whether every coefficient of a progressive picture was refined to its last bit by the scans
// read so far (libjpeg's coef_bits): a file whose last scans are missing decodes with no
// warning but not at its full quality. Always true for a sequential picture. To be asked
// after jpeg_start_decompress, which reads all of a progressive file's scans, and before
// jpeg_finish_decompress frees what it asks.
[[nodiscard]] bool jpegScansComplete(const jpeg_decompress_struct &decoder);

} // namespace vellomar::compress
