#include "compress/JpegErrorTrap.h"

#include <jerror.h>

namespace vellomar::compress {
namespace {

// The restart markers RST0 … RST7, which sit inside a scan's coded data.
constexpr int kFirstRestartMarker = 0xD0;
constexpr int kLastRestartMarker = 0xD7;

JpegErrorTrap &trapOf(j_common_ptr info)
{
    // The manager is the trap's first member.
    return *reinterpret_cast<JpegErrorTrap *>(info->err);
}

[[noreturn]] void jumpBack(j_common_ptr info)
{
    JpegErrorTrap &trap = trapOf(info);
    trap.failed = true;
    std::longjmp(*trap.jump, 1);
}

void countWarnings(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    JpegErrorTrap &trap = trapOf(info);
    ++trap.warnings;
    if (jpegWarningDamagesPicture(trap.manager))
        ++trap.pictureWarnings;
}

} // namespace

jpeg_error_mgr *armJpegErrorTrap(JpegErrorTrap &trap, std::jmp_buf &jump)
{
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = jumpBack;
    trap.manager.emit_message = countWarnings;
    trap.jump = &jump;
    trap.warnings = 0;
    trap.pictureWarnings = 0;
    trap.failed = false;
    return &trap.manager;
}

bool jpegWarningDamagesPicture(const jpeg_error_mgr &manager)
{
    switch (manager.msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
        return false;
    case JWRN_EXTRANEOUS_DATA: {
        // The parameters are the count of bytes skipped and the marker they came before. Bytes
        // skipped before a marker read between segments (a table, a frame or scan header, the
        // end) lie outside every scan's coded data: the picture decodes to the same pixels
        // without them. Before a restart marker they sit inside a scan, where coded data was
        // lost or garbled.
        const int marker = manager.msg_parm.i[1];
        return marker >= kFirstRestartMarker && marker <= kLastRestartMarker;
    }
    default:
        return true;
    }
}

bool jpegScansComplete(const jpeg_decompress_struct &decoder)
{
    if (!decoder.progressive_mode)
        return true;
    if (decoder.coef_bits == nullptr)
        return false;
    // -1: never coded; above 0: its last refinement scans are missing.
    for (int component = 0; component < decoder.num_components; ++component)
        for (int coefficient = 0; coefficient < DCTSIZE2; ++coefficient)
            if (decoder.coef_bits[component][coefficient] != 0)
                return false;
    return true;
}

} // namespace vellomar::compress
