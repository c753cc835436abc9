#include "compress/JpegErrorTrap.h"

namespace vellomar::compress {
namespace {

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
    if (level < 0)
        ++trapOf(info).warnings;
}

} // namespace

jpeg_error_mgr *armJpegErrorTrap(JpegErrorTrap &trap, std::jmp_buf &jump)
{
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = jumpBack;
    trap.manager.emit_message = countWarnings;
    trap.jump = &jump;
    trap.warnings = 0;
    trap.failed = false;
    return &trap.manager;
}

} // namespace vellomar::compress
