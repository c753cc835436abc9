#pragma once

namespace vellomar::platform {

// Makes every allocation of 256 KiB or more a mapping of its own, returned to the system the
// moment it is freed. The C library otherwise raises that line to each large block freed (up
// to 32 MiB), after which pictures, frames and decoder buffers come from its arenas and stay
// resident long after the screens that used them have gone. Call once at start-up, before
// other threads run.
void returnLargeBlocksWhenFreed();

// Hands the free memory the allocator still holds back to the system. Housekeeping's memory
// relief calls it. Any thread.
void releaseFreedMemory();

} // namespace vellomar::platform
