#pragma once

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

struct statx;

namespace vellomar::platform {

// Which file sits at a path, and which version of it, as far as a later check can tell another
// file or a changed one from it: device and inode name the file; size and the modification and
// change times tell whether its content may have changed. Nobody can set a change time back,
// so a file edited and given its old size and times again still reads as another version.
// All zero (unknown) for a file nobody has looked at.
struct FileIdentity {
    enum class Kind : uint8_t { unknown, regularFile, directory, symbolicLink, other };

    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t byteSize = 0;
    int64_t modifiedNanoseconds = 0; // since 1970
    int64_t changedNanoseconds = 0;  // since 1970
    Kind kind = Kind::unknown;

    // Whether anybody looked at a file to fill this in.
    [[nodiscard]] bool known() const { return device != 0 || inode != 0; }
    [[nodiscard]] bool isRegularFile() const { return kind == Kind::regularFile; }
    // The same file (device and inode), whatever its version.
    [[nodiscard]] bool isSameFile(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode;
    }
    // The same file with the same size and modification time (the change time may differ, as
    // it does after reading extended attributes for a copy on some file systems).
    [[nodiscard]] bool isUnchanged(const FileIdentity &other) const
    {
        return isSameFile(other) && byteSize == other.byteSize && modifiedNanoseconds == other.modifiedNanoseconds;
    }
    // Equal: the same file, same kind, same size, same modification and change times.
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// For sets of files rather than versions: hashes and compares device and inode only.
struct SameFileHash {
    size_t operator()(const FileIdentity &identity) const noexcept
    {
        return std::hash<uint64_t>{}(identity.inode * 0x9E3779B97F4A7C15ULL ^ identity.device);
    }
};
struct SameFileEqual {
    bool operator()(const FileIdentity &a, const FileIdentity &b) const noexcept { return a.isSameFile(b); }
};

// How a move placed its file: renamed (the same file, device and inode) or, when the rename
// fails with EXDEV (another file system, or another mount of the same one), copied from the
// checked file into another file.
enum class MovedBy : uint8_t { rename, copy };

// Whether what a move left at its destination (`arrived`) is the entry that was checked just
// before it (`checked`), judged by how it moved rather than by times a destination may not
// hold. A rename keeps the file: the same device and inode, kind, size and modification time
// (its change time moves). A copy is another file, written from the checked file's own
// descriptor (the move compared that one with `checked` before the first byte and after the
// last): it keeps the kind and the size, and the modification time only as finely as the
// destination keeps times (whole seconds on ext4 with small inodes, 2 s on FAT, 10 ms on exFAT).
// Nothing at the destination (it left again at once) is no difference: there is nothing to put
// back. A folder is the same folder whatever is inside.
[[nodiscard]] bool arrivedAsMoved(const FileIdentity &checked, const std::optional<FileIdentity> &arrived, MovedBy movedBy);

// Whether what a rename left (`after`) is the entry `before` describes, as far as a rename keeps
// it: the same file, kind, size and modification time (a rename moves the change time); a
// folder, the same folder. False when nothing is there.
[[nodiscard]] bool sameAfterRename(const FileIdentity &before, const std::optional<FileIdentity> &after);

// Whether the entry at `path` is still the version `checked` holds: the same file and kind,
// the same size, modification and change times (nobody can set a change time back, so a file
// saved in place and given its old size and times again is another version). For a folder,
// the same folder. False when nothing is there.
[[nodiscard]] bool isStillVersion(const FileIdentity &checked, const std::optional<FileIdentity> &now);

// Whether `time`, read from a file on a destination, is not before `reference` as finely as
// the destination keeps times (at most the 2 s arrivedAsMoved allows): a copy that changed
// after the source last did reads the same second as it on a destination that keeps whole
// seconds.
[[nodiscard]] bool notBeforeAsKept(int64_t timeNanoseconds, int64_t referenceNanoseconds);

// The identity of what is at `path`, read with statx without following a symbolic link (a
// link reports itself, kind symbolicLink). None when nothing is at the path or it cannot be
// looked at. Thread-safe.
[[nodiscard]] std::optional<FileIdentity> fileIdentity(const QString &path);
// The identity of what `path` leads to, symbolic links followed (the path itself and every
// folder on it), as the file system follows them when it acts on the path. None when nothing
// is there, a link dangles or it cannot be looked at. Thread-safe.
[[nodiscard]] std::optional<FileIdentity> followedFileIdentity(const QString &path);
// Whether the file system holding `path` (links followed) keeps a file's inode number for
// good. FAT and exFAT do not: their numbers change at every mount, and within one; nor does a
// FUSE file system (exfat-fuse) as far as can be told. True when it cannot be told (nothing at
// the path), as for most file systems. Thread-safe.
[[nodiscard]] bool keepsInodeNumbers(const QString &path);
// The identities of the folders that hold `path`, nearest first, up to the root, as the file
// system has them now: the folder the path's parent leads to (links followed, as an act on
// the path follows them; when it does not exist, the nearest one above it that does), then
// each folder above that one through "..", so a link on the way counts where it leads, never
// where its own name lies. Empty when no folder on the path can be opened. Thread-safe.
[[nodiscard]] QList<FileIdentity> enclosingFolderIdentities(const QString &path);
// The identity of the opened file `fd`. None when its status cannot be read.
[[nodiscard]] std::optional<FileIdentity> fileIdentity(int fd);
// The identity a statx result describes (it must hold type, size, inode and both times).
[[nodiscard]] FileIdentity identityOfStatus(const struct ::statx &info);

// The identity of what is at `path` when it is a regular file (a link is not followed, so a
// link to a file gives none); none for anything else.
[[nodiscard]] std::optional<FileIdentity> regularFileIdentity(const QString &path);
// The same for an opened file: none for a FIFO, a device, a folder.
[[nodiscard]] std::optional<FileIdentity> regularFileIdentity(int fd);

} // namespace vellomar::platform
