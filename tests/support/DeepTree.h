#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace vellomar::testing {

// Makes `levels` nested folders named "d" inside `root` (made relative to one another, so the
// chain may be far longer than a path can be) and a file of `bytes` bytes in the deepest.
// False when any step failed.
[[nodiscard]] bool makeFolderChain(const QString &root, int levels, int64_t bytes);

// A folder for a deep chain: in memory (/dev/shm) where there is one, since a disk's journal
// makes creating and removing tens of thousands of folders take minutes; the test's temporary
// folder otherwise. Removed (with removeTree) by the test itself.
[[nodiscard]] QString chainParentFolder();

// Runs `work` on a thread whose stack is `stackBytes` (1 MiB unless told), as a worker of the
// application would, and waits for it. A walker that recurses once per level crashes here.
void runOnSmallStack(const std::function<void()> &work, unsigned stackBytes = 1u << 20);

// How many descriptors the process has open now, to catch a walk that leaks them.
[[nodiscard]] int openDescriptorCount();

} // namespace vellomar::testing
