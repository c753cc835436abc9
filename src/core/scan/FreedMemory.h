#pragma once

namespace vellomar::core {

// Hands the memory freed so far back to the system. The allocator keeps freed memory for
// reuse, per thread; after a scan's large structures are freed (old index entries, listing
// buffers), much of it would stay resident yet serve none of the later, differently sized
// allocations, and the next scan's peak would stack on top of it. Costs a walk over the free
// memory (tens of milliseconds after a large scan); call it only after large frees.
// Thread-safe; never fails (does nothing where the allocator offers no such call).
void returnFreedMemory();

} // namespace vellomar::core
