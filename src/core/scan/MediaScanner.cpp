#include "core/scan/MediaScanner.h"

#include "core/Fingerprints.h"
#include "core/MediaKind.h"
#include "core/scan/DuplicateGrouping.h"
#include "core/scan/FileWalker.h"
#include "core/scan/FreedMemory.h"
#include "core/scan/HashingWindow.h"
#include "core/scan/ScanExclusions.h"
#include "core/scan/ScanIndex.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <utility>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace vellomar::core {
namespace {

constexpr int kListingReportEvery = 25;
constexpr int kHashingReportEvery = 5;
constexpr int kMaxHashingWidth = 8;
constexpr size_t kListingChunk = 4096;
// A hashing run: at most this many files or bytes, and about this many runs per worker.
constexpr size_t kMostFilesPerRun = 64;
constexpr int64_t kMostBytesPerRun = 8 << 20;
constexpr size_t kRunsPerWorker = 4;

// Takes whole pages straight from the system for the large, short-lived buffers of a listing:
// freed, they go back at once, where the allocator would keep them beside the list they were
// moved into and raise the scan's peak by their size.
template <typename T>
struct PageAllocator {
    using value_type = T;
    PageAllocator() = default;
    template <typename U>
    explicit PageAllocator(const PageAllocator<U> &) {}
    T *allocate(size_t count)
    {
        if (count == 0)
            return nullptr;
        void *pages = ::mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T *>(pages);
    }
    void deallocate(T *pages, size_t count)
    {
        if (pages)
            ::munmap(pages, count * sizeof(T));
    }
    friend bool operator==(const PageAllocator &, const PageAllocator &) = default;
};

// The files kept so far (device and inode of each), in one open-addressed table: a node-based
// set would cost an allocation and about three times the memory per file.
class FileIdentitySet final {
public:
    // True when the file `identity` names was not in the set yet.
    bool insert(const platform::FileIdentity &fileIdentity)
    {
        const Key identity{fileIdentity.device, fileIdentity.inode};
        if (identity == Key{}) // the slot marker stands for itself
            return !std::exchange(m_hasEmptyIdentity, true);
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            grow();
        if (!place(m_slots, identity))
            return false;
        ++m_count;
        return true;
    }

private:
    struct Key {
        uint64_t device = 0;
        uint64_t inode = 0;
        friend bool operator==(const Key &, const Key &) = default;
    };
    using Slots = std::vector<Key, PageAllocator<Key>>;

    static bool place(Slots &slots, const Key &identity)
    {
        const size_t mask = slots.size() - 1;
        const size_t hash = std::hash<uint64_t>{}(identity.inode * 0x9E3779B97F4A7C15ULL ^ identity.device);
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            if (slots[slot] == identity)
                return false;
            if (slots[slot] == Key{}) {
                slots[slot] = identity;
                return true;
            }
        }
    }

    void grow()
    {
        Slots larger(m_slots.empty() ? 1024 : m_slots.size() * 2);
        for (const Key &identity : m_slots)
            if (!(identity == Key{}))
                place(larger, identity);
        m_slots.swap(larger);
    }

    Slots m_slots;
    size_t m_count = 0;
    bool m_hasEmptyIdentity = false;
};

QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// One scan from start to end, on the scanner's worker.
class ScanRun final {
public:
    ScanRun(ScanIndex &index, QThreadPool &hashers, ScanProgressHandler progress, std::function<bool()> isCancelled)
        : m_index(index), m_hashers(hashers), m_progressHandler(std::move(progress)),
          m_isCancelled(std::move(isCancelled))
    {
    }

    ScanOutcome run(const QStringList &roots, ScanSpeed speed, const ScanScope &scope, const QStringList &excludedPaths)
    {
        // What earlier scans left freed (their results, once dropped) goes back before this
        // one builds its own: otherwise it stays held beside it and adds to the peak.
        returnFreedMemory();
        m_index.load();
        const ScanExclusions exclusions = ScanExclusions::prepare(excludedPaths);
        m_progress = ScanProgress{ScanProgress::Phase::enumerating, 0, 0, 0, QString()};
        report();

        // Everything the scan runs in parallel (statuses while listing, then hashing)
        // follows the speed: "efficient" means one thread throughout.
        m_width = hashingWidth(speed);
        m_hashers.setMaxThreadCount(m_width);
        if (!list(roots, scope, exclusions))
            return cancelled();
        report();

        const std::vector<int> candidates = contentHashCandidates();
        m_progress.phase = ScanProgress::Phase::hashing;
        m_progress.filesHashed = 0;
        m_progress.filesToHash = static_cast<int>(candidates.size());
        report();

        if (!candidates.empty() && !hashContents(candidates))
            return cancelled();
        // The user's cancel ends the scan as cancelled in the perceptual pass too: a finished
        // result here would lead the caller on to auto-clean after the user pressed Cancel.
        const std::vector<int> photos = photosToFingerprint();
        if (!photos.empty() && !hashPhotos(photos))
            return cancelled();
        if (m_isCancelled())
            return cancelled();

        m_progress.phase = ScanProgress::Phase::analyzing;
        report();
        ScanOutcome outcome;
        outcome.result.exactGroups = exactGroups(m_items);
        outcome.result.likelyGroups = likelyGroups(m_items, outcome.result.exactGroups, MediaScanner::kLikelyDistance);
        // Last poll: a cancel from here on is not seen.
        if (m_isCancelled())
            return cancelled();
        m_index.saveIfDirty();
        m_progress.phase = ScanProgress::Phase::finished;
        report();
        outcome.result.items = std::move(m_items);
        outcome.result.scannedFolders = roots;
        outcome.result.unlistedFolders = m_unlistedFolders;
        outcome.result.skippedNames = m_skippedNames;
        return outcome;
    }

private:
    void report()
    {
        if (m_progressHandler)
            m_progressHandler(m_progress);
    }

    ScanOutcome cancelled()
    {
        // Every hash recorded belongs to the version of its file that was read, whatever
        // becomes of this scan: a late cancel must not throw that work away.
        m_index.saveIfDirty();
        m_progress.phase = ScanProgress::Phase::cancelled;
        report();
        ScanOutcome outcome;
        outcome.status = ScanOutcome::Status::cancelled;
        return outcome;
    }

    bool list(const QStringList &roots, const ScanScope &scope, const ScanExclusions &exclusions)
    {
        FileWalker walker(&m_hashers, m_width);
        // An excluded folder reached under another name (a symbolic link to a folder that
        // holds the Quarantine, a bind mount) is left out too: its files would otherwise be
        // offered as duplicates of the copies they were quarantined for.
        for (const QString &folder : exclusions.folderPrefixes)
            walker.skipFolder(folder);
        for (const QString &root : roots) {
            if (m_isCancelled())
                return false;
            const bool finished = walker.walk(root, [&](const WalkedEntry &entry) {
                if (m_isCancelled())
                    return false;
                keepIfWanted(entry, scope, exclusions);
                return true;
            });
            if (!finished)
                return false;
        }
        m_unlistedFolders = walker.unlistedFolders();
        m_skippedNames = walker.skippedNames();
        // One exact allocation for the final list: a list grown item by item would hold up to
        // twice the room it needs, and copy every item each time it grows.
        m_items.reserve(static_cast<qsizetype>(m_listedCount));
        for (ListedChunk &chunk : m_listed) {
            for (MediaItem &item : chunk)
                m_items.append(std::move(item));
            ListedChunk().swap(chunk);
        }
        m_listed.clear();
        m_seenFiles = {};
        return true;
    }

    void keepIfWanted(const WalkedEntry &entry, const ScanScope &scope, const ScanExclusions &exclusions)
    {
        if (!entry.isRegularFile || entry.name.startsWith(QLatin1Char('.')) || isIgnoredFileName(entry.name))
            return;
        const MediaKind kind = classify(entry.name);
        if (!scope.includes(kind) || exclusions.isExcluded(entry.path) || entry.byteSize < 1)
            return;
        // Each physical file becomes one item: a hard-linked name, or a file met again through
        // another root, is the same file, and offering it as its own duplicate would let the
        // user quarantine a name whose removal frees nothing.
        if (!m_seenFiles.insert(entry.identity))
            return;

        if (m_listed.empty() || m_listed.back().size() == kListingChunk) {
            m_listed.emplace_back();
            m_listed.back().reserve(kListingChunk);
        }
        MediaItem &item = m_listed.back().emplace_back();
        ++m_listedCount;
        item.kind = kind;
        item.byteSize = entry.byteSize;
        item.createdAt = entry.createdAt;
        item.modifiedAt = entry.modifiedAt;
        item.identity = entry.identity;
        if (auto cached = m_index.lookup(entry.path, entry.byteSize, entry.modifiedAt, ScanIndex::Tag::of(entry.identity))) {
            // Taking the index's own strings shares their memory instead of holding two copies.
            item.path = std::move(cached->path);
            item.contentHash = std::move(cached->contentHash);
            item.perceptualHash = cached->perceptualHash;
        } else {
            item.path = entry.path;
        }
        m_progress.filesDiscovered = static_cast<int>(m_listedCount);
        m_progress.currentPath = entry.name;
        if (m_progress.filesDiscovered % kListingReportEvery == 0)
            report();
    }

    std::vector<int> contentHashCandidates() const
    {
        // Sizes sorted largest first: the biggest files start first, so the window does not end
        // waiting on one long file while the other workers sit idle.
        std::vector<std::pair<int64_t, int>> bySize;
        bySize.reserve(static_cast<size_t>(m_items.size()));
        for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
            bySize.emplace_back(m_items.at(i).byteSize, i);
        std::sort(bySize.begin(), bySize.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        std::vector<int> candidates;
        for (size_t begin = 0, end = 0; begin < bySize.size(); begin = end) {
            end = begin + 1;
            while (end < bySize.size() && bySize[end].first == bySize[begin].first)
                ++end;
            if (end - begin < 2)
                continue;
            for (size_t i = begin; i < end; ++i)
                if (!m_items.at(bySize[i].second).contentHash)
                    candidates.push_back(bySize[i].second);
        }
        return candidates;
    }

    std::vector<int> photosToFingerprint() const
    {
        std::vector<int> photos;
        for (int i = 0; i < static_cast<int>(m_items.size()) && photos.size() < MediaScanner::kMaxPhotosPerScan; ++i)
            if (m_items.at(i).kind == MediaKind::photo && !m_items.at(i).perceptualHash)
                photos.push_back(i);
        return photos;
    }

    // What each task reads: its own copy of its file's path and what the listing saw of the
    // file. Results come back with the position of their item, which never moves once listing
    // is over.
    struct ReadRequest {
        QString path;
        ListedFile listed;
    };
    std::vector<ReadRequest> requestsOf(const std::vector<int> &positions) const
    {
        std::vector<ReadRequest> requests;
        requests.reserve(positions.size());
        for (int position : positions) {
            const MediaItem &item = m_items.at(position);
            requests.push_back({item.path, ListedFile{item.identity, item.byteSize, nullptr}});
        }
        return requests;
    }

    void recordInIndex(const MediaItem &item)
    {
        m_index.record(item.path, item.byteSize, item.modifiedAt, ScanIndex::Tag::of(item.identity), item.contentHash,
                       item.perceptualHash);
    }

    // Candidates in runs that one task hashes one after another: a task per file would spend
    // more on waking threads than on hashing when files are small. Runs stay small enough that
    // the window keeps every worker busy, and a large file has a run of its own.
    std::vector<std::pair<size_t, size_t>> hashingRuns(const std::vector<int> &candidates) const
    {
        const size_t perRun = std::clamp<size_t>(candidates.size() / (static_cast<size_t>(m_width) * kRunsPerWorker),
                                                 1, kMostFilesPerRun);
        std::vector<std::pair<size_t, size_t>> runs;
        for (size_t begin = 0; begin < candidates.size();) {
            size_t end = begin;
            int64_t bytes = 0;
            while (end < candidates.size() && end - begin < perRun
                   && (end == begin || bytes + m_items.at(candidates[end]).byteSize <= kMostBytesPerRun))
                bytes += m_items.at(candidates[end++]).byteSize;
            runs.emplace_back(begin, end);
            begin = end;
        }
        return runs;
    }

    bool hashContents(const std::vector<int> &candidates)
    {
        const std::vector<ReadRequest> requests = requestsOf(candidates);
        const std::vector<std::pair<size_t, size_t>> runs = hashingRuns(candidates);
        using Hashes = std::vector<std::optional<QString>>;
        using Window = HashingWindow<Hashes>;
        return Window::run(
            m_hashers, static_cast<int>(runs.size()), m_width, m_isCancelled,
            [&requests, &runs](int run, const std::atomic<bool> &stop) {
                Hashes hashes;
                const auto [begin, end] = runs[static_cast<size_t>(run)];
                for (size_t i = begin; i < end && !stop.load(std::memory_order_relaxed); ++i) {
                    ListedFile listed = requests[i].listed;
                    listed.stop = &stop;
                    auto hash = sha256File(requests[i].path, kHashChunkSize, listed);
                    hashes.push_back(hash ? std::optional<QString>(std::move(hash).value()) : std::nullopt);
                }
                return hashes;
            },
            [&](int run, Hashes hashes) {
                const size_t begin = runs[static_cast<size_t>(run)].first;
                for (size_t k = 0; k < hashes.size(); ++k) {
                    // Each file is merged as if it had come back alone: a cancel is seen
                    // between two of them, as it is between two waits.
                    if (k > 0 && m_isCancelled())
                        return false;
                    MediaItem &item = m_items[candidates[begin + k]];
                    if (hashes[k]) {
                        item.contentHash = std::move(hashes[k]);
                        recordInIndex(item);
                    }
                    ++m_progress.filesHashed;
                    m_progress.currentPath = lastComponent(item.path);
                    if (m_progress.filesHashed % kHashingReportEvery == 0
                        || m_progress.filesHashed == m_progress.filesToHash)
                        report();
                }
                return true;
            });
    }

    bool hashPhotos(const std::vector<int> &photos)
    {
        const std::vector<ReadRequest> requests = requestsOf(photos);
        using Window = HashingWindow<std::optional<uint64_t>>;
        return Window::run(
            m_hashers, static_cast<int>(photos.size()), m_width, m_isCancelled,
            [&requests](int index, const std::atomic<bool> &) {
                const ReadRequest &request = requests[static_cast<size_t>(index)];
                return perceptualHashOfFile(request.path, request.listed);
            },
            [&](int index, std::optional<uint64_t> hash) {
                if (!hash)
                    return true;
                MediaItem &item = m_items[photos[static_cast<size_t>(index)]];
                item.perceptualHash = hash;
                recordInIndex(item);
                return true;
            });
    }

    ScanIndex &m_index;
    QThreadPool &m_hashers;
    ScanProgressHandler m_progressHandler;
    std::function<bool()> m_isCancelled;
    ScanProgress m_progress;
    QList<MediaItem> m_items;
    // Items as listed, in fixed-size chunks until the count is known.
    using ListedChunk = std::vector<MediaItem, PageAllocator<MediaItem>>;
    std::vector<ListedChunk> m_listed;
    size_t m_listedCount = 0;
    FileIdentitySet m_seenFiles;
    int m_width = 1;
    int m_unlistedFolders = 0;
    int m_skippedNames = 0;
};

} // namespace

MediaScanner::MediaScanner(std::shared_ptr<ScanIndex> index) : m_index(std::move(index))
{
    Q_ASSERT(m_index);
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("MediaScanner"));
    m_hashers.setMaxThreadCount(kMaxHashingWidth);
    m_hashers.setObjectName(QStringLiteral("MediaScanner hashing"));
}

MediaScanner::~MediaScanner()
{
    // The running scan sees the request at its next poll and ends as cancelled; scans not
    // yet started end at their first poll.
    m_shuttingDown = true;
    m_worker.waitForDone();
    m_hashers.waitForDone();
}

QFuture<ScanOutcome> MediaScanner::scan(QStringList roots, ScanSpeed speed, ScanScope scope, QStringList excludedPaths,
                                        ScanProgressHandler progress, ScanCancelTest isCancelled)
{
    return QtConcurrent::run(&m_worker, [this, roots = std::move(roots), speed, scope,
                                         excludedPaths = std::move(excludedPaths), progress = std::move(progress),
                                         isCancelled = std::move(isCancelled)]() -> ScanOutcome {
        const auto cancelRequested = [this, &isCancelled] { return m_shuttingDown.load() || (isCancelled && isCancelled()); };
        try {
            ScanRun run(*m_index, m_hashers, progress, cancelRequested);
            return run.run(roots, speed, scope, excludedPaths);
        } catch (const std::exception &error) {
            ScanOutcome outcome;
            outcome.status = ScanOutcome::Status::failed;
            outcome.errorMessage = QStringLiteral("The scan stopped unexpectedly: %1").arg(QString::fromUtf8(error.what()));
            return outcome;
        }
    });
}

} // namespace vellomar::core
