#pragma once

#include "core/QuarantineRecord.h"
#include "platform/Error.h"
#include "platform/FileIdentity.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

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
    // Its device, inode and change time name the very file that leaves for the store: the
    // start-up repair finishes a move across drives cut short after its copy arrived only
    // while the file left behind is still that one (zero in notes written without them).
    struct ArrivingFile {
        qint64 byteSize = 0;
        qint64 modifiedNanoseconds = 0; // since 1970
        quint64 device = 0;
        quint64 inode = 0;
        qint64 changedNanoseconds = 0; // since 1970

        friend bool operator==(const ArrivingFile &, const ArrivingFile &) = default;
    };
    Kind kind = Kind::arrive;
    QuarantineRecord record;
    // For an arrival; none in notes written without it, and then any file at the path is taken.
    std::optional<ArrivingFile> arriving;
    // For an arrival from another stored path (a stored file moved to another Quarantine
    // folder): the path it leaves. None for a file arriving from its original path, and in
    // notes written without it.
    std::optional<QString> movedFrom;

    friend bool operator==(const PendingChange &, const PendingChange &) = default;
};

// The intent file: "manifest-intent.json" beside the manifest, a JSON array of
// {"kind": "arrive"|"leave", "record": <record object as in the manifest>}, with, for an arrival
// whose file was known, "byteSize" and "modifiedNanoseconds" (integers) and, where noted,
// "device", "inode" and "changedNanoseconds" (integers), and for one from another stored path
// "movedFrom" (a string), written atomically. Fields a note lacks read as not noted. The
// manifest's own form does not change. Stateless functions; the store serialises them.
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

// The paths each noted change moved a file from, each with where that move was going: an
// arrival's source (its original path, or the stored path it left) towards its stored path and,
// as it is undone, back; and a file leaving the store from its stored path towards its
// original path and, as that is undone, back. A move across drives cut short after it set its source aside left it beside
// one of these.
[[nodiscard]] QList<std::pair<QString, QString>> movesNoted(const QList<PendingChange> &changes);

// A move into the store across drives cut short after its copy arrived whole and before its
// source went: the file left behind, as it is now.
struct SourceLeftBehind {
    QString path;
    platform::FileIdentity identity;
    bool stored = false; // a stored file moved to another Quarantine folder
};
// The sources of the arrivals in `changes` that the manifest as repaired (`records`) lists at
// their stored paths, still there as the very version noted (device, inode, size, modification
// and change times) and byte for byte the file that arrived: removing them finishes the moves.
// An arrival noted without the file's device, inode and change time is left as it is, and so
// is every arrival of a note that also holds a leaving file (a swap, whose other half may never
// have begun).
[[nodiscard]] QList<SourceLeftBehind> sourcesLeftBehind(const QList<QuarantineRecord> &records,
                                                        const QList<PendingChange> &changes);

} // namespace QuarantineIntent
} // namespace vellomar::core
