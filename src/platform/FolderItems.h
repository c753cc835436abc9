#pragma once

#include "platform/FileIdentity.h"
#include "platform/FileListing.h"

#include <QByteArray>

#include <sys/types.h>

#include <vector>

// The one place that reads a folder's names and looks at each entry, shared by the listing
// (FileListing.h) and the tree walker (FileTree.h). Platform-internal: engines use those two.
namespace vellomar::platform::detail {

struct FolderItem {
    QByteArray name; // as the file system has it
    EntryType type = EntryType::other;
    int64_t byteSize = 0; // regular files only
    FileIdentity identity; // device and inode tell a folder reached twice
    bool isMountRoot = false; // a folder something is mounted on (a bind mount included)
    std::optional<QDateTime> modifiedAt; // when read (ItemDates::read)
    std::optional<QDateTime> createdAt;
};

// Whether an item's dates are read: a listing shows them, a walk that sizes or removes never
// looks at them and spares converting them for every entry.
enum class ItemDates { skip, read };

// Reads the open folder `folderFd` (left open, read from its start, its position left at the
// end) into `items`, in byte order of the names, links looked at as links. Returns 0, or the
// errno that stopped the reading.
[[nodiscard]] int readFolderAt(int folderFd, bool skipHidden, ItemDates dates, std::vector<FolderItem> &items);

// Looks at `name` in the folder `parentFd` as one item; `followLink` follows a link. 0 or errno.
[[nodiscard]] int lookAt(int parentFd, const QByteArray &name, bool followLink, FolderItem &item);

} // namespace vellomar::platform::detail
