#pragma once

#include "filerules/FileCandidate.h"
#include "filerules/FileRuleModel.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

// Where a rule would put a file: the target of its action, made unique against the disk and
// against the destinations promised to earlier items of the same plan. Nothing here writes.
//
// A destination never leaves the folder its action names (the file's own folder for a
// rename): "." and ".." folder parts are dropped, a name "." or ".." or holding NUL becomes
// "untitled", and an empty or relative folder gives no destination at all. The file's own
// path always counts as free, so a file already where its rule files it stays there.
// Dates are read in the system time zone. Safe on any thread; a reservation set belongs to
// one planning call.
namespace vellomar::filerules {

class PathReservations final {
public:
    [[nodiscard]] bool contains(const QString &path) const { return m_paths.contains(path); }
    void insert(const QString &path) { m_paths.insert(path); }

    // Whether anything is on disk at `path`. A folder found missing is remembered for the rest
    // of the call, so filing thousands of files into a folder that does not exist yet costs
    // one look instead of one per file.
    [[nodiscard]] bool existsOnDisk(const QString &path) const;

private:
    QSet<QString> m_paths;
    mutable QSet<QString> m_missingFolders;
};

// The destination of the action for the candidate, free on disk and not reserved; none for
// the tag, quarantine and review actions and for an unusable folder. Not reserved here.
[[nodiscard]] std::optional<QString> destination(const FileRuleAction &action, const FileCandidate &candidate,
                                                 const QDateTime &now, const PathReservations &reservations);
// The same without looking at the disk: unique against the reservations only.
[[nodiscard]] std::optional<QString> sampleDestination(const FileRuleAction &action, const FileCandidate &candidate,
                                                       const QDateTime &now, const PathReservations &reservations);

// Replaces {name} {ext} {yyyy} {MM} {dd} {HH} {mm} {ss} with the candidate's values (its date:
// modified, else created, else now). For folders: a relative path whose blank parts are
// "untitled" and whose ":" are "-". For a file name: trimmed, "untitled" when blank, "/" and
// ":" made "-".
[[nodiscard]] QString expandPattern(const QString &pattern, const FileCandidate &candidate, const QDateTime &now,
                                    bool forFolders);

// `path` when it is free, else "base 2.ext", "base 3.ext" … up to 9999, then 10000 untested.
// Free: not reserved, and nothing on disk or the path is `ownPath`.
[[nodiscard]] QString uniqueReservedPath(const QString &path, const PathReservations &reservations,
                                         const std::optional<QString> &ownPath = std::nullopt);
// The same against the disk alone (applying a plan when a planned destination got taken).
[[nodiscard]] QString uniqueDestination(const QString &path, const std::optional<QString> &ownPath = std::nullopt);
// The same against the reservations alone.
[[nodiscard]] QString uniqueSamplePath(const QString &path, const PathReservations &reservations);

} // namespace vellomar::filerules
