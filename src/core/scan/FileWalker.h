#pragma once

#include "core/MediaItem.h"

#include <QDateTime>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace vellomar::core {

// One entry met while listing a root.
struct WalkedEntry {
    QString folder;   // the folder's path as reached through the root, ending in "/"
    QString name;     // last path component
    bool isRegularFile = false;
    int64_t byteSize = 0;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> modifiedAt;
    platform::FileIdentity identity; // two paths with the same device and inode name one file

    // The entry's path: made on demand, since a rescan finds most entries' paths already made.
    [[nodiscard]] QString path() const { return folder + name; }
};

// Lists folders depth first, names in byte order within a folder, skipping hidden entries
// (names that begin with ".") and never following symbolic links below a root. A folder that
// was already listed, through this root or an earlier one (overlapping roots, a root given
// twice, a symbolic link or a bind mount to a listed folder), is not listed again, which also
// keeps a bind-mount loop finite.
//
// Nothing is dropped without being counted: a folder that cannot be listed counts in
// unlistedFolders(), and a name that cannot stand for its file counts in skippedNames() (bytes
// that are not valid in the file-name encoding, which would read back as another name or as
// the same name as another file, and paths too long to open).
//
// Wider than one, helper threads read folders and their entries' statuses ahead of the visit,
// several folders at once and the earliest in walk order first; the visitor still runs on the
// caller's thread, in walk order, and the caller reads a folder itself when no helper has yet.
// Helpers keep at most a bounded number of entries read ahead of the visit.
//
// Descriptors: a folder is opened by its path and held only while its entries are read, so a
// tree of any depth a path can name is walked with a few descriptors.
//
// Not thread-safe; one walker serves one scan on one thread.
class FolderListing;
struct WalkState;

class FileWalker final {
public:
    // With `helpers` and a width above one, folders are read on up to `width` - 1 of those
    // threads besides the caller's; the pool must outlive the walker. A pool busy elsewhere
    // never holds the walk up: the caller reads what no helper has started.
    explicit FileWalker(QThreadPool *helpers = nullptr, int width = 1);
    ~FileWalker();
    Q_DISABLE_COPY_MOVE(FileWalker)

    // Called for every non-hidden entry; returning false stops the walk.
    using Visitor = std::function<bool(const WalkedEntry &entry)>;

    // Walks `root` (a symbolic link as the root itself is followed). Returns false when the
    // visitor stopped the walk.
    bool walk(const QString &root, const Visitor &visitor);

    // Never lists the folder at `path` (an existing folder; anything else is ignored), however
    // it is reached: through a symbolic link, a bind mount or another root. Call before walk().
    void skipFolder(const QString &path);

    [[nodiscard]] int unlistedFolders() const { return m_unlistedFolders; }
    [[nodiscard]] int skippedNames() const { return m_skippedNames; }

private:
    // Visits the entries of `listing` (the folder at `folder`, ending in "/") and the folders
    // below it, in walk order.
    bool visitFolder(const std::shared_ptr<FolderListing> &listing, const QByteArray &folder, const Visitor &visitor);

    QThreadPool *m_helpers = nullptr;
    int m_width = 1;
    std::shared_ptr<WalkState> m_state;
    std::unordered_set<platform::FileIdentity, platform::SameFileHash, platform::SameFileEqual> m_listedFolders;
    int m_unlistedFolders = 0;
    int m_skippedNames = 0;
};

} // namespace vellomar::core
