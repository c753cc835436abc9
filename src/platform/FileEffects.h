#pragma once

#include "platform/Error.h"
#include "platform/FileIdentity.h"
#include "platform/StopTest.h"

#include <QString>

#include <functional>
#include <optional>

// What moves, copies over or removes a file. Only the removal gate, the Quarantine store and
// this layer include this header (scripts/check-file-effects.sh holds the code to it): every
// move away, trash or deletion of a user's file goes through core::RemovalGate, and Vellomar's
// own scratch, staging and download files go through platform/OwnFiles.h, which refuses a path
// that no longer holds the file Vellomar made. No move can overwrite anything, and tests can
// fail any step through the fault seam (platform/FaultInjection.h). All functions are
// thread-safe and block the calling thread.
namespace vellomar::platform {

// Moves the file (or symbolic link) at `source` to `destination`, which must not exist.
// Never replaces an existing entry: a taken destination fails with EEXIST and changes nothing.
// On the same file system this is one no-replace rename. Across file systems, or across two
// mounts of one (the rename fails with EXDEV, the only test of "across"), a regular file is
// copied to a temporary name in the destination folder, synced, given the source's mode,
// access and modification times (as finely as the destination keeps them) and extended
// attributes, renamed into place without replacing, and only then is the source removed:
// renamed aside in its own folder (leavingSourceName), checked to be the file and version
// copied (its change time aside, which a rename moves) and removed, each step relative to the
// source's folder as it was opened before the rename (a folder renamed meanwhile still finds
// its aside). Anything else the rename took (a new version saved over the path at that
// moment) goes back to its name, never over a file, else beside it under a visible name
// ("<name>-restored-<n>.<ext>", fitted to 255 bytes), and the move fails as changed (ESTALE).
// When any step fails, the temporary copy is removed and the source stays where it was; when
// the final removal of the source fails, the source goes back to its name and the new copy is
// removed again, so a failed move never leaves two copies. The copy is removed only once the
// source is back in sight: when it can neither go nor go back (the drive turned read-only, an
// I/O error), the version copied counts as moved (Moved::sourceLeftAside), and a newer version
// fails the move with that error, its copy left at the destination; either way the source
// stays at leavingSourceName() for whoever noted the move to settle at the next start
// (putBackAside). Where the source's file system refuses both no-replace renames and hard
// links (exfat-fuse), the aside's name and the name it goes back to are taken with a plain
// rename once found free, under one lock for the process; every other rename there fails.
// The copy reads from one open descriptor of the source, which must be the version checked
// (MoveSteps::checked, else what the path held when the move began: device, inode, size,
// modification and change times) before the first byte and after the last, and the path must
// still name it right before it is removed; otherwise the copy is removed and the move fails
// with ESTALE ("… changed while it was being moved, so it was left where it is"), keeping the
// newer version at the source. The copy holds a kernel read lease on the source where one can
// be had (platform/ReadLease.h): a file some process has open for writing is not copied, and
// one opened for writing during the copy stops it; either fails with ETXTBSY ("“<name>” is still
// being written, so it was left where it is."), the source whole where it was.
// `stop` is asked before each chunk of such a copy (a large video takes minutes across file
// systems): when it says stop, the temporary copy is removed, the source stays where it was
// and the move fails with ECANCELED; it is asked once more right before the source is removed
// (see MoveSteps).
// Steps asked of the fault seam, in order: Rename(source); after EXDEV: Copy(source),
// Lease(source), Open(temp), Write(temp), SetAttributes(temp), Sync(temp), Rename(temp),
// Remove(source), Remove(aside); when the source must go back: Rename(aside).
[[nodiscard]] Status moveFile(const QString &source, const QString &destination, const StopTest &stop = {});

// A move as moveFile makes it, for a caller that checked the file before, or that notes a
// move across file systems before it starts, so that a kill in the middle can be settled at
// the next start.
struct MoveSteps {
    // Asked before each chunk of a copy across file systems, and once more right before the
    // source is removed: saying stop there removes the copy just placed, so the source stays
    // the one file (ECANCELED).
    StopTest stop;
    // Called once the move turns out to copy, before anything is written, with the hidden
    // temporary name (".vellomar-move-<32 hex>", in the destination's folder) the copy is
    // written under and the destination it is then renamed to.
    std::function<void(const QString &temporaryPath, const QString &destination)> beforeCopy;
    // The version of the source the caller checked. A rename goes only while the source is
    // still it (its change time included) right before; a copy reads only from it. None: the
    // version at the path when the move begins.
    std::optional<FileIdentity> checked;
};
[[nodiscard]] Status moveFile(const QString &source, const QString &destination, const MoveSteps &steps);

// What a move did.
struct Moved {
    MovedBy by = MovedBy::rename;
    // A process opened the source for writing in the instant it was removed after its copy:
    // what it writes now goes to the removed file.
    bool openedAsItLeft = false;
    // The version copied, set aside, could be neither removed nor put back: it is still at
    // leavingSourceName(source), for the next start to remove.
    bool sourceLeftAside = false;
};
// moveFile, telling how the file went (see arrivedAsMoved).
[[nodiscard]] Result<Moved> moveCheckedFile(const QString &source, const QString &destination, const MoveSteps &steps);
// The hidden name (".vellomar-leaving-<32 hex>", in the source's own folder) a move across file
// systems gives its source between the copy's arrival and the source's removal (or its
// settling at the next start, when it could neither go nor go back). The same for
// the same source path, so whoever noted the move finds it after a kill, with nothing more
// noted than the source's path.
[[nodiscard]] QString leavingSourceName(const QString &source);
// Puts `aside` (a file a move or deletion set aside under a hidden name beside `original`)
// back to `original`, never over a file: when that name is taken, beside it under the first
// free "<name>-restored-<n>.<ext>" (fitted to 255 bytes). Works where the file system refuses
// no-replace renames and hard links, as moveFile's last step does. The path it now has; fails
// (and leaves it) when it cannot go back. Asks Rename(aside).
[[nodiscard]] Result<QString> putBackAside(const QString &aside, const QString &original);
// Whether `path` is a name a move across file systems gives its copy while it is written.
[[nodiscard]] bool isMoveTemporaryName(const QString &path);

// Copies the regular file at `source` to `destination`, which must not exist, the way a move
// across file systems copies: to a temporary name in the destination folder, synced, with the
// source's mode, access and modification times and extended attributes, then renamed into
// place without replacing, read from the checked version under a read lease as moveFile
// reads (ESTALE, ETXTBSY). A taken destination fails with EEXIST and changes nothing; on any
// failure the temporary copy is removed and nothing is left at the destination. A source that
// is not a regular file fails with EINVAL. A copy stopped by `stop` (asked before each chunk)
// fails with ECANCELED and leaves nothing at the destination.
// Steps asked of the fault seam, in order: Copy(source), Lease(source), Open(temp),
// Write(temp), SetAttributes(temp), Sync(temp), Rename(temp).
[[nodiscard]] Status copyFile(const QString &source, const QString &destination, const StopTest &stop = {});
// The same with the version checked and the temporary name told before anything is written.
[[nodiscard]] Status copyFile(const QString &source, const QString &destination, const MoveSteps &steps);

// Removes the partial copies and temporary files that an interrupted move or atomic write of
// this code left in a folder (hidden names ".vellomar-move-…" and ".<name>.vellomar-write-…"),
// and nothing else. Returns how many went (none for an empty or relative folder path). Asks
// Remove(path) for each.
int removeMoveLeftovers(const QString &folderPath);

// Every removal below refuses (EINVAL) a path that is empty or relative before it touches
// anything: such a path names the working directory or something in it, and an empty folder
// path that reached a removal (a folder that could not be made on a full disk) would
// otherwise take the process's working directory with it. This is that check.
[[nodiscard]] Status refuseRelativeRemoval(const QString &path);

// Removes one regular file without following a symbolic link: a link, a folder or anything
// else that is not a regular file fails with an error and nothing is removed. Asks Remove(path).
[[nodiscard]] Status removeRegularFile(const QString &path);

// Removes a file, a link or a whole folder with its contents; links are removed, never their
// targets, and a folder something is mounted on is refused (EBUSY) before anything inside it
// is touched. Asks the fault seam Remove(path) for every entry it removes. Stops at the first
// failure, which is returned; what was removed before it stays removed.
[[nodiscard]] Status removeTree(const QString &path);
// removeTree for the entry `name` (one name, no slash) of the folder open as `folderFd`, so a
// folder on the way swapped for a link after the caller opened it cannot redirect the removal.
// `path` is the entry's path, for the fault seam and the messages. The descriptor stays open.
[[nodiscard]] Status removeTreeAt(int folderFd, const QString &name, const QString &path);

} // namespace vellomar::platform
