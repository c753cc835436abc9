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
    bool failed = false;
};

// Readies `trap` to jump to `jump`; returns the manager to hand to a decoder or an encoder.
jpeg_error_mgr *armJpegErrorTrap(JpegErrorTrap &trap, std::jmp_buf &jump);

} // namespace vellomar::compress
