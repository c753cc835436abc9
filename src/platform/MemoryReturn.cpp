#include "platform/MemoryReturn.h"

#include <malloc.h>

namespace vellomar::platform {

void returnLargeBlocksWhenFreed()
{
    // Setting the line fixes it: the C library no longer moves it up as blocks are freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

void releaseFreedMemory()
{
    malloc_trim(0);
}

} // namespace vellomar::platform
