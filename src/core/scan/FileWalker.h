#pragma once

#include "core/MediaItem.h"

#include <QDateTime>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

namespace vellomar::core {

// One entry met while listing a root.
struct WalkedEntry {
    QString path;     // as reached through the root
    QString name;     // last path component
    bool isRegularFile = false;
    int64_t byteSize = 0;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> modifiedAt;
    platform::FileIdentity identity; // two paths with the same device and inode name one file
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
// Descriptors: at most a bounded number of folders (a share of the descriptors free when the
// walk starts) are held open at once; deeper folders are listed through their full path with
// one descriptor at a time, so a tree of any depth a path can name is walked.
//
// Not thread-safe; one walker serves one scan on one thread.
class SortedNames;
struct EntryStatus;

class FileWalker final {
public:
    // With `helpers`, the entries of large folders are looked at on those threads (the
    // visitor still runs on the caller's thread, in order); the pool must outlive the walker.
    // At most `width` threads (this one included) ask for statuses at once.
    explicit FileWalker(QThreadPool *helpers = nullptr, int width = 1);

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
    // Lists the open folder `fd` (closed here) whose path is `folder`; with fd -1 the folder
    // is opened and its entries looked up by full path.
    bool walkFolder(int fd, const QByteArray &folder, const Visitor &visitor);

    void statusesInParallel(int base, qsizetype prefixLength, const SortedNames &names, size_t first,
                            std::vector<EntryStatus> &statuses) const;

    QThreadPool *m_helpers = nullptr;
    int m_width = 1;
    std::unordered_set<platform::FileIdentity, platform::SameFileHash, platform::SameFileEqual> m_listedFolders;
    int m_heldFolders = 0;
    int m_maxHeldFolders = 0;
    int m_unlistedFolders = 0;
    int m_skippedNames = 0;
};

} // namespace vellomar::core
