#pragma once

#include "filerules/FileCandidate.h"
#include "filerules/FileRuleModel.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>

#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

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
    // Room for this many more destinations, so a large plan does not grow the set step by step.
    void reserve(size_t more) { m_paths.reserve(m_paths.size() + static_cast<qsizetype>(more)); }

    // Whether anything is on disk at `path`. A folder found missing is remembered for the rest
    // of the call, so filing thousands of files into a folder that does not exist yet costs
    // one look instead of one per file.
    [[nodiscard]] bool existsOnDisk(const QString &path) const;

    // `compute(path)`, remembered for the call: every item of a rule names the same folder,
    // and standardizing it is a large share of the item's destination. A call meets a few
    // such folders, one per rule at most.
    template <typename Compute>
    [[nodiscard]] std::optional<QString> folderFor(const QString &path, Compute compute) const
    {
        for (const auto &[given, folder] : m_actionFolders)
            if (given == path)
                return folder;
        return m_actionFolders.emplace_back(path, compute(path)).second;
    }

private:
    // One per planned file: an open-addressed set, which keeps the paths in a few arrays
    // rather than a node per path.
    QSet<QString> m_paths;
    // A plain, unseeded hash of the UTF-16 text, looked up by view, so a folder taken from a
    // path is not copied to be looked for.
    struct PathHash {
        using is_transparent = void;
        size_t operator()(QStringView path) const noexcept
        {
            return std::hash<std::u16string_view>{}(
                std::u16string_view(reinterpret_cast<const char16_t *>(path.utf16()), static_cast<size_t>(path.size())));
        }
    };
    struct PathEqual {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
    };
    mutable std::unordered_set<QString, PathHash, PathEqual> m_missingFolders;
    mutable std::vector<std::pair<QString, std::optional<QString>>> m_actionFolders;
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
// The first of `path`, "base 2.ext", "base 3.ext" … that `accepts`.
[[nodiscard]] QString firstNumberedPath(const QString &path, const std::function<bool(const QString &)> &accepts);

} // namespace vellomar::filerules
