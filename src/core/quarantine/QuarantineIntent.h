#pragma once

#include "core/QuarantineRecord.h"
#include "platform/Error.h"

#include <QList>
#include <QString>

#include <optional>

namespace vellomar::core {

// A change to the Quarantine that is about to happen, written down before the file moves so a
// crash between the move and the manifest write can be repaired at the next start.
struct PendingChange {
    enum class Kind {
        arrive, // the record's file is moving to the record's `quarantinePath` (into the store, or within it)
        leave,  // the record's file is leaving `quarantinePath` (restored, swapped back or deleted)
    };
    // The file that is to arrive as it was just before its move. The start-up repair takes a
    // file at the record's path for the record only when these match it, so a file that took a
    // name another arrival was planned for never gets that one's record.
    struct ArrivingFile {
        qint64 byteSize = 0;
        qint64 modifiedNanoseconds = 0; // since 1970

        friend bool operator==(const ArrivingFile &, const ArrivingFile &) = default;
    };
    Kind kind = Kind::arrive;
    QuarantineRecord record;
    // For an arrival; none in notes written without it, and then any file at the path is taken.
    std::optional<ArrivingFile> arriving;

    friend bool operator==(const PendingChange &, const PendingChange &) = default;
};

// The intent file: "manifest-intent.json" beside the manifest, a JSON array of
// {"kind": "arrive"|"leave", "record": <record object as in the manifest>}, with, for an arrival
// whose file was known, "byteSize" and "modifiedNanoseconds" (integers), written atomically.
// The manifest's own form does not change. Stateless functions; the store serialises them.
namespace QuarantineIntent {

inline constexpr const char *kFileName = "manifest-intent.json";

// For runs that change many records: the note is rewritten whole, so such a run notes this many
// changes ahead of their moves at a time, and writes the manifest (which starts the note afresh)
// once this many changes are pending.
inline constexpr qsizetype kChangesNotedAhead = 256;
inline constexpr qsizetype kMostPendingChanges = 4096;

// A missing file is no pending change.
[[nodiscard]] platform::Result<QList<PendingChange>> read(const QString &intentPath);
[[nodiscard]] platform::Status write(const QList<PendingChange> &changes, const QString &intentPath);
// Removes the file; a missing file is fine.
[[nodiscard]] platform::Status clear(const QString &intentPath);

// The manifest as it must stand after the interrupted changes, judged by the disk:
// - an arriving record whose file is at its path gets into the list (replacing the record
//   with its id), unless another record already names that path; one whose file never
//   arrived is dropped from the list when its original is still in place. A file whose size
//   or modification time is not the one noted for the arrival is not its file;
// - a leaving record whose file is gone from its path leaves the list; one whose file is still
//   there is listed again.
[[nodiscard]] QList<QuarantineRecord> reconcile(QList<QuarantineRecord> records, const QList<PendingChange> &changes);

} // namespace QuarantineIntent
} // namespace vellomar::core
