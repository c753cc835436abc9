#include "core/quarantine/QuarantineStore.h"

#include "core/files/QuarantineManifest.h"
#include "core/files/RemovalGate.h"
#include "core/MediaKind.h"
#include "core/files/QuarantineManifest.h"
#include "core/files/RemovalGate.h"
#include "core/files/ProtectedIdentities.h"
#include "core/quarantine/QuarantineIntent.h"
#include "core/quarantine/QuarantineOpenBatch.h"
#include "core/quarantine/QuarantineStoreError.h"
#include "platform/AppPaths.h"
#include "platform/FileEffects.h"
#include "platform/FileOps.h"
#include "platform/FolderLock.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace vellomar::core {
namespace {

using platform::Error;
using platform::Result;
using platform::Status;

QString parentOf(const QString &path)
{
    return QFileInfo(platform::standardizedPath(path)).path();
}

QString joined(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// The record as the manifest holds it now. A caller's copy can be older than the manifest
// (a bulk move relocated the file after the screen took the record); acting on its old path
// would drop the record of a file that still lies in the store, or fail a restore for nothing.
QuarantineRecord currentVersion(const QList<QuarantineRecord> &records, const QuarantineRecord &record)
{
    for (const QuarantineRecord &stored : records)
        if (stored.id == record.id)
            return stored;
    return record;
}

// Notes which file now lies at the record's path, for the checks before later moves and
// deletions.
void stampIdentity(QuarantineRecord &record)
{
    if (const auto identity = platform::fileIdentity(record.quarantinePath)) {
        record.storedDevice = identity->device;
        record.storedInode = identity->inode;
    } else {
        record.storedDevice.reset();
        record.storedInode.reset();
    }
}

// Marks the record of a file that arrived in the store as another version than the one
// checked and could not go back: its reason says so, and its size and modification time are
// what arrived, so that it can still be restored (the stored file's checks compare them).
void keepChanged(QuarantineRecord &record)
{
    record.reason = changedSinceText(record.originalPath, QStringLiteral("the scan"));
    if (const auto arrived = platform::fileIdentity(record.quarantinePath)) {
        record.byteSize = arrived->byteSize;
        record.modifiedAt = QDateTime::fromMSecsSinceEpoch(arrived->modifiedNanoseconds / 1'000'000, Qt::UTC);
    }
}

Error withUndoFailure(Error error, const Status &undo, const QString &fileName, const QString &where)
{
    if (undo.ok())
        return error;
    qWarning() << "Quarantine: could not put" << fileName << "back:" << undo.error().message;
    error.message += QStringLiteral(" “%1” could not be put back and is now at %2.").arg(fileName, where);
    return error;
}

QSet<QString> recordedPaths(const QList<QuarantineRecord> &records)
{
    QSet<QString> paths;
    paths.reserve(records.size());
    for (const QuarantineRecord &record : records)
        paths.insert(platform::standardizedPath(record.quarantinePath));
    return paths;
}

// Records hold the paths the store made; a path handed in may reach one through a link.
bool isRecorded(const QSet<QString> &recorded, const QString &path)
{
    return recorded.contains(platform::standardizedPath(path)) || recorded.contains(platform::resolvedPath(path));
}

// Why `keeperPath` cannot be the copy kept in place of the files at `paths`. A recorded
// quarantined file is never a user file, whenever it was recorded: a scan that began before it
// was moved to a scanned folder still lists it, and were it the keeper, the real keeper would
// leave and Empty would then remove every copy. Nor is one of the files itself, reached by
// another path (a watched folder that is a link to, or a mount of, a scanned one): the only
// copy would leave with a record naming itself.
std::optional<Error> keeperRefusal(const QSet<QString> &recorded, const std::optional<QString> &keeperPath,
                                   const QStringList &paths)
{
    if (!keeperPath)
        return std::nullopt;
    if (isRecorded(recorded, *keeperPath))
        return makeError(QuarantineStoreError::keeperInQuarantine, QFileInfo(*keeperPath).fileName());
    if (const auto keeper = platform::followedFileIdentity(*keeperPath))
        for (const QString &path : paths)
            if (const auto own = platform::fileIdentity(path); own && own->isSameFile(*keeper))
                return makeError(QuarantineStoreError::keeperIsItself, QFileInfo(path).fileName());
    return std::nullopt;
}

// Whether a move the change made left its source under the hidden name a move across drives
// gives it, as when it could neither go nor go back. Every way the change moves a file counts
// (QuarantineIntent::movesNoted): from a stored path it was moved away from, and back as it
// is undone.
bool leftSourceAside(const PendingChange &change)
{
    const auto moves = QuarantineIntent::movesNoted({change});
    return std::any_of(moves.cbegin(), moves.cend(), [](const std::pair<QString, QString> &move) {
        return platform::entryExists(platform::leavingSourceName(move.first));
    });
}

// What the note says of a file about to arrive: its size and modification time, and which file
// it is (device, inode, change time). Only a regular file's: a folder copied to another drive
// keeps neither time, and is taken as before.
std::optional<PendingChange::ArrivingFile> arrivingFile(const std::optional<platform::FileIdentity> &identity)
{
    if (!identity || !identity->isRegularFile())
        return std::nullopt;
    return PendingChange::ArrivingFile{identity->byteSize, identity->modifiedNanoseconds, identity->device,
                                       identity->inode, identity->changedNanoseconds};
}

// The file of an item as it is expected to arrive: as the caller saw it (the gate lets only
// that version move), else as it is now.
std::optional<PendingChange::ArrivingFile> expectedArrival(const MediaItem &item)
{
    return arrivingFile(item.identity.known() ? std::optional(item.identity) : platform::fileIdentity(item.path));
}

// Brings a noted arrival up to where and which file is about to move; false when it already
// said so (the note on disk needs no new write for it).
bool noteMovingTo(PendingChange &change, const StoredLocation &to, const platform::FileIdentity &moving)
{
    const std::optional<PendingChange::ArrivingFile> file = arrivingFile(moving);
    if (change.record.quarantinePath == to.path && change.record.storedFolderPath == to.storedFolderPath
        && change.arriving == file)
        return false;
    change.record.quarantinePath = to.path;
    change.record.storedFolderPath = to.storedFolderPath;
    change.arriving = file;
    return true;
}

// What the noted arrival says once a changed version stayed in the store under `record`.
void noteKeptChanged(PendingChange &change, const QuarantineRecord &record)
{
    change.record = record;
    change.arriving = arrivingFile(platform::fileIdentity(record.quarantinePath));
}

} // namespace

QuarantineStore::QuarantineStore(const std::optional<QString> &homePath)
    : m_homePath(homePath ? platform::standardizedPath(*homePath) : defaultRoot())
    , m_manifestPath(joined(m_homePath, QString::fromLatin1(QuarantineManifest::kFileName)))
    , m_intentPath(joined(m_homePath, QString::fromLatin1(QuarantineIntent::kFileName)))
    , m_filesRootPath(homePath ? m_homePath : configuredFolderURL().value_or(defaultRoot()))
{
    m_gate = std::make_shared<RemovalGate>(m_manifestPath, QStringList{m_homePath});
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("QuarantineStore"));
    // A failure here is not fatal: the first move into the folder fails or falls back. A
    // chosen folder is never made here (see moveIntoStore).
    if (isDefaultStore(m_filesRootPath))
        (void)platform::makeDirectories(m_filesRootPath);
}

QuarantineStore::~QuarantineStore()
{
    m_worker.clear();
    m_worker.waitForDone();
    // Nothing runs on the worker any more; a batch left open is written now. Should that fail,
    // the changes written down beside the manifest are repaired at the next start.
    if (Status settled = settleBatch(); !settled)
        qWarning() << "Quarantine: could not save the list after a bulk run:" << settled.error().message;
}

void QuarantineStore::setRemovalGate(std::shared_ptr<const RemovalGate> gate)
{
    if (gate)
        m_gate = std::move(gate);
}

void QuarantineStore::setFilesRootPath(const QString &path)
{
    m_filesRootPath = platform::standardizedPath(path);
}

namespace {

bool sameVersion(const std::optional<platform::FileIdentity> &a, const std::optional<platform::FileIdentity> &b)
{
    return a && b && a->isSameFile(*b) && a->byteSize == b->byteSize && a->modifiedNanoseconds == b->modifiedNanoseconds
        && a->changedNanoseconds == b->changedNanoseconds;
}

} // namespace

Result<QList<QuarantineRecord>> QuarantineStore::readManifest() const
{
    // Decoding a large manifest takes long: the list this store last read or wrote is used
    // again while the file on disk is still that version (every write replaces the file, so
    // any change, also by another process, shows in its identity).
    const auto identity = platform::fileIdentity(m_manifestPath);
    if (sameVersion(identity, m_cachedManifestIdentity))
        return m_cachedManifest;
    auto records = QuarantineManifest::read(m_manifestPath);
    if (records && sameVersion(identity, platform::fileIdentity(m_manifestPath))) {
        m_cachedManifest = records.value();
        m_cachedManifestIdentity = identity;
    }
    return records;
}

Status QuarantineStore::writeManifest(const QList<QuarantineRecord> &records) const
{
    m_cachedManifestIdentity.reset();
    Status written = QuarantineManifest::write(records, m_manifestPath);
    if (written) {
        m_cachedManifest = records;
        m_cachedManifestIdentity = platform::fileIdentity(m_manifestPath);
    }
    return written;
}

Status QuarantineStore::notePending(const QList<PendingChange> &changes) const
{
    keepUnsettled(changes);
    QList<PendingChange> noted = changes;
    for (const PendingChange &unsettled : std::as_const(m_unsettled))
        if (std::none_of(changes.cbegin(), changes.cend(),
                         [&](const PendingChange &change) { return change.record.id == unsettled.record.id; }))
            noted.append(unsettled);
    Status written = QuarantineIntent::write(noted, m_intentPath);
    if (written)
        m_noted = changes;
    return written;
}

void QuarantineStore::clearPending() const
{
    keepUnsettled({});
    m_noted.clear();
    // A change that stays written down is harmless: the next start judges it by the disk and
    // finds nothing to repair.
    if (Status cleared = m_unsettled.isEmpty() ? QuarantineIntent::clear(m_intentPath) : notePending({}); !cleared)
        qWarning() << "Quarantine: could not clear the note of a finished change:" << cleared.error().message;
}

void QuarantineStore::keepUnsettled(const QList<PendingChange> &next) const
{
    if (m_noted.isEmpty())
        return;
    QSet<QUuid> staying;
    for (const PendingChange &change : next)
        staying.insert(change.record.id);
    for (const PendingChange &unsettled : std::as_const(m_unsettled))
        staying.insert(unsettled.record.id);
    for (const PendingChange &change : std::as_const(m_noted)) {
        if (staying.contains(change.record.id))
            continue;
        // A file moving across drives whose source could neither go nor go back afterwards
        // (a drive turned read-only, an I/O error): its source stays under the hidden name
        // until the next start settles it from this note.
        if (leftSourceAside(change)) {
            m_unsettled.append(change);
            staying.insert(change.record.id);
        }
    }
}

template <typename Operation>
auto QuarantineStore::underLock(Operation &&operation) -> std::invoke_result_t<Operation>
{
    if (Status settled = settleBatch(); !settled)
        return settled.error();
    const platform::FolderLock lock(m_homePath);
    return operation();
}

template <typename Operation>
auto QuarantineStore::withLockedManifest(Operation &&operation)
    -> std::invoke_result_t<Operation, QList<QuarantineRecord>>
{
    return underLock([&]() -> std::invoke_result_t<Operation, QList<QuarantineRecord>> {
        auto manifest = readManifest();
        if (!manifest)
            return manifest.error();
        return operation(std::move(manifest).value());
    });
}

template <typename Operation>
auto QuarantineStore::withLockedRecord(const QuarantineRecord &given, Operation &&operation)
    -> std::invoke_result_t<Operation, QList<QuarantineRecord>, const QuarantineRecord &>
{
    return withLockedManifest([&](QList<QuarantineRecord> records) {
        const QuarantineRecord record = currentVersion(records, given);
        return operation(std::move(records), record);
    });
}

Status QuarantineStore::recoverInterruptedChanges()
{
    return underLock([&]() -> Status {
        auto pending = QuarantineIntent::read(m_intentPath);
        if (!pending)
            return pending.error();
        QStringList folders{m_homePath, m_filesRootPath, defaultRoot()};
        folders += registeredStoreFolders();
        if (const auto configured = configuredFolderURL())
            folders.append(*configured);
        if (!pending.value().isEmpty()) {
            auto manifest = readManifest();
            if (!manifest)
                return manifest.error();
            settleSourcesSetAside(pending.value());
            QList<QuarantineRecord> records = QuarantineIntent::reconcile(manifest.value(), pending.value());
            // A file that arrived before the crash was never stamped; older records keep what they
            // have, so a replaced file cannot be blessed here.
            QSet<QUuid> arrivals;
            for (const PendingChange &change : pending.value())
                if (change.kind == PendingChange::Kind::arrive)
                    arrivals.insert(change.record.id);
            for (QuarantineRecord &record : records)
                if (arrivals.contains(record.id) && !record.storedInode)
                    stampIdentity(record);
            if (records != manifest.value())
                if (Status written = writeManifest(records); !written)
                    return written;
            // Only once the manifest lists the arrived copies: a kill from here on repairs the
            // same again at the next start.
            finishMovesLeftBehind(records, pending.value());
            // A source set aside that could not be settled now either (its drive still
            // read-only) keeps its note for a later start.
            QList<PendingChange> unsettled;
            for (const PendingChange &change : pending.value()) {
                folders.append(parentOf(change.record.quarantinePath));
                folders.append(parentOf(change.record.originalPath));
                if (leftSourceAside(change))
                    unsettled.append(change);
            }
            if (Status cleared = unsettled.isEmpty() ? QuarantineIntent::clear(m_intentPath)
                                                     : QuarantineIntent::write(unsettled, m_intentPath);
                !cleared)
                return cleared;
            m_noted.clear();
            m_unsettled = std::move(unsettled);
        }
        folders.removeDuplicates();
        for (const QString &folder : std::as_const(folders))
            platform::removeMoveLeftovers(folder);
        return {};
    });
}

void QuarantineStore::settleSourcesSetAside(const QList<PendingChange> &pending) const
{
    // A move across drives killed after its source was renamed aside: before the disk is
    // judged, the hidden source goes (its copy arrived with the same bytes) or back to its
    // name. Every way a noted change moves a file is looked at: an arrival from its original
    // path or from the stored path a relocation left, and back from its stored path as a file
    // leaves or an arrival is undone.
    for (const auto &[from, to] : QuarantineIntent::movesNoted(pending))
        (void)m_gate->settleSourceSetAside(from, to, std::nullopt);
}

void QuarantineStore::finishMovesLeftBehind(const QList<QuarantineRecord> &records,
                                            const QList<PendingChange> &pending) const
{
    // Killed after its copy arrived and before its source went: the file is listed from its
    // copy and would also stay at its path. The move is finished only for the very version
    // noted whose bytes arrived whole; anything else stays, two copies rather than one lost.
    for (const QuarantineIntent::SourceLeftBehind &left : QuarantineIntent::sourcesLeftBehind(records, pending)) {
        const RemovalRequest request{left.path, left.identity, QStringLiteral("it was moved")};
        const RemovalOutcome removed = left.stored ? m_gate->deleteFromStore(request) : m_gate->deletePermanently(request);
        if (!removed.ok())
            qWarning() << "Quarantine: could not finish a move to another drive:" << removed.message();
    }
}

QFuture<Status> QuarantineStore::recoverInterruptedChangesAsync()
{
    return submit([](QuarantineStore &store) { return store.recoverInterruptedChanges(); });
}

bool QuarantineStore::isDefaultStore(const QString &folderPath) const
{
    // The same text leads to the same place: only another spelling needs both resolved (asked
    // for every file a batch moves).
    return folderPath == m_homePath || platform::resolvedPath(folderPath) == platform::resolvedPath(m_homePath);
}

Result<StoredLocation> QuarantineStore::moveIntoStore(const QString &sourcePath, const QUuid &id,
                                                      const QString &fileName, const BeforeMove &beforeMove,
                                                      const std::optional<platform::FileIdentity> &seen,
                                                      const platform::StopTest &stop)
{
    // A refusal of the item itself (protected, changed) is final: another folder would not
    // change the answer, and must not take a version nobody checked.
    bool itemRefused = false;
    auto move = [&](StoredLocation to) -> Result<StoredLocation> {
        // Read before the gate looks, so that whatever the gate passes is at least as new as
        // this: a version saved over the source after it never matches what arrives.
        const auto checkedIdentity = platform::fileIdentity(sourcePath);
        // Just before the move, whoever asked for it: a protected place or a file changed
        // since it was seen never enters the store.
        const RemovalOutcome checked = m_gate->checkBeforeQuarantine(
            {sourcePath, seen, QStringLiteral("the scan")});
        if (!checked.ok()) {
            itemRefused = checked.refused();
            return *checked.error;
        }
        const Error changed{ESTALE, changedSinceText(sourcePath, QStringLiteral("the scan"))};
        if (!checkedIdentity) {
            itemRefused = true;
            return changed;
        }
        if (beforeMove)
            if (Status noted = beforeMove(to, *checkedIdentity); !noted)
                return noted.error();
        // The platform moves only the version the gate passed: a rename right after it looked
        // again, a copy (the folder on another drive) read from it under a read lease.
        const auto moved = platform::moveCheckedFile(sourcePath, to.path, {stop, {}, *checkedIdentity});
        if (!moved) {
            if (moved.error().code == ESTALE) {
                itemRefused = true;
                return changed;
            }
            // A file still being written, or a stop asked for, is no reason to try another folder;
            // nor is a move that left its copy here, its source set aside for the next start.
            itemRefused = moved.error().code == ETXTBSY || moved.error().code == ECANCELED
                || (moved.error().code != EEXIST && platform::entryExists(to.path));
            return moved.error();
        }
        if (platform::arrivedAsMoved(*checkedIdentity, platform::fileIdentity(to.path), moved->by))
            return to;
        // Saved over between the check and the move: the newer version is the user's and goes
        // back. Should its place have been taken meanwhile, it stays here rather than replace.
        itemRefused = true;
        const Status back = platform::moveFile(to.path, sourcePath);
        if (back)
            return changed;
        to.arrivedChanged = withUndoFailure(changed, back, fileName, to.path);
        return to;
    };

    if (isDefaultStore(m_filesRootPath)) {
        if (Status made = platform::makeDirectories(m_filesRootPath); !made)
            return made.error();
        return move({joined(m_filesRootPath, defaultStoreName(id, fileName)), std::nullopt});
    }

    // The chosen folder is used only while it exists: made again it would be an empty stand-in
    // (an unplugged drive's mount point on the system disk) whose files the drive then hides.
    // Files put there must stay removable after the user picks another folder: none goes there
    // unless the folder is on record, and while it cannot be put on record they go below.
    if (platform::directoryExists(m_filesRootPath) && chosenFolderOnRecord()) {
        // Another process may take the free name between the test and the no-replace move;
        // a few fresh names settle that.
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto moved = move({uniqueDestination(fileName, m_filesRootPath), m_filesRootPath});
            if (moved || itemRefused)
                return moved;
            if (moved.error().code != EEXIST)
                break;
        }
    }

    // The chosen folder cannot take the file: fall back to the store's own folder.
    if (Status made = platform::makeDirectories(m_homePath); !made)
        return made.error();
    return move({joined(m_homePath, defaultStoreName(id, fileName)), std::nullopt});
}

bool QuarantineStore::chosenFolderOnRecord() const
{
    const Status registered = m_foldersOnRecord.confirm(m_filesRootPath);
    if (!registered)
        qWarning() << "Quarantine: the chosen folder could not be put on record, so files go to Vellomar’s own "
                      "folder:"
                   << registered.error().message;
    return registered.ok();
}

Result<QList<QuarantineRecord>> QuarantineStore::quarantineItems(const QList<MediaItem> &items,
                                                                 const QString &reason,
                                                                 const std::optional<QString> &keeperPath,
                                                                 QuarantineSource source,
                                                                 const QuarantineRuleInfo &rule,
                                                                 const platform::StopTest &stop)
{
    return withLockedManifest([&](QList<QuarantineRecord> records) -> Result<QList<QuarantineRecord>> {
        QList<QuarantineRecord> made;
        // The gate checks every file just before it moves; the places it protects are resolved
        // once for the whole list.
        const RemovalGate::PlacesBatch checkingMany(*m_gate);

        // A recorded quarantined file is never a user file: such a copy is never moved again,
        // and never counts as the keeper (keeperRefusal).
        const QSet<QString> recorded = recordedPaths(records);
        if (keeperPath) {
            QStringList paths;
            paths.reserve(items.size());
            for (const MediaItem &item : items)
                paths.append(item.path);
            if (std::optional<Error> refused = keeperRefusal(recorded, keeperPath, paths))
                return *refused;
        }

        // Files moved by this call go back when a later step fails, so no file is left in the
        // store without a record. A file that cannot be put back keeps its record: it stays
        // listed (and can be restored or emptied) rather than lying unseen in the store.
        const QList<QuarantineRecord> manifestBefore = records;
        // `kept` are files that stay listed whatever happens to the others. Returns false when
        // the files left in the store could not be recorded: the note of their arrival must then
        // stay for the next start.
        auto undoMoves = [&made, &manifestBefore, this](QList<QuarantineRecord> kept = {}) {
            QList<QuarantineRecord> stranded;
            for (auto it = made.crbegin(); it != made.crend(); ++it) {
                const Status back = platform::moveFile(it->quarantinePath, it->originalPath);
                if (!back) {
                    qWarning() << "Quarantine: could not put" << it->fileName << "back:" << back.error().message;
                    stranded.prepend(*it);
                }
            }
            stranded += kept;
            if (stranded.isEmpty())
                return true;
            if (Status written = writeManifest(manifestBefore + stranded); !written) {
                qWarning() << "Quarantine: could not record the files left in the store:" << written.error().message;
                return false;
            }
            return true;
        };

        // Each file's arrival is written down before it moves, so a crash before the manifest
        // write leaves a file whose record the next start can still make. The note is rewritten
        // whole, so it is written once per stretch of files, each noted with the place it is
        // planned to go (a note for a file that never arrived is harmless: the start-up repair
        // judges by the disk), and the manifest is written whenever many arrivals are pending,
        // which starts the note afresh. A file that goes elsewhere than planned is noted again
        // before it moves.
        QList<PendingChange> note;
        qsizetype movedInNote = 0; // the first entries of `note` are files that arrived
        const auto newRecord = [&](const MediaItem &item) {
            QuarantineRecord record;
            record.id = QUuid::createUuid();
            record.fileName = QFileInfo(item.path).fileName();
            record.originalPath = item.path;
            record.kindRaw = rawValue(item.kind);
            record.byteSize = item.byteSize;
            record.quarantinedAt = QDateTime::currentDateTimeUtc();
            record.reason = reason;
            record.keeperPath = keeperPath;
            record.createdAt = item.createdAt;
            record.modifiedAt = item.modifiedAt;
            record.source = source;
            record.ruleID = rule.ruleID;
            record.ruleName = rule.ruleName;
            record.matchedSummary = rule.matchedSummary;
            record.intendedDestination = rule.intendedDestination;
            const StoredLocation planned = plannedLocation(record.id, record.fileName);
            record.quarantinePath = planned.path;
            record.storedFolderPath = planned.storedFolderPath;
            return record;
        };
        const auto fail = [&](Error error) -> Result<QList<QuarantineRecord>> {
            if (undoMoves())
                clearPending();
            return error;
        };

        QList<const MediaItem *> wanted;
        wanted.reserve(items.size());
        for (const MediaItem &item : items)
            if (!isRecorded(recorded, item.path))
                wanted.append(&item);
        made.reserve(wanted.size());
        for (qsizetype index = 0; index < wanted.size(); ++index) {
            if (stop && stop())
                break;
            const MediaItem &item = *wanted.at(index);
            if (movedInNote == note.size()) {
                if (movedInNote >= QuarantineIntent::kMostPendingChanges) {
                    if (Status written = writeManifest(records); !written)
                        return fail(written.error());
                    note.clear();
                    movedInNote = 0;
                }
                for (const MediaItem *upcoming : wanted.mid(index, QuarantineIntent::kChangesNotedAhead))
                    note.append({PendingChange::Kind::arrive, newRecord(*upcoming), expectedArrival(*upcoming)});
                if (Status noted = notePending(note); !noted)
                    return fail(noted.error());
            }
            PendingChange &change = note[movedInNote];
            auto location = moveIntoStore(item.path, change.record.id, change.record.fileName,
                                          [&](const StoredLocation &to, const platform::FileIdentity &moving) -> Status {
                return noteMovingTo(change, to, moving) ? notePending(note) : Status{};
            }, item.identity.known() ? std::optional<platform::FileIdentity>(item.identity) : std::nullopt, stop);
            // Stopped in the middle of a copy: that file stays whole where it was, and those
            // already moved are recorded below.
            if (!location && location.error().code == ECANCELED && stop && stop())
                break;
            if (!location)
                return fail(location.error());
            QuarantineRecord record = change.record;
            record.quarantinePath = location->path;
            record.storedFolderPath = location->storedFolderPath;
            stampIdentity(record);
            if (location->arrivedChanged) {
                // A newer version that could not go back stays listed, under a reason that says
                // it is not the version scanned, and the item is refused like one that changed
                // before its move.
                keepChanged(record);
                // Should the manifest write below fail, the next start lists it from the note, so
                // the note says what the record would.
                noteKeptChanged(change, record);
                (void)notePending(note);
                if (undoMoves({record}))
                    clearPending();
                return *location->arrivedChanged;
            }
            ++movedInNote;
            records.append(record);
            made.append(record);
        }
        if (Status written = writeManifest(records); !written)
            return fail(written.error());
        clearPending();
        return made;
    });
}

StoredLocation QuarantineStore::plannedLocation(const QUuid &id, const QString &fileName) const
{
    // Where moveIntoStore will put the file unless the folder changes before it moves.
    if (isDefaultStore(m_filesRootPath))
        return {joined(m_filesRootPath, defaultStoreName(id, fileName)), std::nullopt};
    if (platform::directoryExists(m_filesRootPath))
        return {uniqueDestination(fileName, m_filesRootPath), m_filesRootPath};
    return {joined(m_homePath, defaultStoreName(id, fileName)), std::nullopt};
}

Result<QuarantineRecord> QuarantineStore::swapWithKeeper(const QuarantineRecord &given)
{
    if (!given.keeperPath || given.keeperPath->isEmpty())
        return makeError(QuarantineStoreError::cannotSwap);
    const QString keeperPath = *given.keeperPath;
    return withLockedRecord(given, [&](QList<QuarantineRecord> records,
                                       const QuarantineRecord &record) -> Result<QuarantineRecord> {
        if (!platform::entryExists(keeperPath))
            return makeError(QuarantineStoreError::keeperMissing);
        if (platform::entryExists(record.quarantinePath))
            if (Status allowed = checkStoredFile(record); !allowed)
                return allowed.error();

        const QString keeperName = QFileInfo(keeperPath).fileName();
        const platform::FileFacts facts = platform::readFileFacts(keeperPath);

        // Where the quarantined file goes back to is decided first, so that both halves of the
        // swap can be written down before anything moves.
        const QString destination = platform::entryExists(record.originalPath)
            ? restoredDestination(record.originalPath)
            : platform::standardizedPath(record.originalPath);

        QuarantineRecord swapped;
        swapped.id = QUuid::createUuid();
        swapped.originalPath = keeperPath;
        swapped.fileName = keeperName;
        swapped.kindRaw = rawValue(classify(keeperPath));
        swapped.byteSize = facts.byteSize.value_or(record.byteSize);
        swapped.quarantinedAt = QDateTime::currentDateTimeUtc();
        swapped.reason = QStringLiteral("Swapped — previously kept");
        // The copy now kept is the file just put back; when its original path was taken, that is
        // the "-restored-" name, not the other file that occupies the original path.
        swapped.keeperPath = destination;
        swapped.createdAt = facts.createdAt;
        swapped.modifiedAt = facts.modifiedAt;
        swapped.source = record.source;
        swapped.ruleID = record.ruleID;
        swapped.ruleName = record.ruleName;
        swapped.matchedSummary = record.matchedSummary;
        swapped.intendedDestination = record.intendedDestination;

        auto stored = moveIntoStore(keeperPath, swapped.id, keeperName,
                                    [&](const StoredLocation &to, const platform::FileIdentity &moving) {
            PendingChange arrival{PendingChange::Kind::arrive, swapped};
            (void)noteMovingTo(arrival, to, moving);
            return notePending({arrival, {PendingChange::Kind::leave, record}});
        });
        if (!stored) {
            clearPending();
            return stored.error();
        }
        if (stored->arrivedChanged) {
            // The kept copy changed and its newer version could not go back: it stays listed
            // beside the record that was to be swapped, which stays as it is.
            swapped.quarantinePath = stored->path;
            swapped.storedFolderPath = stored->storedFolderPath;
            stampIdentity(swapped);
            keepChanged(swapped);
            records.append(swapped);
            // The note must name the version that stayed, for the next start to list it.
            PendingChange arrival{PendingChange::Kind::arrive, swapped};
            noteKeptChanged(arrival, swapped);
            (void)notePending({arrival, {PendingChange::Kind::leave, record}});
            if (Status written = writeManifest(records); !written) {
                // The note stays: the next start lists the file from it.
                qWarning() << "Quarantine: could not record" << keeperName << "left in the store:"
                           << written.error().message;
                return *stored->arrivedChanged;
            }
            clearPending();
            return *stored->arrivedChanged;
        }
        // From here every failure puts the kept file back first, so a failed swap leaves both
        // files where they were.
        auto undoKeeper = [&](Error error) {
            const Status back = platform::moveFile(stored->path, keeperPath);
            clearPending();
            return withUndoFailure(std::move(error), back, keeperName, stored->path);
        };

        if (Status made = platform::makeDirectories(parentOf(record.originalPath)); !made)
            return undoKeeper(made.error());
        if (Status moved = platform::moveFile(record.quarantinePath, destination); !moved)
            return undoKeeper(moved.error());

        swapped.quarantinePath = stored->path;
        swapped.storedFolderPath = stored->storedFolderPath;
        stampIdentity(swapped);

        records.removeIf([&](const QuarantineRecord &r) { return r.id == record.id; });
        records.append(swapped);
        if (Status written = writeManifest(records); !written) {
            const Status back = platform::moveFile(destination, record.quarantinePath);
            Error error = withUndoFailure(written.error(), back, record.fileName, destination);
            return undoKeeper(std::move(error));
        }
        clearPending();
        return swapped;
    });
}

Result<QString> QuarantineStore::restore(const QuarantineRecord &given)
{
    return withLockedRecord(given, [&](QList<QuarantineRecord> records,
                                       const QuarantineRecord &record) -> Result<QString> {
        const auto prepared = prepareRestore(record);
        if (!prepared)
            return prepared.error();
        const QString destination = prepared.value();
        if (Status noted = notePending({{PendingChange::Kind::leave, record}}); !noted)
            return noted.error();
        if (Status moved = platform::moveFile(record.quarantinePath, destination); !moved) {
            clearPending();
            return moved.error();
        }

        records.removeIf([&](const QuarantineRecord &r) { return r.id == record.id; });
        if (Status written = writeManifest(records); !written) {
            // The manifest still lists the file in the store: put it back there.
            const Status back = platform::moveFile(destination, record.quarantinePath);
            clearPending();
            return withUndoFailure(written.error(), back, record.fileName, destination);
        }
        clearPending();
        return destination;
    });
}

Result<QString> QuarantineStore::prepareRestore(const QuarantineRecord &record, const QStringList &storeFolders) const
{
    // A missing file fails the move that follows with the file system's own error.
    if (platform::entryExists(record.quarantinePath))
        if (Status allowed = checkStoredFile(record, storeFolders); !allowed)
            return allowed.error();
    if (Status made = platform::makeDirectories(parentOf(record.originalPath)); !made)
        return made.error();
    return platform::entryExists(record.originalPath) ? restoredDestination(record.originalPath)
                                                      : platform::standardizedPath(record.originalPath);
}

Result<QList<QuarantineRecord>> QuarantineStore::removeRecords(const QSet<QUuid> &ids)
{
    return withLockedManifest([&](QList<QuarantineRecord> records) -> Result<QList<QuarantineRecord>> {
        const qsizetype before = records.size();
        records.removeIf([&](const QuarantineRecord &r) { return ids.contains(r.id); });
        if (records.size() != before) {
            if (Status written = writeManifest(records); !written)
                return written.error();
        }
        return records;
    });
}

QStringList QuarantineStore::resolvedStoreFolders() const
{
    // A record's own `storedFolderPath` is not one of them: a damaged record must not widen
    // the list.
    QStringList roots{m_homePath, m_filesRootPath, defaultRoot()};
    roots += registeredStoreFolders();
    if (const auto configured = configuredFolderPath())
        roots.append(*configured);
    if (const auto configured = configuredFolderURL())
        roots.append(*configured);
    for (QString &root : roots)
        root = platform::resolvedPath(root);
    roots.removeDuplicates();
    return roots;
}

Status QuarantineStore::checkStoredFile(const QuarantineRecord &record, const QStringList &storeFolders) const
{
    const QString path = platform::standardizedPath(record.quarantinePath);
    const QString name = QFileInfo(path).fileName();
    const auto refused = [&record] { return makeError(QuarantineStoreError::notInStore, record.fileName); };
    if (path.isEmpty() || name.isEmpty() || path == platform::standardizedPath(m_manifestPath))
        return refused();

    // The manifest is outside input: only a file directly inside a folder the store knows
    // may go. The parent is resolved, so a linked folder cannot lead outside.
    const QFileInfo entry(path);
    if (entry.isSymLink() || !entry.isFile())
        return refused();
    const QString parent = platform::resolvedPath(entry.path());
    const QStringList roots = storeFolders.isEmpty() ? resolvedStoreFolders() : storeFolders;
    if (!roots.contains(parent))
        return refused();

    // The file at the path must still be the one the store put there: a file saved under the
    // same name in a chosen folder is the user's, not ours.
    // The inode tells another file from ours while both exist; the size catches a file that
    // took over a freed inode number. The device number is not the drive's for good: a drive
    // that comes back on another device keeps our file, which RecordedFile then knows by its
    // modification time as well. FAT and exFAT number their files anew at every mount: there
    // RecordedFile knows ours by its path, size and modification time. Records from before the
    // store noted device and inode are checked by their size alone.
    const auto identity = platform::fileIdentity(path);
    const std::optional<RecordedFile> stored = RecordedFile::of(record);
    const bool sameFile = identity
        && (stored ? stored->isStoredAs(*identity) : identity->byteSize == record.byteSize);
    if (!sameFile)
        return makeError(QuarantineStoreError::replacedInStore, record.fileName);
    return {};
}

Status QuarantineStore::deletePermanently(const QuarantineRecord &given)
{
    return withLockedRecord(given, [&](const QList<QuarantineRecord> &before,
                                       const QuarantineRecord &record) -> Status {
        QList<QuarantineRecord> records = before;
        records.removeIf([&](const QuarantineRecord &r) { return r.id == record.id; });

        if (!platform::entryExists(record.quarantinePath))
            return writeManifest(records);
        if (Status allowed = checkStoredFile(record); !allowed)
            return allowed;
        // The record goes first and the file second: a removal can be undone by writing the old
        // manifest back, a deleted file cannot be brought back for a failed write. The intent
        // covers a crash between the two: the next start lists the file again.
        if (Status noted = notePending({{PendingChange::Kind::leave, record}}); !noted)
            return noted;
        if (Status written = writeManifest(records); !written) {
            clearPending();
            return written;
        }
        if (Status removed = removeStoredFile(record); !removed) {
            if (Status undone = writeManifest(before); !undone)
                qWarning() << "Quarantine: could not list" << record.fileName << "again:" << undone.error().message;
            clearPending();
            return removed;
        }
        clearPending();
        return {};
    });
}

Status QuarantineStore::removeStoredFile(const QuarantineRecord &record) const
{
    // What checkStoredFile found is what may go: a version saved over it since (the chosen
    // folder is the user's too) is never the one removed.
    const auto found = platform::fileIdentity(record.quarantinePath);
    if (!found)
        return makeError(QuarantineStoreError::replacedInStore, record.fileName);
    const RemovalOutcome removed = m_gate->deleteFromStore(
        {record.quarantinePath, found, QStringLiteral("it was quarantined")});
    if (!removed.ok())
        return *removed.error;
    return {};
}

Status QuarantineStore::deleteAll()
{
    return deleteMatching([](const QuarantineRecord &) { return true; });
}

Status QuarantineStore::deleteRecords(const QSet<QUuid> &ids)
{
    return deleteMatching([&ids](const QuarantineRecord &record) { return ids.contains(record.id); });
}

Status QuarantineStore::deleteMatching(const std::function<bool(const QuarantineRecord &)> &wanted)
{
    return withLockedManifest([&](const QList<QuarantineRecord> &records) -> Status {
        // Files go first, and a record leaves only once its file is gone: a crash part-way leaves
        // records of removed files (shown as missing), never a file that no record names. A file
        // that may not or cannot be removed keeps its record and Empty goes on with the others.
        QList<QuarantineRecord> remaining;
        QStringList skippedNames;
        std::optional<Error> lastFailure;
        const QStringList storeFolders = resolvedStoreFolders();
        for (const QuarantineRecord &record : records) {
            if (!wanted(record)) {
                remaining.append(record);
                continue;
            }
            if (!platform::entryExists(record.quarantinePath))
                continue;
            Status removed = checkStoredFile(record, storeFolders);
            if (removed)
                removed = removeStoredFile(record);
            if (!removed) {
                remaining.append(record);
                skippedNames.append(record.fileName);
                lastFailure = removed.error();
            }
        }
        if (Status written = writeManifest(remaining); !written)
            return written;
        if (!lastFailure)
            return {};
        if (skippedNames.size() == 1)
            return *lastFailure;
        return Error{lastFailure->code,
                     QStringLiteral("%1 files stayed in the Quarantine: %2. %3")
                         .arg(QString::number(skippedNames.size()), skippedNames.join(QStringLiteral(", ")),
                              lastFailure->message)};
    });
}

Result<QuarantineRecord> QuarantineStore::relocate(const QuarantineRecord &given, const QString &folderPath)
{
    return withLockedRecord(given, [&](QList<QuarantineRecord> records,
                                       const QuarantineRecord &record) -> Result<QuarantineRecord> {
        if (!platform::entryExists(record.quarantinePath))
            return makeError(QuarantineStoreError::fileMissing, record.fileName);
        if (Status allowed = checkStoredFile(record); !allowed)
            return allowed.error();

        const QString folder = platform::standardizedPath(folderPath);
        const bool toDefault = isDefaultStore(folder);
        if (!toDefault && record.storedFolderPath
            && platform::resolvedPath(folder) == platform::resolvedPath(parentOf(record.quarantinePath)))
            return record;

        if (Status made = platform::makeDirectories(folder); !made)
            return made.error();
        // The user moved quarantined files here: from now on the folder holds some of them. The
        // preferences file is read once per folder, not once per record of a long move.
        if (!toDefault)
            if (Status registered = m_foldersOnRecord.confirm(folder); !registered)
                return registered.error();
        const QString destination = toDefault ? joined(folder, defaultStoreName(record.id, record.fileName))
                                              : uniqueDestination(record.fileName, folder);

        QuarantineRecord changed = record;
        const bool moves = platform::standardizedPath(record.quarantinePath) != destination;
        changed.storedFolderPath = toDefault ? std::nullopt : std::optional<QString>(folder);
        if (moves) {
            changed.quarantinePath = destination;
            changed.storedDevice.reset();
            changed.storedInode.reset();
            const auto arriving = arrivingFile(platform::fileIdentity(record.quarantinePath));
            if (Status noted = notePending({{PendingChange::Kind::arrive, changed, arriving, record.quarantinePath}});
                !noted)
                return noted.error();
            if (Status moved = platform::moveFile(record.quarantinePath, destination); !moved) {
                clearPending();
                return moved.error();
            }
        }
        stampIdentity(changed);

        const auto it = std::find_if(records.begin(), records.end(),
                                     [&](const QuarantineRecord &r) { return r.id == record.id; });
        if (it != records.end())
            *it = changed;
        else
            records.append(changed);
        if (Status written = writeManifest(records); !written) {
            if (!moves) {
                clearPending();
                return written.error();
            }
            const Status back = platform::moveFile(destination, record.quarantinePath);
            // Only once it is back: a move back that left its copy set aside keeps the note.
            clearPending();
            return withUndoFailure(written.error(), back, record.fileName, destination);
        }
        clearPending();
        return changed;
    });
}

QFuture<Result<QList<QuarantineRecord>>> QuarantineStore::quarantineItemsAsync(
    const QList<MediaItem> &items, const QString &reason, const std::optional<QString> &keeperPath,
    QuarantineSource source, const QuarantineRuleInfo &rule)
{
    return submit([=](QuarantineStore &store) {
        return store.quarantineItems(items, reason, keeperPath, source, rule);
    });
}

QFuture<Result<QuarantineRecord>> QuarantineStore::swapWithKeeperAsync(const QuarantineRecord &record)
{
    return submit([=](QuarantineStore &store) { return store.swapWithKeeper(record); });
}

QFuture<Result<QString>> QuarantineStore::restoreAsync(const QuarantineRecord &record)
{
    return submit([=](QuarantineStore &store) { return store.restore(record); });
}

QFuture<Result<QList<QuarantineRecord>>> QuarantineStore::removeRecordsAsync(const QSet<QUuid> &ids)
{
    return submit([=](QuarantineStore &store) { return store.removeRecords(ids); });
}

QFuture<Status> QuarantineStore::deletePermanentlyAsync(const QuarantineRecord &record)
{
    return submit([=](QuarantineStore &store) { return store.deletePermanently(record); });
}

QFuture<Status> QuarantineStore::deleteRecordsAsync(const QSet<QUuid> &ids)
{
    return submit([ids](QuarantineStore &store) { return store.deleteRecords(ids); });
}

QFuture<Status> QuarantineStore::deleteAllAsync()
{
    return submit([](QuarantineStore &store) { return store.deleteAll(); });
}

QFuture<Result<QuarantineRecord>> QuarantineStore::relocateAsync(const QuarantineRecord &record,
                                                                 const QString &folderPath)
{
    return submit([=](QuarantineStore &store) { return store.relocate(record, folderPath); });
}

QFuture<void> QuarantineStore::setFilesRootPathAsync(const QString &path)
{
    return submit([=](QuarantineStore &store) { store.setFilesRootPath(path); });
}

QFuture<Result<QList<QuarantineRecord>>> QuarantineStore::readManifestAsync()
{
    return submit([](QuarantineStore &store) -> Result<QList<QuarantineRecord>> {
        if (Status settled = store.settleBatch(); !settled)
            return settled.error();
        return store.readManifest();
    });
}

QFuture<Result<QString>> QuarantineStore::restoreInBatchAsync(const QuarantineRecord &record, const QList<QuarantineRecord> &next)
{
    return submit([=](QuarantineStore &store) { return store.restoreInBatch(record, next); });
}

QFuture<Status> QuarantineStore::settleBatchAsync()
{
    return submit([](QuarantineStore &store) { return store.settleBatch(); });
}

QuarantineStore::CopiesTaken QuarantineStore::quarantineCopies(const QList<CopyToQuarantine> &copies,
                                                              const QString &reason, QuarantineSource source,
                                                              const CopyRefusal &refusal,
                                                              const std::function<bool()> &stop)
{
    CopiesTaken taken;
    const Status ended = withLockedManifest([&](QList<QuarantineRecord> records) -> Status {
        const QSet<QString> recorded = recordedPaths(records);
        QList<const CopyToQuarantine *> wanted;
        wanted.reserve(copies.size());
        for (const CopyToQuarantine &copy : copies) {
            if (isRecorded(recorded, copy.item.path))
                continue;
            if (std::optional<Error> refused = keeperRefusal(recorded, copy.keeperPath, {copy.item.path}))
                taken.failures.append({copy.item.id, std::move(*refused)});
            else
                wanted.append(&copy);
        }

        // The manifest as last written, and the copies moved since, with their items.
        QList<QuarantineRecord> written = records;
        QList<std::pair<QuarantineRecord, QUuid>> sinceWrite;
        // Arrivals are noted a stretch ahead, as in quarantineItems; the note keeps every arrival
        // since the last manifest write. A refused or failed copy's planned arrival is dropped
        // from the note before the next move: a later copy of the same name in a chosen folder
        // may take the place it was planned for, and the next start must not give it the
        // refused copy's record.
        QList<PendingChange> note;
        qsizetype used = 0;
        bool noteOnDiskOutdated = false;
        const auto dropPlannedArrival = [&] {
            note.removeAt(--used);
            noteOnDiskOutdated = true;
        };
        const auto writeNote = [&]() -> Status {
            Status noted = notePending(note);
            if (noted)
                noteOnDiskOutdated = false;
            return noted;
        };
        const auto newRecord = [&](const CopyToQuarantine &copy) {
            QuarantineRecord record;
            record.id = QUuid::createUuid();
            record.fileName = QFileInfo(copy.item.path).fileName();
            record.originalPath = copy.item.path;
            record.kindRaw = rawValue(copy.item.kind);
            record.byteSize = copy.item.byteSize;
            record.quarantinedAt = QDateTime::currentDateTimeUtc();
            record.reason = copy.reason.value_or(reason);
            record.keeperPath = copy.keeperPath;
            record.createdAt = copy.item.createdAt;
            record.modifiedAt = copy.item.modifiedAt;
            record.source = copy.source.value_or(source);
            record.ruleID = copy.rule.ruleID;
            record.ruleName = copy.rule.ruleName;
            record.matchedSummary = copy.rule.matchedSummary;
            record.intendedDestination = copy.rule.intendedDestination;
            const StoredLocation planned = plannedLocation(record.id, record.fileName);
            record.quarantinePath = planned.path;
            record.storedFolderPath = planned.storedFolderPath;
            return record;
        };
        // Writes the manifest; when that fails, the copies moved since the last write go back
        // (one that cannot keeps its record), so the disk and the manifest agree.
        const auto write = [&]() -> Status {
            if (Status done = writeManifest(records); done) {
                written = records;
                sinceWrite.clear();
                note.clear();
                used = 0;
                noteOnDiskOutdated = false;
                return {};
            } else {
                QList<QuarantineRecord> stranded;
                QSet<QUuid> back;
                for (auto it = sinceWrite.crbegin(); it != sinceWrite.crend(); ++it) {
                    const QuarantineRecord &record = it->first;
                    if (const Status moved = platform::moveFile(record.quarantinePath, record.originalPath); !moved) {
                        qWarning() << "Quarantine: could not put" << record.fileName << "back:" << moved.error().message;
                        stranded.prepend(record);
                    } else {
                        back.insert(record.id);
                        taken.itemIDs.remove(it->second);
                    }
                }
                taken.made.removeIf([&back](const QuarantineRecord &record) { return back.contains(record.id); });
                if (stranded.isEmpty() || writeManifest(written + stranded).ok())
                    clearPending();
                return done;
            }
        };

        for (qsizetype index = 0; index < wanted.size(); ++index) {
            if (stop && stop())
                break;
            const CopyToQuarantine &copy = *wanted.at(index);
            if (used == note.size()) {
                if (note.size() >= QuarantineIntent::kMostPendingChanges)
                    if (Status done = write(); !done)
                        return done;
                for (const CopyToQuarantine *upcoming : wanted.mid(index, QuarantineIntent::kChangesNotedAhead))
                    note.append({PendingChange::Kind::arrive, newRecord(*upcoming), expectedArrival(upcoming->item)});
                if (Status noted = writeNote(); !noted) {
                    (void)write();
                    return noted;
                }
            }
            PendingChange &change = note[used++];
            if (refusal)
                if (std::optional<platform::Error> refused = refusal(copy)) {
                    taken.failures.append({copy.item.id, std::move(*refused)});
                    dropPlannedArrival();
                    continue;
                }
            auto location = moveIntoStore(copy.item.path, change.record.id, change.record.fileName,
                                          [&](const StoredLocation &to, const platform::FileIdentity &moving) -> Status {
                return noteMovingTo(change, to, moving) || noteOnDiskOutdated ? writeNote() : Status{};
            }, copy.item.identity.known() ? std::optional<platform::FileIdentity>(copy.item.identity) : std::nullopt,
                                          stop);
            // Stopped in the middle of a copy: that file stays whole where it was.
            if (!location && location.error().code == ECANCELED && stop && stop()) {
                dropPlannedArrival();
                break;
            }
            if (!location) {
                // Nothing of it lies at its planned place: a move that fails leaves the file
                // where it was (or goes back there).
                taken.failures.append({copy.item.id, location.error()});
                dropPlannedArrival();
                continue;
            }
            QuarantineRecord record = change.record;
            record.quarantinePath = location->path;
            record.storedFolderPath = location->storedFolderPath;
            stampIdentity(record);
            if (location->arrivedChanged) {
                // A newer version that could not go back stays listed under a reason that says
                // so (see quarantineItems); the scanned item is not what the store holds.
                keepChanged(record);
                noteKeptChanged(change, record);
                (void)writeNote();
                taken.failures.append({copy.item.id, *location->arrivedChanged});
            } else {
                taken.itemIDs.insert(copy.item.id);
            }
            records.append(record);
            sinceWrite.append({record, copy.item.id});
            taken.made.append(record);
        }
        // Nothing noted, or a note on disk whose planned arrivals were all dropped (cleared below).
        if (note.isEmpty() && !noteOnDiskOutdated)
            return {};
        if (sinceWrite.isEmpty() && records.size() == written.size()) {
            clearPending();
            return {};
        }
        if (Status done = write(); !done)
            return done;
        clearPending();
        return {};
    });
    if (!ended && std::none_of(taken.failures.cbegin(), taken.failures.cend(),
                               [&ended](const CopyFailure &failure) { return failure.error == ended.error(); }))
        taken.failures.append({QUuid(), ended.error()});
    return taken;
}

} // namespace vellomar::core
