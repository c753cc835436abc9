#pragma once

#include <QString>
#include <QStringList>

// The generated library of the memory benchmark: a person's photos and videos at the size of
// an afternoon's use, small enough to write in a minute.
namespace vellomar::bench::memory {

struct Library {
    QString root;             // the folder a scan is pointed at
    QStringList toCompress;   // fifty distinct files: large and small photos, small clips
    int files = 0;            // every file below the root
    int exactCopies = 0;      // each a second copy of a distinct file: one exact group each
    int nearPairs = 0;        // large photos with a re-encoded twin: one Review group each
};

// Writes the library below `root` (folders of at most a thousand entries) on the pool's
// threads, or finds it there from an earlier run. `files` is the total (at least 1,000).
// Empty root on failure (the reason is printed).
[[nodiscard]] Library writeLibrary(const QString &root, int files);

// Copies the tree at `from` to `to`, so a run can move and replace the files while the written
// library stays as it was (links would share the files' identities with it). False on failure.
[[nodiscard]] bool copyTree(const QString &from, const QString &to);

} // namespace vellomar::bench::memory
