#pragma once

#include "platform/Error.h"
#include "platform/FileIdentity.h"
#include "platform/FileListing.h"
#include "platform/StopTest.h"

#include <QMutex>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>

// Walking and measuring whole folders, for every engine that does so (sizing for housekeeping,
// the utilities and the Trash, the rules planner); removeTree in platform/FileEffects.h walks
// the same way. One walker underneath: it keeps its own stack instead of recursing, so a
// folder chain of any depth neither exhausts the thread's stack nor the descriptor limit; it
// opens each folder relative to its parent and never follows a symbolic link below the root
// (a link counts 0 and is never entered); FIFOs, sockets and devices count 0 and are never
// opened. Names within a folder come in byte order. Thread-safe; blocks the caller.
namespace vellomar::platform {

// The folders one job has entered, by device and inode, so a folder reached twice (a bind
// mount of a folder inside the same root) is entered and counted once. Share one between the
// walks of one job; thread-safe.
class FolderVisits final {
public:
    FolderVisits() = default;
    Q_DISABLE_COPY_MOVE(FolderVisits)

    // True the first time a folder (its device and inode) is offered, false after.
    [[nodiscard]] bool firstVisit(const FileIdentity &folder);

private:
    QMutex m_mutex;
    std::unordered_set<FileIdentity, SameFileHash, SameFileEqual> m_seen;
};

struct TreeWalkOptions {
    bool skipHidden = false;      // names beginning with "." are neither reported nor entered
    bool followRootLink = false;  // a link given as the root itself is followed (never one below)
    StopTest stop;                // none: the walk runs to its end
    FolderVisits *visits = nullptr; // none: the walk keeps its own
};

// One entry met by walkTree. Valid during the visit only.
struct TreeEntry {
    QString name;
    EntryType type = EntryType::other;
    int64_t byteSize = 0; // a regular file's size; 0 for anything else
    int depth = 1;        // 1 for the root's own entries
    const QString *folder = nullptr;
    // False when the name on disk is not valid UTF-8: `name` then holds replacement characters
    // and path() may name another file, or none.
    bool nameIsExact = true;
    // Which file or folder it is (a link as itself; a folder something is mounted on as the
    // mounted folder), so a walk can tell a second path to a known file.
    FileIdentity identity;

    // Built on demand: a deep walk that needs no paths does not pay for them.
    [[nodiscard]] QString path() const { return childPath(*folder, name); }
};

// What the visitor of walkTree wants next.
enum class TreeStep {
    next,  // go on; a folder is entered
    skip,  // go on without entering this folder
    stop,  // end the walk
};

// Visits every entry below the folder `root` depth first, a folder's entry before its
// contents. A folder that cannot be read is passed over and the walk goes on; nothing is
// reported when `root` is not a folder. Asks the fault seam Read(folder) for every folder it
// reads. False when stopped (by the visitor or options.stop).
bool walkTree(const QString &root, const TreeWalkOptions &options, const std::function<TreeStep(const TreeEntry &)> &visit);

// The total size of the regular files below `path`, or its own size when it is a regular file;
// a link (unless options.followRootLink) and anything unreadable count 0. None when stopped.
[[nodiscard]] std::optional<int64_t> measureTree(const QString &path, const TreeWalkOptions &options);

// measureTree with default options: hidden entries count, nothing stops it.
[[nodiscard]] int64_t treeByteSize(const QString &path);

// Whether `path` is a real folder (not a link to one).
[[nodiscard]] bool isRealDirectory(const QString &path);

} // namespace vellomar::platform
