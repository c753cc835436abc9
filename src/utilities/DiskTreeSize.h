#pragma once

#include "utilities/UtilityOperation.h"

#include <cstdint>
#include <optional>

#include <dirent.h>

namespace vellomar::utilities {

struct FolderSize {
    int64_t bytes = 0;      // the regular files at every depth, hidden ones included
    int visibleEntries = 0; // direct entries whose name does not begin with "."
};

// Sizes an open folder whole for Disk Analysis: the logical sizes of every regular file below
// it, links never followed, unreadable subfolders passed over. Polls `isCancelled` at every
// entry and gives none once it answers true, so a stopped walk never sizes on for minutes.
[[nodiscard]] std::optional<FolderSize> folderByteSize(DIR *folder, const CancelTest &isCancelled);

} // namespace vellomar::utilities
