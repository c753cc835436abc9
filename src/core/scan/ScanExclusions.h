#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace vellomar::core {

// Paths a scan leaves out: exact files, and everything below existing folders.
struct ScanExclusions {
    QSet<QString> files;          // cleaned paths (also folders that did not exist when prepared)
    QStringList folderPrefixes;   // cleaned folder paths, each ending in "/"

    // Cleans every non-empty path; an existing folder excludes what lies below it, anything
    // else only that exact path. Looks at the file system once, here.
    [[nodiscard]] static ScanExclusions prepare(const QStringList &excludedPaths);

    // True for a path equal to an excluded file or below an excluded folder. A sibling whose
    // name merely begins the same way ("/a/Quarantine2" beside "/a/Quarantine") is not excluded.
    [[nodiscard]] bool isExcluded(const QString &path) const;

    // The same asked in two steps, for a listing that meets many files of one folder: whether
    // everything in `folder` (a path ending in "/") is excluded, and whether the file `name`
    // in it is one of the excluded files.
    [[nodiscard]] bool isEmpty() const { return files.isEmpty() && folderPrefixes.isEmpty(); }
    [[nodiscard]] bool isFolderExcluded(const QString &folder) const;
    [[nodiscard]] bool isFileExcluded(const QString &folder, const QString &name) const;

    QSet<QString> fileNames; // the last component of each of `files`
};

} // namespace vellomar::core
