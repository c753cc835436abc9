#pragma once

#include "core/files/QuarantinePlaces.h"
#include "core/MediaItem.h"
#include "core/quarantine/QuarantineIntent.h"
#include "core/QuarantineRecord.h"
#include "platform/Error.h"
#include "platform/FileIdentity.h"
#include "platform/FileOps.h"
#include "platform/StopTest.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vellomar::core {

class RemovalGate;

// Where moveIntoStore put a file: its new path, and the folder that holds it when that is not
// the store's own (default) folder.
struct StoredLocation {
    QString path;
    std::optional<QString> storedFolderPath;
    // Set when what arrived is not the file that was checked (a newer version saved over the
    // source between the check and the move) and it could not be put back: it lies at `path`,
    // the caller keeps it under a record marked changed and refuses the item with this error.
    std::optional<platform::Error> arrivedChanged;

    friend bool operator==(const StoredLocation &, const StoredLocation &) = default;
};

// Rule fields of records made by the file-rules pass; empty for every other caller.
struct QuarantineRuleInfo {
    std::optional<QUuid> ruleID;
    std::optional<QString> ruleName;
    std::optional<QString> matchedSummary;
    std::optional<QString> intendedDestination;
};

// The Quarantine on disk: the home folder with "manifest.json", the folder that receives new
// files (`filesRootPath`, the home folder or one the user chose), and every move in, back,
// elsewhere or away. The manifest always tells the truth about what the store holds: every
// operation that fails after moving something puts it back before it reports the failure.
// Operations on one record act on that record as the manifest holds it (found by id), so a
// caller's older copy with a path the file has since left cannot mislead them.
//
// Threading: one serial worker (a QThreadPool of width 1) runs one operation at a time, so
// two read-modify-write cycles of the manifest never overlap. The operations below are
// synchronous and must run on that worker: the application reaches them through submit() or
// the ...Async wrappers, which return a QFuture; continue on the main thread with
// `future.then(contextObject, [](Result<…> result) { … })`. Tests that own a store may call
// the synchronous operations directly while nothing else uses the store. The static functions
// read only preferences and the file system and are safe on any thread.
// Each read-modify-write of the manifest also holds an exclusive lock on the home folder
// (platform::FolderLock), so a second store on the same folder, in this process or another,
// waits instead of writing over the changes.
// The destructor waits for the running operation and drops queued ones.
//
// Failure: every operation returns a Result/Status; errors are platform::Error values whose
// message is the text to show (store errors: QuarantineStoreError.h). Every operation that
// reads the manifest fails before touching any file when the manifest is unreadable.
class QuarantineStore final : public QuarantinePlaces {
public:
    // `homePath` none: the default store folder (defaultRoot()), with the files going to the
    // configured folder when it can be used. A given home is also the files folder.
    // Creates the files folder, ignoring a failure.
    explicit QuarantineStore(const std::optional<QString> &homePath = std::nullopt);
    ~QuarantineStore();
    Q_DISABLE_COPY_MOVE(QuarantineStore)

    [[nodiscard]] const QString &homePath() const { return m_homePath; }
    [[nodiscard]] const QString &manifestPath() const { return m_manifestPath; }

    // --- worker only ---------------------------------------------------------------------
    [[nodiscard]] QString filesRootPath() const { return m_filesRootPath; }
    void setFilesRootPath(const QString &path);

    // The gate every file passes just before it moves into the store (RemovalGate::
    // checkBeforeQuarantine): protected places and the identity the caller saw. The store
    // makes its own until one is given; set before the first operation.
    void setRemovalGate(std::shared_ptr<const RemovalGate> gate);
    // The gate, for engines that work beside the store (rules, compress) to share.
    [[nodiscard]] std::shared_ptr<const RemovalGate> removalGate() const { return m_gate; }

    // Called with the destination and the file about to move (as the move will check it) just
    // before each move attempt; a failure stops the move.
    using BeforeMove = std::function<platform::Status(const StoredLocation &to, const platform::FileIdentity &moving)>;
    // Moves one file into the store under a fresh name. Does not touch the manifest. The gate
    // is asked first, with `seen` (the identity the caller saw, when it has one): a refusal
    // fails the move with the gate's text and moves nothing. What arrived is then compared
    // with what was checked: another file or version goes back to the source (never replacing)
    // and the move fails as changed since the scan; when it cannot go back the result carries
    // `arrivedChanged` instead.
    [[nodiscard]] platform::Result<StoredLocation> moveIntoStore(const QString &sourcePath, const QUuid &id,
                                                                 const QString &fileName,
                                                                 const BeforeMove &beforeMove = {},
                                                                 const std::optional<platform::FileIdentity> &seen = {},
                                                                 const platform::StopTest &stop = {});
    // Moves each item's file into the store, builds its record (reason, keeper path, source
    // and rule fields as given) and appends the records to the manifest: with one write, or
    // one per few thousand files for a large list (the note of the moves stays small, so the
    // cost grows with the number of files, not its square). When a move or a write fails, the
    // files this call already moved are put back. `stop` is asked before each file and between
    // the chunks of a copy to another drive: once it says stop, the copy under way is dropped
    // (its file stays whole where it was), no other file starts, and the files already moved
    // are recorded and returned.
    [[nodiscard]] platform::Result<QList<QuarantineRecord>> quarantineItems(
        const QList<MediaItem> &items, const QString &reason, const std::optional<QString> &keeperPath,
        QuarantineSource source, const QuarantineRuleInfo &rule = {}, const platform::StopTest &stop = {});
    // One extra copy of a file to quarantine, and the path of the copy kept in its place.
    struct CopyToQuarantine {
        MediaItem item;
        std::optional<QString> keeperPath;
        // The record's own reason, source and rule when one call takes files of several
        // callers; none: the call's reason and source, and no rule.
        std::optional<QString> reason;
        std::optional<QuarantineSource> source;
        QuarantineRuleInfo rule;
    };
    // Why a copy must not move now, asked right before its move; none to let it move.
    using CopyRefusal = std::function<std::optional<platform::Error>(const CopyToQuarantine &copy)>;
    // What quarantineCopies did: the records it made (listed in the manifest), the scanned
    // items now in the store, and why each copy that was not taken stayed.
    struct CopyFailure {
        QUuid itemID; // null for a failure of the whole call (the manifest could not be read)
        platform::Error error;
    };
    struct CopiesTaken {
        QList<QuarantineRecord> made;
        QSet<QUuid> itemIDs;
        QList<CopyFailure> failures;

        // What became of each of `copies` (the list given to quarantineCopies), in its order:
        // its record, its own failure (or the whole call's, when it was not taken because of
        // that), or none when it was not taken for no failure of its own (the store already
        // holds the file, or the call stopped before it).
        [[nodiscard]] QList<platform::Result<std::optional<QuarantineRecord>>> outcomes(
            const QList<CopyToQuarantine> &copies) const;
    };
    // quarantineItems() for many copies, each with its own kept copy, as an automatic clean-up
    // of a scan's exact copies takes them: one manifest write for the whole list (or one per
    // few thousand files), the moves noted ahead as quarantineItems notes them, so a process
    // ended at any step is repaired at the next start. A copy that fails (or that `refusal`
    // refuses, or whose kept copy is a quarantined file or the copy itself) stays where it is
    // and the others go on, so a failure at copy k keeps copies 1…k−1 quarantined. `stop` is
    // asked before each copy and between the chunks of a copy to another drive, and ends the
    // call there (the copy under way is dropped and its file stays whole where it was). A manifest
    // write that fails puts back the copies moved since the last write that succeeded, and
    // ends the call with that failure among the others.
    [[nodiscard]] CopiesTaken quarantineCopies(const QList<CopyToQuarantine> &copies, const QString &reason,
                                               QuarantineSource source, const CopyRefusal &refusal = {},
                                               const std::function<bool()> &stop = {});
    // Puts the quarantined file back and quarantines the kept copy; returns the new record,
    // appended at the end of the manifest. A failure at any step undoes the earlier steps.
    [[nodiscard]] platform::Result<QuarantineRecord> swapWithKeeper(const QuarantineRecord &record);
    // Moves the file back to its original path (or "<name>-restored-<n>" beside it) and drops
    // the record; a failed manifest write moves the file back into the store. Returns the
    // path the file was put back at.
    [[nodiscard]] platform::Result<QString> restore(const QuarantineRecord &record);
    // restore() for bulk runs: the same checks and move, with the manifest written once per
    // batch instead of once per record (rewriting a large manifest per record would take
    // hours). The store keeps the manifest in memory and the folder locked while a batch is
    // open. Before a file leaves, its record is written down beside the manifest as for
    // restore(), together with `next` (the records the run will restore after it), so the
    // note is made once per stretch of records; a note for a file that never left is
    // harmless, since the start-up repair judges by the disk. The manifest is written when
    // the batch has been open ten times as long as its last write took (so the writes cost
    // about a tenth of the run), when many changes are pending, by settleBatch(), and before
    // any other operation.
    [[nodiscard]] platform::Result<QString> restoreInBatch(const QuarantineRecord &record,
                                                           const QList<QuarantineRecord> &next = {});
    // deletePermanently() for bulk runs, in the batch restoreInBatch() keeps: the same checks,
    // the record and `next` written down beside the manifest before the file goes, and the
    // manifest written when the batch is due. A kill before that write is repaired at the next
    // start, which drops the records of the files that are gone.
    [[nodiscard]] platform::Status deleteInBatch(const QuarantineRecord &record,
                                                 const QList<QuarantineRecord> &next = {});
    // Writes the open batch's manifest and closes it; a failure keeps it open (and its note
    // on disk) for the next attempt.
    [[nodiscard]] platform::Status settleBatch();
    // Drops records without touching files; writes only when something was dropped.
    [[nodiscard]] platform::Result<QList<QuarantineRecord>> removeRecords(const QSet<QUuid> &ids);
    // Removes the stored file for good and drops the record. Only a regular file (never a
    // symbolic link) directly inside a store folder (registeredStoreFolders) that is still the
    // file the store put there is removed; anything else fails with notInStore or
    // replacedInStore and changes nothing. Restore, swap and relocate apply the same test to
    // the file they move out.
    [[nodiscard]] platform::Status deletePermanently(const QuarantineRecord &record);
    // Removes every stored file under the same rules, in manifest order. A file that may not or
    // cannot be removed keeps its record and the others go on; the manifest is then written
    // with those records and the failure (all skipped names when several) is returned.
    [[nodiscard]] platform::Status deleteAll();
    // deleteAll() for the records the user confirmed: only those whose id is in `ids` go; a
    // record added since the confirmation (an auto-clean meanwhile) stays.
    [[nodiscard]] platform::Status deleteRecords(const QSet<QUuid> &ids);
    // Moves a quarantined file to another folder and returns the record as it now stands;
    // a failed manifest write moves the file back.
    [[nodiscard]] platform::Result<QuarantineRecord> relocate(const QuarantineRecord &record,
                                                              const QString &folderPath);

    // Repairs what a crash between a move and its manifest write left, from the changes
    // written down beside the manifest before each move (QuarantineIntent.h): a file that
    // arrived gets its record, a record whose file left or never arrived goes. Then removes
    // the partial copies of interrupted moves from the store folders and the folders those
    // changes touched. A change whose source, set aside, could neither go nor go back now
    // either stays written down for a later start. Run once at start-up, before the manifest
    // is first read.
    [[nodiscard]] platform::Status recoverInterruptedChanges();


    // Whether a folder is the store's home folder (both standardized and resolved).
    [[nodiscard]] bool isDefaultStore(const QString &folderPath) const;

    // --- any thread ------------------------------------------------------------------------
    // Runs `operation(store)` on the worker; the future finishes with its result.
    template <typename Operation>
    auto submit(Operation &&operation) -> QFuture<std::invoke_result_t<Operation, QuarantineStore &>>
    {
        return QtConcurrent::run(&m_worker, [this, op = std::forward<Operation>(operation)]() mutable {
            return op(*this);
        });
    }

    [[nodiscard]] QFuture<platform::Result<QList<QuarantineRecord>>> quarantineItemsAsync(
        const QList<MediaItem> &items, const QString &reason, const std::optional<QString> &keeperPath,
        QuarantineSource source, const QuarantineRuleInfo &rule = {});
    // quarantineItemsAsync() of one file, for callers that send many without waiting for each
    // answer (Compress's originals): the files sent while the worker is busy are taken together
    // in one step (quarantineCopies), so a burst costs one manifest write, not one per file.
    // Each file keeps its own record and its own answer, given once the manifest write that
    // holds its record is done: its record, an empty list when the store already holds the
    // file, or why it was not taken (another file's refusal never undoes its move).
    [[nodiscard]] QFuture<platform::Result<QList<QuarantineRecord>>> quarantineSingleAsync(
        const MediaItem &item, const QString &reason, const std::optional<QString> &keeperPath,
        QuarantineSource source, const QuarantineRuleInfo &rule = {});
    [[nodiscard]] QFuture<platform::Result<QuarantineRecord>> swapWithKeeperAsync(const QuarantineRecord &record);
    [[nodiscard]] QFuture<platform::Result<QString>> restoreAsync(const QuarantineRecord &record);
    [[nodiscard]] QFuture<platform::Result<QList<QuarantineRecord>>> removeRecordsAsync(const QSet<QUuid> &ids);
    [[nodiscard]] QFuture<platform::Status> deletePermanentlyAsync(const QuarantineRecord &record);
    [[nodiscard]] QFuture<platform::Status> deleteAllAsync();
    [[nodiscard]] QFuture<platform::Status> deleteRecordsAsync(const QSet<QUuid> &ids);
    [[nodiscard]] QFuture<platform::Result<QuarantineRecord>> relocateAsync(const QuarantineRecord &record,
                                                                           const QString &folderPath);
    [[nodiscard]] QFuture<platform::Status> recoverInterruptedChangesAsync();
    [[nodiscard]] QFuture<platform::Status> deleteInBatchAsync(const QuarantineRecord &record,
                                                               const QList<QuarantineRecord> &next);
    [[nodiscard]] QFuture<platform::Result<QString>> restoreInBatchAsync(const QuarantineRecord &record,
                                                                         const QList<QuarantineRecord> &next);
    [[nodiscard]] QFuture<platform::Status> settleBatchAsync();
    // Sets the files folder on the worker (after earlier operations).
    [[nodiscard]] QFuture<void> setFilesRootPathAsync(const QString &path);
    // Reads the manifest on the worker, serialised with the changes.
    [[nodiscard]] QFuture<platform::Result<QList<QuarantineRecord>>> readManifestAsync();


private:
    // Part of recoverInterruptedChanges: the sources that moves across drives the note names
    // had renamed aside when a kill cut them short are settled by the gate.
    void settleSourcesSetAside(const QList<PendingChange> &pending) const;
    // Part of recoverInterruptedChanges, once the repaired manifest (`records`) is written: the
    // moves into the store across drives a kill cut short after their copies arrived and before
    // their sources went are finished (QuarantineIntent::sourcesLeftBehind).
    void finishMovesLeftBehind(const QList<QuarantineRecord> &records, const QList<PendingChange> &pending) const;
    // One operation on the manifest. underLock writes an open batch first (so the manifest on
    // disk is the whole truth) and holds the home folder's lock while `operation` runs, so no
    // other store writes between the operation's read and its write. withLockedManifest then
    // reads the manifest and hands `operation` its records; withLockedRecord also hands it the
    // record as the manifest holds it now (found by id). A failure to write the batch or read
    // the manifest is returned before `operation` runs.
    template <typename Operation>
    auto underLock(Operation &&operation) -> std::invoke_result_t<Operation>;
    template <typename Operation>
    auto withLockedManifest(Operation &&operation) -> std::invoke_result_t<Operation, QList<QuarantineRecord>>;
    template <typename Operation>
    auto withLockedRecord(const QuarantineRecord &given, Operation &&operation)
        -> std::invoke_result_t<Operation, QList<QuarantineRecord>, const QuarantineRecord &>;
    [[nodiscard]] platform::Result<QList<QuarantineRecord>> readManifest() const;
    [[nodiscard]] platform::Status writeManifest(const QList<QuarantineRecord> &records) const;
    // Whether the store may move or remove the file at the record's `quarantinePath`: a
    // regular file (never a link) directly inside one of the store's folders, and still the
    // file the store put there (device, inode and size). Else notInStore or replacedInStore.
    // `storeFolders`: resolvedStoreFolders() when the caller has them, else read here.
    [[nodiscard]] platform::Status checkStoredFile(const QuarantineRecord &record,
                                                   const QStringList &storeFolders = {}) const;
    // Writes the open batch's manifest and forgets its note; the batch stays open.
    [[nodiscard]] platform::Status writeBatch();
    // Opens a batch (reading the manifest) unless one is open.
    [[nodiscard]] platform::Status openBatch();
    // The record as the open batch holds it (found by id), `given` when it holds none; and
    // whether it is listed there.
    [[nodiscard]] std::pair<QuarantineRecord, bool> batchVersion(const QuarantineRecord &given) const;
    // Writes down beside the manifest that the record is leaving, with `next` (the records the
    // run takes after it) unless it is already written down.
    [[nodiscard]] platform::Status noteLeavingInBatch(const QuarantineRecord &record,
                                                      const QList<QuarantineRecord> &next);
    // After a record of the batch left: writes the manifest when the batch is due.
    void leftInBatch(const QuarantineRecord &record, bool listed);
    // Takes the single quarantines waiting (quarantineSingleAsync) in one step and answers them.
    void takeWaitingSingles();
    // What a restore does before its file moves: checks the stored file, makes the original's
    // folder and returns the free destination.
    [[nodiscard]] platform::Result<QString> prepareRestore(const QuarantineRecord &record,
                                                           const QStringList &storeFolders = {}) const;
    // Puts the chosen folder on record as a store folder, once confirmed in the preferences
    // file for this store's run; false (logged) while it is not, and files then go to the
    // store's own folder.
    [[nodiscard]] bool chosenFolderOnRecord() const;
    // Where moveIntoStore would put a new file now, for noting it before it moves.
    [[nodiscard]] StoredLocation plannedLocation(const QUuid &id, const QString &fileName) const;
    // Every folder a stored file may lie directly in, with links resolved.
    [[nodiscard]] QStringList resolvedStoreFolders() const;
    // Removes every stored file of `records` that `wanted` accepts (see deleteAll).
    [[nodiscard]] platform::Status deleteMatching(const std::function<bool(const QuarantineRecord &)> &wanted);
    // Removes the record's stored file through the gate, once checkStoredFile allowed it.
    [[nodiscard]] platform::Status removeStoredFile(const QuarantineRecord &record) const;
    // Writes down the changes about to happen / forgets them once the manifest says the same.
    [[nodiscard]] platform::Status notePending(const QList<PendingChange> &changes) const;
    void clearPending() const;
    // Keeps for the next start every change noted so far, and not in `next`, whose source a
    // move set aside and could neither remove nor put back (see m_unsettled).
    void keepUnsettled(const QList<PendingChange> &next) const;

    QString m_homePath;
    QString m_manifestPath;
    QString m_intentPath;
    // The changes last noted, and those a move left for the next start to settle: every later
    // note names them too, and the note is not cleared while there are any.
    mutable QList<PendingChange> m_noted;
    mutable QList<PendingChange> m_unsettled;
    QString m_filesRootPath;
    mutable StoreFoldersOnRecord m_foldersOnRecord;
    std::shared_ptr<const RemovalGate> m_gate;
    // The manifest as this store last read or wrote it, and which version of the file that was.
    mutable QList<QuarantineRecord> m_cachedManifest;
    mutable std::optional<platform::FileIdentity> m_cachedManifestIdentity;
    struct OpenBatch;
    std::unique_ptr<OpenBatch> m_batch;
    // How long the last manifest write of a batch took, which paces the next.
    qint64 m_batchWriteNanoseconds = 0;
    // Single quarantines sent and not yet taken, and whether a step to take them is queued on
    // the worker. Any thread; guarded by the mutex. A file still waiting when the store goes
    // is answered cancelled.
    struct WaitingSingle;
    QMutex m_waitingMutex;
    QList<std::shared_ptr<WaitingSingle>> m_waitingSingles;
    bool m_waitingTakeQueued = false;
    // Width 1: moves and manifest read-modify-write cycles must never overlap.
    QThreadPool m_worker;
};

} // namespace vellomar::core
