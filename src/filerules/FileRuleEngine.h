#pragma once

#include "core/ScanSettings.h"
#include "filerules/FileCandidate.h"
#include "filerules/FileRuleModel.h"

#include <atomic>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// Planning: which rule does what to each file of the watched folders, where the file would go
// and why. Planning never changes a file. Files are listed in byte order of their names,
// folders depth first, and collisions between destinations are numbered in that walk order.
//
// Threading: every function runs synchronously on the caller's thread and may run off the
// main thread. Content and perceptual hashes, when an enabled rule needs them, are computed on
// a pool of hashingWidth(speed) threads and merged back in candidate order.
namespace vellomar::filerules {

// Which folders a plan may walk. Linux has no sandbox to keep an imported folder list closed,
// so a folder is walked only when the user granted it (a FolderAccess grant covers it) or it
// is one of `freelyWalked`: the Downloads folder and the extra folders of the environment,
// compared by standardized path (an import could repeat the Downloads id for any path).
struct WalkPermission {
    QStringList freelyWalked;
    // Opens the user's grants covering a folder and reports whether one did; the session is
    // ended before the function returns. Defaults to FolderAccess.
    std::function<bool(const QString &folder)> isGranted;

    // The Downloads folder of `downloads` plus VELLOMAR_FILE_EXTRA_FOLDERS, grants through
    // FolderAccess.
    [[nodiscard]] static WalkPermission standard(const QString &downloads);
    [[nodiscard]] bool allows(const QString &folder) const;
    // Whether a grant of the user covers `path` (no free walk counts here).
    [[nodiscard]] bool grants(const QString &path) const;
};

struct PlanSettings {
    QDateTime now;
    FileDuplicateContext context;
    WalkPermission walk;
    core::ScanSpeed speed = core::ScanSpeed::balanced;
    // Shown as "~" in reasons; defaults to the real home folder.
    std::optional<QString> home;
    // Folders a destination may lie in besides the home and the grants; plan() adds the
    // watched folders it is given.
    QStringList watchedPaths;
};

// Every plan item for the enabled folders of `folders`, in walk order. A folder whose path is
// empty or relative, or that the walk permission refuses, yields nothing.
[[nodiscard]] QList<FileRulePlanItem> plan(const QList<WatchedFolder> &folders, const QList<FileRule> &rules,
                                           const PlanSettings &settings);

// The items for the given candidates; destinations are numbered against each other only,
// never against the disk. No folder scope applies without `folderID`.
[[nodiscard]] QList<FileRulePlanItem> planSample(const QList<FileCandidate> &candidates, const QList<FileRule> &rules,
                                                 const std::optional<QUuid> &folderID, const PlanSettings &settings);

// The candidates of one folder, in walk order: its direct files, or with `includeSubfolders`
// every file below it (hidden folders and links to folders are not entered). Empty when the
// folder is missing or cannot be listed.
[[nodiscard]] QList<FileCandidate> candidates(const QString &folder, bool includeSubfolders);

// The candidates with the hashes that the enabled rules need filled in; unchanged when none
// does. A file that cannot be read gets no content hash; an image that does not decode, no
// perceptual hash.
[[nodiscard]] QList<FileCandidate> withHashes(QList<FileCandidate> candidates, const QList<FileRule> &rules,
                                              core::ScanSpeed speed);
// `stop`, when given, ends a read in progress.
[[nodiscard]] FileCandidate hashCandidate(FileCandidate candidate, const QList<FileRule> &rules,
                                         const std::atomic<bool> *stop = nullptr);

} // namespace vellomar::filerules
