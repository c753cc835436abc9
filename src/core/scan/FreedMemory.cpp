#include "core/scan/FreedMemory.h"

#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vellomar::core {

void returnFreedMemory()
{
#if defined(__GLIBC__)
    // Covers every thread's arena, not only the top of the main heap.
    (void)malloc_trim(0);
#endif
}

} // namespace vellomar::core
