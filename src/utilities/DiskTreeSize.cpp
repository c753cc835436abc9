/*
 * Adds up file sizes by walking an open folder depth first, one recursive call per subfolder. Each
 * level looks up and opens its entries relative to the parent's descriptor, not by a full path.
 * The caller keeps ownership of the folder it passes in, while those opened on the way down are
 * closed here.
 */
#include "utilities/DiskTreeSize.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace vellomar::utilities {
namespace {

bool isDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Adds the regular files below `folder` to `bytes`; false when cancelled.
bool addFolder(DIR *folder, const CancelTest &isCancelled, int64_t &bytes, int *visibleEntries)
{
    const int fd = ::dirfd(folder);
    while (const dirent *entry = ::readdir(folder)) {
        if (isDotOrDotDot(entry->d_name))
            continue;
        if (isCancelled())
            return false;
        // Only the outermost call passes a counter, so entries deeper down add bytes but no count.
        if (visibleEntries && entry->d_name[0] != '.')
            ++*visibleEntries;
        // Some file systems report DT_UNKNOWN, so the stat settles the type; a regular file needs
        // it anyway for its size.
        unsigned char type = entry->d_type;
        struct stat info {};
        if (type == DT_UNKNOWN || type == DT_REG) {
            if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISREG(info.st_mode)) {
                bytes += int64_t(info.st_size);
                continue;
            }
            type = S_ISDIR(info.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type != DT_DIR)
            continue;
        const int child = ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            continue;
        // On success the stream owns `child` and closedir closes it; on failure the descriptor
        // must be closed by hand.
        DIR *childFolder = ::fdopendir(child);
        if (!childFolder) {
            ::close(child);
            continue;
        }
        const bool finished = addFolder(childFolder, isCancelled, bytes, nullptr);
        ::closedir(childFolder);
        // Tested after closedir, so a cancelled walk still closes each level on its way up.
        if (!finished)
            return false;
    }
    return true;
}

} // namespace

std::optional<FolderSize> folderByteSize(DIR *folder, const CancelTest &isCancelled)
{
    FolderSize size;
    if (!addFolder(folder, isCancelled, size.bytes, &size.visibleEntries))
        return std::nullopt;
    return size;
}

} // namespace vellomar::utilities
