#pragma once

#include "core/QuarantineRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

// The generated data of the stalls benchmark. Each writer is quick at full size: content only
// where a flow reads it, empty or sparse files elsewhere, folders of a thousand entries.
namespace vellomar::bench::stalls {

// `count` files of 2–32 KB of random content in `downloads` (documents, invoices, screenshots,
// photos, notes, installers, half of them two months old), every tenth one also copied into
// `library`. Returns how many library copies it wrote, or -1 on failure.
int writeDownloads(const QString &downloads, const QString &library, int count);

// `count` trashed files in the freedesktop Trash at `trashRoot`, each with its ".trashinfo"
// dated `trashedAt`.
bool writeTrash(const QString &trashRoot, int count, const QDateTime &trashedAt);

// A file of `bytes` real (non-sparse) bytes, so a copy of it copies every byte.
bool writeFilledFile(const QString &path, int64_t bytes);

// `count` empty files named f<n><suffix> in `root`/d<k>, a thousand per folder, made on
// several threads. Returns false when one could not be made.
bool writeEmptyFiles(const QString &root, int64_t count, const QString &suffix);

// `count` sparse files named p<n>.jpg of distinct sizes (so no two are duplicates) in
// `root`/d<k>, a thousand per folder.
bool writeSparsePhotos(const QString &root, int count);

// A stability history of `lines` events in `samplesPath`, one every few seconds up to now and
// spanning twice the kept week, so a prune drops about half of it.
bool writeStabilityHistory(const QString &samplesPath, int lines);

// `count` quarantined records of empty files in the store at `storeHome` with their manifest at
// `manifestPath`; the folders they came from (below `originsRoot`) and the store are granted,
// as after real use. Every file is there. Empty on failure.
QList<core::QuarantineRecord> writeQuarantine(const QString &storeHome, const QString &manifestPath,
                                              const QString &originsRoot, int count);

} // namespace vellomar::bench::stalls
