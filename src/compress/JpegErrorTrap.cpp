#include "compress/JpegErrorTrap.h"

#include <jerror.h>

namespace vellomar::compress {
namespace {

// The end-of-image marker.
constexpr int kEndMarker = 0xD9;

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
    const int scansBegun = info->is_decompressor ? reinterpret_cast<j_decompress_ptr>(info)->input_scan_number : 0;
    if (jpegWarningDamagesPicture(trap.manager, scansBegun))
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

bool jpegWarningDamagesPicture(const jpeg_error_mgr &manager, int scansBegun)
{
    switch (manager.msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
        return false;
    case JWRN_EXTRANEOUS_DATA:
        // Its second parameter is the marker the skipped bytes came before. Before the first
        // scan's header they lie among the tables, outside every scan, and the picture decodes
        // to the same pixels without them. Once a scan's data has begun, libjpeg cannot tell
        // bytes between segments from bytes garbled or inserted inside the scan: a scan whose
        // data stops making sense ends early, and the rest of it is skipped as stray bytes
        // before the next table, scan header or restart marker. Only the end marker keeps
        // stray bytes before it harmless, as the padding some cameras write.
        return manager.msg_parm.i[1] != kEndMarker && scansBegun > 0;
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
