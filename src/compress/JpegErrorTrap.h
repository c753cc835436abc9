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

// Whether the warning `manager` holds now says the picture is not all there, `scansBegun` scan
// headers into the file (libjpeg's input_scan_number). A missing end marker alone, stray bytes
// before the first scan's header or before the end marker, and the header's own complaints (an
// unknown JFIF revision or Adobe transform, a bad ICC marker) leave every coded block decoded.
// Every warning about the entropy-coded data (a marker hit before the data ended, a bad Huffman
// or arithmetic code, a restart out of step), stray bytes anywhere else once a scan's data has
// begun (libjpeg reports bytes garbled inside a scan so), and every other warning do not.
[[nodiscard]] bool jpegWarningDamagesPicture(const jpeg_error_mgr &manager, int scansBegun);

// Whether every coefficient of a progressive picture was refined to its last bit by the scans
// read so far (libjpeg's coef_bits): a file whose last scans are missing decodes with no
// warning but not at its full quality. Always true for a sequential picture. To be asked
// after jpeg_start_decompress, which reads all of a progressive file's scans, and before
// jpeg_finish_decompress frees what it asks.
[[nodiscard]] bool jpegScansComplete(const jpeg_decompress_struct &decoder);

} // namespace vellomar::compress
