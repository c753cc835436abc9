// QuarantineStore: restores and deletions of a bulk run, with one manifest write per batch of
// records.

#include "core/quarantine/QuarantineStore.h"
#include "core/quarantine/QuarantineOpenBatch.h"

#include "platform/FileEffects.h"
#include "platform/FileOps.h"

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>

namespace vellomar::core {

using platform::Result;
using platform::Status;

namespace {

// About what encoding and writing one record of the manifest takes.
constexpr qint64 kGuessedWriteNanosecondsPerRecord = 10'000;
// The batch stays open at least this long, however fast the manifest writes.
constexpr qint64 kShortestBatchNanoseconds = 100'000'000;

} // namespace


Status QuarantineStore::openBatch()
{
    if (m_batch)
        return {};
    auto batch = std::make_unique<OpenBatch>(m_homePath);
    auto manifest = readManifest();
    if (!manifest)
        return manifest.error();
    // Until a write was timed, its cost is guessed from the size of the list.
    if (m_batchWriteNanoseconds == 0)
        m_batchWriteNanoseconds = manifest.value().size() * kGuessedWriteNanosecondsPerRecord;
    batch->records = std::move(manifest).value();
    batch->positions.reserve(batch->records.size());
    for (qsizetype i = 0; i < batch->records.size(); ++i)
        batch->positions.insert(batch->records.at(i).id, i);
    batch->age.start();
    batch->storeFolders = resolvedStoreFolders();
    m_batch = std::move(batch);
    return {};
}

std::pair<QuarantineRecord, bool> QuarantineStore::batchVersion(const QuarantineRecord &given) const
{
    const OpenBatch &batch = *m_batch;
    const auto position = batch.positions.constFind(given.id);
    const bool listed = position != batch.positions.cend() && !batch.left.contains(given.id);
    // The record as the manifest holds it now (see restore()).
    return {listed ? batch.records.at(*position) : given, listed};
}

Status QuarantineStore::noteLeavingInBatch(const QuarantineRecord &record, const QList<QuarantineRecord> &next)
{
    OpenBatch &batch = *m_batch;
    if (batch.noted.contains(record.id))
        return {};
    QList<PendingChange> pending = batch.pending;
    QSet<QUuid> noted = batch.noted;
    pending.append({PendingChange::Kind::leave, record});
    noted.insert(record.id);
    for (const QuarantineRecord &upcoming : next.mid(0, QuarantineIntent::kChangesNotedAhead)) {
        const auto at = batch.positions.constFind(upcoming.id);
        if (at == batch.positions.cend() || batch.left.contains(upcoming.id) || noted.contains(upcoming.id))
            continue;
        pending.append({PendingChange::Kind::leave, batch.records.at(*at)});
        noted.insert(upcoming.id);
    }
    if (Status written = notePending(pending); !written)
        return written;
    batch.pending = std::move(pending);
    batch.noted = std::move(noted);
    return {};
}

void QuarantineStore::leftInBatch(const QuarantineRecord &record, bool listed)
{
    OpenBatch &batch = *m_batch;
    if (listed)
        batch.left.insert(record.id);
    const bool due = batch.age.nsecsElapsed() >= std::max(kShortestBatchNanoseconds, 10 * m_batchWriteNanoseconds)
        || batch.pending.size() >= QuarantineIntent::kMostPendingChanges;
    if (due)
        if (Status written = writeBatch(); !written)
            // The file is where the user wants it (or gone, as asked); the manifest is written
            // with the next batch, and until then the note beside it tells the next start what
            // happened.
            qWarning() << "Quarantine: could not save the list during a bulk run:" << written.error().message;
}

Result<QString> QuarantineStore::restoreInBatch(const QuarantineRecord &given, const QList<QuarantineRecord> &next)
{
    if (Status opened = openBatch(); !opened)
        return opened.error();
    const auto [record, listed] = batchVersion(given);
    const auto prepared = prepareRestore(record, m_batch->storeFolders);
    if (!prepared)
        return prepared.error();
    if (Status noted = noteLeavingInBatch(record, next); !noted)
        return noted.error();
    // A file that stays where it is keeps its record: the note about it changes nothing.
    if (Status moved = platform::moveFile(record.quarantinePath, prepared.value()); !moved)
        return moved.error();
    leftInBatch(record, listed);
    return prepared.value();
}

Status QuarantineStore::deleteInBatch(const QuarantineRecord &given, const QList<QuarantineRecord> &next)
{
    if (Status opened = openBatch(); !opened)
        return opened;
    const auto [record, listed] = batchVersion(given);
    // A stored file already gone only loses its record (see deletePermanently()).
    if (platform::entryExists(record.quarantinePath)) {
        if (Status allowed = checkStoredFile(record, m_batch->storeFolders); !allowed)
            return allowed;
        // Noted before the file goes: should the process end before the manifest is written,
        // the next start drops the record of a file that is gone and keeps one still there.
        if (Status noted = noteLeavingInBatch(record, next); !noted)
            return noted;
        // A file that stays keeps its record: the note about it changes nothing.
        if (Status removed = removeStoredFile(record); !removed)
            return removed;
    }
    leftInBatch(record, listed);
    return {};
}

Status QuarantineStore::writeBatch()
{
    OpenBatch &batch = *m_batch;
    QList<QuarantineRecord> remaining;
    remaining.reserve(batch.records.size() - batch.left.size());
    for (const QuarantineRecord &record : std::as_const(batch.records))
        if (!batch.left.contains(record.id))
            remaining.append(record);
    QElapsedTimer writing;
    writing.start();
    if (Status written = writeManifest(remaining); !written)
        return written;
    m_batchWriteNanoseconds = writing.nsecsElapsed();
    clearPending();
    batch.records = std::move(remaining);
    batch.positions.clear();
    for (qsizetype i = 0; i < batch.records.size(); ++i)
        batch.positions.insert(batch.records.at(i).id, i);
    batch.left.clear();
    batch.pending.clear();
    batch.noted.clear();
    batch.age.restart();
    return {};
}

QFuture<Status> QuarantineStore::deleteInBatchAsync(const QuarantineRecord &record, const QList<QuarantineRecord> &next)
{
    return submit([=](QuarantineStore &store) { return store.deleteInBatch(record, next); });
}

Status QuarantineStore::settleBatch()
{
    if (!m_batch)
        return {};
    if (Status written = writeBatch(); !written)
        return written;
    m_batch.reset();
    return {};
}

} // namespace vellomar::core
