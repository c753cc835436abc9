#pragma once

#include "utilities/DiskHog.h"
#include "utilities/UtilityOperation.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <optional>

// Disk Analysis's measuring walk: where the space under the home folder and the Applications
// folders goes, as at most 50 rows. What a user thinks of as one thing (an application
// bundle, a media folder, a folder of many small items) becomes one row with its reason.
// Synchronous and blocking; runs on a walk thread of its own (see DiskAnalysisRun.h). Links
// inside a root are never followed: a link counts 0 and is never entered.
namespace vellomar::utilities {

inline constexpr int64_t kDefaultDiskMinBytes = 26'214'400; // 25 MiB
inline constexpr int kDiskMaxDepth = 5;                     // a root has depth 0
inline constexpr int kDiskHogLimit = 50;

// The reason texts of the rows.
namespace DiskHogReason {
inline const QString bundle = QStringLiteral("App / bundle kept whole");
inline const QString photosLibrary = QStringLiteral("Photos library bundle");
inline const QString mediaFolder = QStringLiteral("Media / library folder \u2014 albums kept collapsed");
inline const QString depthLimit = QStringLiteral("Depth limit \u2014 folder sized whole");
inline const QString largeFile = QStringLiteral("Large file");
} // namespace DiskHogReason

// The 18 lower-case folder names that are media or library folders ("music", "movies",
// "pictures", "downloads", …). Built once; safe on any thread.
[[nodiscard]] const QSet<QString> &mediaFolderNames();

// The places of this user that the walk and the categories need to know, read once per run
// from the environment (XDG folders, the fixture home in automated runs).
struct DiskPlaces {
    // The XDG media folders (download, videos, music, pictures) under whatever localised name,
    // each with the folder name it stands for ("downloads", "movies", "music", "pictures").
    QHash<QString, QString> mediaFolders;
    // The XDG desktop and documents folders, with "desktop" and "documents".
    QHash<QString, QString> documentFolders;
    // The stand-ins for ~/Library: $XDG_DATA_HOME, $XDG_CACHE_HOME and ~/Library.
    QStringList libraryRoots;
    // The application's own data: $XDG_DATA_HOME/Vellomar and $XDG_CACHE_HOME/Vellomar.
    QStringList ownFolders;

    // The places as they stand now; in automated runs the fixture home's folders.
    [[nodiscard]] static DiskPlaces current();
};

// The default roots, in order, those that exist: the desktop, documents, download, videos,
// music and pictures folders; then (unless `automatedRun`) the Library stand-ins; then
// ~/Applications; then (unless `automatedRun`) /Applications. A root that is or holds the
// home folder, or that lies inside an earlier-kept root, is dropped.
[[nodiscard]] QStringList diskAnalysisRoots(bool automatedRun);

// True when at least one folder of `folders` exists and can be listed. Without a list: the
// desktop, documents, download, videos, music and pictures folders, the Library stand-ins and
// ~/Applications, whatever the launch arguments.
[[nodiscard]] bool canReadDiskRoots(const std::optional<QStringList> &folders = std::nullopt);

// Receives (name of what was measured, bytes counted so far, overall fraction 0–1). Called on
// the walk thread; must not block for long.
using DiskWalkProgress = std::function<void(const QString &name, int64_t bytes, double fraction)>;

// Walks `roots` in order and returns the selected rows (selectDiskHogs, limit 50); none when
// cancelled. `isCancelled` is polled before each root, at every item measured, before each
// entry of a listed folder and while an item is sized whole. A root that is a link is
// followed; a root named with a dot is measured (the Library stand-ins are).
// With `helpers`, the sub-folders of the shallowest folders are measured on its threads; the
// rows are the same as without. `progress` and `isCancelled` are then called from those
// threads too (progress one call at a time).
[[nodiscard]] Cancellable<QList<DiskHog>> analyzeDiskRoots(const QStringList &roots, int64_t minBytes,
                                                           const DiskWalkProgress &progress,
                                                           const CancelTest &isCancelled,
                                                           const DiskPlaces &places = DiskPlaces::current(),
                                                           QThreadPool *helpers = nullptr);

// "<n> items — no single dominant child" when there are 12 or more entries and none holds 42 %
// or more of `total`; none otherwise.
[[nodiscard]] std::optional<QString> rollupReason(const QList<int64_t> &childSizes, int64_t total);

// The category of a row from its path components (music before photos before videos …), the
// XDG folders counting under their English names; an uncategorised row under a Library
// stand-in is `library`.
[[nodiscard]] DiskHogCategory diskHogCategory(const QString &path, const DiskPlaces &places = {});

// Rows with repeated paths reduced to the larger, largest first, without rows in the
// application's own folders or inside a bigger row, at most `limit`.
[[nodiscard]] QList<DiskHog> selectDiskHogs(const QList<DiskHog> &rows, int limit, const DiskPlaces &places = {});

// Whether `path` is or lies in the application's own data (a Library/Containers folder of the
// application, or one of `places.ownFolders`).
[[nodiscard]] bool isOwnContainer(const QString &path, const DiskPlaces &places = {});

} // namespace vellomar::utilities
