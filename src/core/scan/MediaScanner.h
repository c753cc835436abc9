#pragma once

#include "core/MediaItem.h"
#include "core/ScanProgress.h"
#include "core/ScanSettings.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

namespace vellomar::core {

class ScanIndex;

// What a finished scan hands back.
struct ScanResult {
    // Every kept file in the order it was found (roots in the given order, depth first
    // within a root, names in byte order within a folder), with the hashes it ended with.
    QList<MediaItem> items;
    // Same content hash, largest saving first.
    QList<DuplicateGroup> exactGroups;
    // Photos within 5 bits of perceptual hash of their seed, largest saving first.
    QList<DuplicateGroup> likelyGroups;
    // The path of every root as given, in order, including roots that could not be listed.
    QStringList scannedFolders;
    // Folders below the roots that could not be listed (unreadable, no descriptor left).
    int unlistedFolders = 0;
    // Entries left out because their name cannot stand for them: bytes that are not valid in
    // the file-name encoding (two such names could read as one), or a path too long to open.
    int skippedNames = 0;
};

// How a scan ended. `cancelled` is its own outcome, never an error: the caller keeps its
// previous results. `failed` is reserved for an unexpected internal failure (such as memory
// exhaustion) and carries a message a user can read; a scan never fails because of a file
// or folder it cannot read.
struct ScanOutcome {
    enum class Status { completed, cancelled, failed };

    Status status = Status::completed;
    ScanResult result;    // filled only when completed
    QString errorMessage; // filled only when failed

    [[nodiscard]] bool completed() const { return status == Status::completed; }
    [[nodiscard]] bool cancelled() const { return status == Status::cancelled; }
};

// Called synchronously on the scanner's worker with each report; must return at once (the
// application's version queues the value to the main thread).
using ScanProgressHandler = std::function<void(const ScanProgress &)>;
// Polled on the scanner's worker; true asks the scan to stop. A user's cancel seen at any
// poll ends the scan as cancelled: a `cancelled` report and no groups; the hashes computed so far
// are saved in the index, since they hold for the files as they are.
using ScanCancelTest = std::function<bool()>;

// The duplicate-scan engine. A serial worker: scans run one at a time, in the order they were
// asked for, on the scanner's own worker thread; the file hashing fans out to at most
// hashingWidth(speed) parallel tasks.
//
// One physical file is one item: files are identified by device and inode, so overlapping
// roots, a root given twice, a symbolic link or a bind mount to a scanned folder, and
// hard-linked names never yield the same file twice and never pair a file with itself (the
// first path met is the one kept).
//
// Ownership: the scanner shares the index with its creator, who may use it between scans.
// Destroying the scanner cancels the running scan (it ends as cancelled) and waits for it.
// Thread-safety: scan() may be called from any thread, typically the main thread.
class MediaScanner final {
public:
    explicit MediaScanner(std::shared_ptr<ScanIndex> index);
    ~MediaScanner();
    Q_DISABLE_COPY_MOVE(MediaScanner)

    // Starts a scan and returns at once. The future finishes on the scanner's worker with the
    // outcome; from the main thread use `future.then(context, …)` or a QFutureWatcher to get
    // it there. `progress` and `isCancelled` are called only on the scanner's worker, never
    // from a hashing task. `excludedPaths` are folders (everything below them) or files.
    [[nodiscard]] QFuture<ScanOutcome> scan(QStringList roots, ScanSpeed speed, ScanScope scope,
                                            QStringList excludedPaths, ScanProgressHandler progress,
                                            ScanCancelTest isCancelled);

    [[nodiscard]] const std::shared_ptr<ScanIndex> &index() const { return m_index; }

    // At most this many new perceptual hashes are computed per scan; the rest wait for the
    // next scan.
    static constexpr int kMaxPhotosPerScan = 2000;
    // The maximum Hamming distance of a likely group.
    static constexpr int kLikelyDistance = 5;

private:
    std::shared_ptr<ScanIndex> m_index;
    std::atomic<bool> m_shuttingDown{false};
    // Width one: scans must not overlap, since each reloads and saves the shared index.
    QThreadPool m_worker;
    // The hashing tasks of the running scan, sized for the widest window; while listing, which
    // never overlaps hashing, the same threads read folders ahead of the visit and ask the
    // index about the files listed.
    QThreadPool m_hashers;
};

} // namespace vellomar::core
