// QuarantineStore: restores of a bulk run, with one manifest write per batch of records.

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


Result<QString> QuarantineStore::restoreInBatch(const QuarantineRecord &given, const QList<QuarantineRecord> &next)
{
    if (!m_batch) {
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
        m_batch = std::move(batch);
    }
    OpenBatch &batch = *m_batch;
    const auto position = batch.positions.constFind(given.id);
    const bool listed = position != batch.positions.cend() && !batch.left.contains(given.id);
    // The record as the manifest holds it now (see restore()).
    const QuarantineRecord record = listed ? batch.records.at(*position) : given;
    if (batch.storeFolders.isEmpty())
        batch.storeFolders = resolvedStoreFolders();
    const auto prepared = prepareRestore(record, batch.storeFolders);
    if (!prepared)
        return prepared.error();

    if (!batch.noted.contains(record.id)) {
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
            return written.error();
        batch.pending = std::move(pending);
        batch.noted = std::move(noted);
    }
    // A file that stays where it is keeps its record: the note about it changes nothing.
    if (Status moved = platform::moveFile(record.quarantinePath, prepared.value()); !moved)
        return moved.error();
    if (listed)
        batch.left.insert(record.id);

    const bool due = batch.age.nsecsElapsed() >= std::max(kShortestBatchNanoseconds, 10 * m_batchWriteNanoseconds)
        || batch.pending.size() >= QuarantineIntent::kMostPendingChanges;
    if (due)
        if (Status written = writeBatch(); !written)
            // The file is where the user wants it; the manifest is written with the next
            // batch, and until then the note beside it tells the next start what happened.
            qWarning() << "Quarantine: could not save the list during a bulk restore:" << written.error().message;
    return prepared.value();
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
