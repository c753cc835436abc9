#pragma once

#include "core/files/QuarantinePlaces.h"
#include "platform/Error.h"
#include "platform/FileIdentity.h"
#include "platform/StopTest.h"
#include "platform/Trash.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>

namespace vellomar::core {

struct GateStep;
struct QuarantineRecord;

// What an engine asks to take away: the path, and the identity it saw when it listed, planned
// or opened the file (none: nothing to compare, only the protected places are checked).
// `seenWhen` ends the refusal text "changed since … — scan again": "the scan", "it was
// listed", "it was planned".
struct RemovalRequest {
    QString path;
    std::optional<platform::FileIdentity> seen;
    QString seenWhen = QStringLiteral("the scan");
};

// What really happened to one request.
struct RemovalOutcome {
    enum class Kind { trashed, deleted, moved, copied, quarantined, refusedChanged, refusedProtected, failed };
    Kind kind = Kind::failed;
    // Where the file now is (the Trash's files/ entry, the move's or the copy's target).
    QString newPath;
    // The bytes of what left (or was copied), measured at the moment it did: a regular file's
    // size, or the regular files below a folder (links count 0). 0 when nothing left.
    int64_t bytes = 0;
    // Why nothing happened, with the text to show; none when ok().
    std::optional<platform::Error> error;
    // A move that copied: a process opened the file for writing in the instant its source was
    // removed, so what it writes now goes to the removed file.
    bool openedAsItLeft = false;

    [[nodiscard]] bool ok() const { return !error && kind != Kind::refusedChanged && kind != Kind::refusedProtected && kind != Kind::failed; }
    [[nodiscard]] bool refused() const { return kind == Kind::refusedChanged || kind == Kind::refusedProtected; }
    // The error's text, or empty.
    [[nodiscard]] QString message() const { return error ? error->message : QString(); }
};

// The one place that decides, just before it happens, whether a user's file may leave its
// place, and that reports what really happened. Every move away, trash, permanent deletion,
// copy and rename an engine makes of a user's file comes through here; the Quarantine store
// asks checkBeforeQuarantine() just before each file moves into it.
//
// Before acting it:
//  - refuses the protected places (refusedProtected): the home folder itself and every folder
//    above it (the user's and, in an automated run, the fixture home); each standard user
//    folder itself (HomeLayout), not its contents; the application's own folders (support,
//    cache, config), any folder holding one, and what is in the support and settings folders
//    (the cache holds only Vellomar's scratch files); every Quarantine folder
//    (the store's own and the chosen one; a folder that only received parked files is not
//    one) and any folder holding one; every file the manifest records, and any folder
//    holding one (a chosen Quarantine folder may be any folder, so its other files stay the
//    user's); the store's own state
//    files (manifest, intent note, the gate's and Compress's journals) and whatever lies in
//    Vellomar's own Quarantine folder, also reached by another path; the Trash folders;
//    the outputs a running compress run registered (protectOutputs); in an automated run,
//    everything outside the fixture home and Vellomar's own cache and temporary folders.
//    Paths are compared with
//    the folders holding them resolved, so a link cannot lead around a protection; and since
//    a second path (a bind mount, a hard link) reaches the same file whatever its path says,
//    identities (device and inode) are compared as well: a recorded file by the inode the
//    manifest stored for it, while the record's stored path still leads to that very file (a
//    device number is not a drive's for good, and a deleted stored file frees its inode
//    number), or, when that path leads nowhere (a folder above it renamed), by its device,
//    inode, size and modification time; each protected folder against the entry itself and, for the
//    folders whose contents are protected (and the automated run's fence), against every
//    folder above it as the path leads now; and a folder is refused when the walk its
//    removal would make meets a protected file or folder anywhere below it, before anything
//    in it is touched.
//  - re-reads the identity (without following a link): when the request carries what the
//    engine saw and the file is another one or another version now (for a folder: another
//    folder; what happens inside a folder does not change it), the request is refused
//    with "“name” changed since <seenWhen> — scan again" (refusedChanged). Callers go on with
//    the rest of their batch.
//  - acts, then checks that what left is what it checked: a file saved over between the check
//    and the act (written elsewhere and renamed into place) is put back and the request is
//    refused as changed. A permanent deletion first renames the file aside in its own folder
//    and checks what it renamed, so a newer version is never deleted; it notes the aside
//    first, so a kill before it is gone is settled at the next start.
// Nothing is ever replaced: a taken target fails with EEXIST. Nothing that is not a regular
// file is opened; nothing is opened in a way that blocks (a FIFO is refused, never read).
//
// A move to the Trash frees nothing until the Trash is emptied (and one across file systems
// puts the bytes on the home disk): callers report "moved to the Trash", never "freed".
//
// Threading: thread-safe and blocking; meant for workers. Cheap to make; one per engine or
// shared.
class RemovalGate final {
    struct Places;

public:
    // `manifestPath` empty: the default store's manifest (QuarantinePlaces::defaultRoot()).
    // `storeFolders`: Quarantine folders besides those the preferences and the default store
    // name (a store with its own home passes its folders).
    explicit RemovalGate(QString manifestPath = {}, QStringList storeFolders = {});
    ~RemovalGate();
    Q_DISABLE_COPY_MOVE(RemovalGate)

    // Moves the entry (file, link or folder) into `trash`. Outcome trashed, newPath the entry
    // in files/. `stop` ends a copy across file systems between chunks (failed, ECANCELED;
    // the entry stays where it was). Such a copy is noted in the gate's journal while it runs
    // (recoverInterruptedSteps), reads only the checked version and leaves a file still being
    // written where it is (failed, "“name” is still being written, so it was left where it
    // is."); a source saved over meanwhile is refused as changed (platform/FileEffects.h).
    [[nodiscard]] RemovalOutcome moveToTrash(const RemovalRequest &request, const platform::Trash &trash,
                                             const platform::StopTest &stop = {}) const;
    // Removes the entry for good (a folder with its contents, links never followed). Outcome
    // deleted.
    [[nodiscard]] RemovalOutcome deletePermanently(const RemovalRequest &request) const;
    // Moves or renames the entry to `target`, which must not exist (never replaces; a target
    // that is the entry itself fails with EEXIST). A target inside a folder Vellomar keeps —
    // its support, settings or cache folder, its own Quarantine folder, the Quarantine folder
    // chosen now (QuarantinePlaces::keptRoots), the Trash or another drive's Trash of this
    // user — is refused (refusedProtected, "“name” was left where it is: <folder> is kept by
    // Vellomar."); folders that only received parked files are the user's. The store's own
    // moves never come here. Outcome moved. `stop` ends a copy across file
    // systems between chunks and is asked once more right before the source is removed
    // (failed, ECANCELED; the entry stays where it was). A move across file systems (the
    // rename fails with EXDEV) is noted in the gate's journal while it runs
    // (recoverInterruptedSteps) and copies as moveToTrash does. What arrived is judged by how
    // it moved (platform::arrivedAsMoved), never by times the destination may not keep.
    [[nodiscard]] RemovalOutcome move(const RemovalRequest &request, const QString &target,
                                      const platform::StopTest &stop = {}) const;
    // Copies the regular file to `target`, which must not exist. The source stays, so only its
    // identity is checked, not the protected places; a source changed while it was copied
    // removes the copy and refuses. The target is refused as move()'s is. Outcome copied.
    // `stop` ends the copy between chunks (failed, ECANCELED; nothing is left at the target).
    // Noted in the gate's journal while it runs, on any file system, so a kill leaves no hidden
    // copy after the next start; a file still being written is refused as moveToTrash refuses.
    [[nodiscard]] RemovalOutcome copy(const RemovalRequest &request, const QString &target,
                                      const platform::StopTest &stop = {}) const;
    // Removes one Trash entry for good (auto-empty). Refused when the Trash folder, files/ or
    // info/ is a link (never followed) or not a folder, when the entry is not directly in
    // files/, and when it has no .trashinfo of its own (a regular file, not a link or a FIFO):
    // such an entry is not a Trash entry and is never removed. Outcome deleted.
    [[nodiscard]] RemovalOutcome removeTrashEntry(const platform::Trash::Entry &entry,
                                                  const platform::Trash &trash) const;
    // For the Quarantine store only, once its own checks found the record's file to be the one
    // it stored (a stored file is protected from everyone else, so the protected places are
    // not asked): removes the regular file for good when it is still the version `seen` holds.
    // Unlike deletePermanently it does not rename the file aside first: the store promises
    // that no file in it is ever without a record, even for a moment. Outcome deleted.
    [[nodiscard]] RemovalOutcome deleteFromStore(const RemovalRequest &request) const;
    // The check the Quarantine store makes just before a file moves into it: protected places,
    // identity, and a regular file (or a link) only. Outcome quarantined (ok) with the bytes
    // about to move, or a refusal; moves nothing.
    [[nodiscard]] RemovalOutcome checkBeforeQuarantine(const RemovalRequest &request) const;

    // Why `path` may not be taken away (the reason shown), or none. For listings that want to
    // leave such entries out before offering them.
    [[nodiscard]] std::optional<QString> protection(const QString &path) const;

    // While one is open on a thread, the checks that thread makes through this gate take the
    // protected places' paths as they were resolved when it opened (again when the preferences
    // naming a Quarantine folder change), instead of resolving every one of them for every
    // file: a caller checking many files in one go (a store's intake) opens one around them.
    // What those paths lead to is still looked at for every file. Nested ones share the first.
    class PlacesBatch final {
    public:
        explicit PlacesBatch(const RemovalGate &gate);
        ~PlacesBatch();
        Q_DISABLE_COPY_MOVE(PlacesBatch)

    private:
        friend class RemovalGate;
        const RemovalGate &m_gate;
        PlacesBatch *m_outer;
        std::unique_ptr<Places> m_places;
        uint64_t m_preferencesRead = 0;
    };

    // At start, before any engine runs: settles what a permanent deletion interrupted by a
    // kill left (its note in the gate's journal, GateJournal). A file renamed aside that is
    // still the one checked is removed; any other (a newer version that could not be put back)
    // goes back to its own name without replacing anything, else to a visible name beside it
    // ("<name>-restored-1.<ext>"). A note that does not name a hidden aside made by the gate
    // in the original's own folder is dropped and its file left alone.
    // Likewise for a move to another file system cut short: a partial copy still at its
    // hidden temporary name is removed (the source was never touched); a whole copy renamed
    // into place while the source is still the file noted finishes the move (the source is
    // removed as deletePermanently removes); anything else stays as it is. A move into a Trash
    // cut short loses the record it claimed with its partial copy. A note whose hidden name
    // lies in a folder that is missing or empty, or a move's whose source folder is, while
    // nothing is mounted on the mount point that folder lay on when noted (its drive away), is
    // kept for a later start; a note written without that mount point, while the folder of its
    // hidden name is missing or empty. So is a move's whose source, set aside, could neither go
    // nor go back now either. Blocking.
    void recoverInterruptedSteps() const;

    // At start, for a move to another file system that a kill cut short after its source was
    // renamed aside (platform::leavingSourceName(original)), or whose source could neither go
    // nor go back then: the hidden source goes only when
    // it is proven to be the version whose copy arrived at `destination` (the version
    // `checked`, when known, and the same bytes); otherwise it goes back to `original` without
    // replacing anything, else to a visible name beside it ("<name>-restored-1.<ext>"; also
    // where the drive refuses no-replace renames, see platform::putBackAside), and is never
    // removed. False when nothing was set aside. recoverInterruptedSteps asks it for the
    // moves it noted; the Quarantine store for those its intent note names. Blocking.
    bool settleSourceSetAside(const QString &original, const QString &destination,
                              const std::optional<platform::FileIdentity> &checked) const;

    // The outputs a running compress run wrote: protected until released, from every gate in
    // the process (a run registers with its own gate; the utilities may hold another).
    void protectOutputs(const QUuid &runId, const QStringList &paths) const;
    void releaseOutputs(const QUuid &runId) const;

private:
    struct Checked;
    [[nodiscard]] std::optional<RemovalOutcome> refusal(const RemovalRequest &request, bool checkPlaces,
                                                        Checked &checked) const;
    // A move's or copy's target inside a folder Vellomar keeps (refusedProtected), or none.
    [[nodiscard]] std::optional<RemovalOutcome> targetRefusal(const QString &source, const QString &target) const;
    [[nodiscard]] Places places() const;
    // protection() by what the entry at the standardized `path`, the folders above it and what
    // it holds are (device and inode), for a second path to a protected place.
    [[nodiscard]] std::optional<QString> identityProtection(const QString &path, const Places &places) const;
    // The files the manifest records (resolved) and every folder above one: whether an entry is
    // or holds a recorded file is then two look-ups, however many files are recorded.
    struct RecordedPlaces {
        QSet<QString> files;
        QSet<QString> holders;
        // Whether `path` is a recorded file or a folder that holds one.
        [[nodiscard]] bool isOrHoldsOne(const QString &path) const;
    };
    [[nodiscard]] RecordedPlaces recordedPlaces(bool *readable) const;
    // What the preferences say of the Quarantine folders, read again only when they changed.
    [[nodiscard]] QuarantinePlaces::FolderSettings preferredSettings() const;
    // The places of one check: the open batch's on this thread, else resolved now.
    [[nodiscard]] Places resolvedPlaces() const;
    // The store's own state files (manifest, intent note, the gate's and Compress's journals)
    // and what lies directly in Vellomar's own Quarantine folder, by identity: reached through
    // a second path (a hard link, a mirror of the folder) they are still Vellomar's.
    [[nodiscard]] std::optional<QString> ownFileProtection(const QString &path, const Places &places) const;
    // The identity of the protected folder at the resolved `path` (unknown when none is
    // there), as kept since the places last changed, or looked at now when `confirm`.
    [[nodiscard]] platform::FileIdentity placeIdentity(const QString &path, bool confirm) const;
    // Why the file `identity` at `path` is left where it is when the manifest records it, or
    // none: a record with its inode whose stored path leads to it now (a record's device number
    // alone proves nothing: drives reuse and change them), or on a drive that numbers its files
    // anew, one that knows it by its place (RecordedFile::isPlacedAs).
    [[nodiscard]] std::optional<QString> recordedRefusal(const platform::FileIdentity &identity, const QString &path) const;
    // The preferences or the manifest changed: the places' identities are looked at anew.
    void changedPlaces() const;
    [[nodiscard]] static RemovalOutcome deleteChecked(const Checked &checked, const RemovalRequest &request);
    void settleDeletion(const GateStep &step) const;
    void settleMoveAcross(const GateStep &step) const;
    void settleCopyAcross(const GateStep &step) const;
    // Removes the hidden copy a noted copy left unfinished; false when nothing is at its name.
    bool removeUnfinishedCopy(const GateStep &step) const;
    // Removes the Trash record a noted move into a Trash claimed for an entry that never came.
    void removeUnfilledTrashRecord(const GateStep &step) const;

    QString m_manifestPath;
    QStringList m_storeFolders;
    mutable QMutex m_mutex;
    mutable std::optional<platform::FileIdentity> m_manifestVersion;
    mutable RecordedPlaces m_recorded;
    struct PreferencesCache;
    std::unique_ptr<PreferencesCache> m_preferences;
    struct IdentityCache;
    std::unique_ptr<IdentityCache> m_identities;
};

// The text of a refusal for a changed file: "“name” changed since <when> — scan again".
[[nodiscard]] QString changedSinceText(const QString &path, const QString &when);

} // namespace vellomar::core
