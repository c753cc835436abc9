#include "core/scan/MediaScanner.h"

#include "core/Fingerprints.h"
#include "core/MediaKind.h"
#include "core/scan/DuplicateGrouping.h"
#include "core/scan/EarlyHashing.h"
#include "core/scan/FileWalker.h"
#include "core/scan/FreedMemory.h"
#include "core/scan/HashingWindow.h"
#include "core/scan/ScanExclusions.h"
#include "core/scan/ScanIndex.h"
#include "core/scan/SerialLane.h"
#include "core/scan/SizeTable.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <deque>
#include <exception>
#include <utility>
#include <new>
#include <optional>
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
    using ListedChunk = std::vector<MediaItem, PageAllocator<MediaItem>>;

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
        // With nothing cached, every file that shares its size is read anyway: reading starts
        // while the listing goes on. One thread throughout ("efficient") keeps to one.
        if (m_width > 1 && m_index.count() == 0)
            m_early.emplace(m_hashers);
        if (!list(roots, scope, exclusions))
            return cancelled();
        report();

        const std::vector<int> candidates = contentHashCandidates();
        m_progress.phase = ScanProgress::Phase::hashing;
        m_progress.filesHashed = 0;
        m_progress.filesToHash = static_cast<int>(candidates.size());
        report();

        if (!candidates.empty() && !mergeEarlyHashes())
            return cancelled();
        const std::vector<int> left = withoutEarlyHashes(candidates);
        if (!left.empty() && !hashContents(left))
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
        // The index is written while the groups are built: neither reads what the other
        // changes, and each takes a good part of a first scan's end. The write runs on the
        // pool; it hands the pool work of its own only when wider than one, so another of the
        // pool's threads is there to take it.
        QFuture<void> saved = QtConcurrent::run(&m_hashers, [this] { m_index.saveIfDirty(&m_hashers, m_width); });
        DuplicateGroups groups = duplicateGroups(m_items, MediaScanner::kLikelyDistance, &m_hashers);
        saved.waitForFinished();
        outcome.result.exactGroups = std::move(groups.exact);
        outcome.result.likelyGroups = std::move(groups.likely);
        // Last poll: a cancel from here on is not seen. The hashes are in the index already.
        if (m_isCancelled())
            return cancelled();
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
        m_index.saveIfDirty(&m_hashers, m_width);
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
        // The full chunks' look-ups end first; the last chunk, which no look-up has taken yet,
        // is shared among all the threads now that the listing no longer needs them.
        m_lookups.finish();
        if (m_early) {
            m_earlyAnswers = m_early->finish();
            m_early.reset();
            m_sizesMet = SizeTable<SizeMet>();
        }
        if (!m_listed.empty() && m_listed.back().size() < kListingChunk)
            lookUpChunk(m_listed.back().data(), m_listed.back().size(), m_listedCount - m_listed.back().size(),
                        takeFolderRuns(), m_width, m_knownUndecodable);
        for (const std::vector<size_t> &positions : m_chunkUndecodable)
            m_knownUndecodable.insert(m_knownUndecodable.end(), positions.begin(), positions.end());
        std::deque<std::vector<size_t>>().swap(m_chunkUndecodable);
        std::sort(m_knownUndecodable.begin(), m_knownUndecodable.end());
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
        std::vector<std::pair<size_t, QString>>().swap(m_folderRuns);
        return true;
    }

    // Where each folder's run of listed items begins, for the chunk about to be looked up; the
    // last folder may go on in the next chunk, so its run stays.
    std::vector<std::pair<size_t, QString>> takeFolderRuns()
    {
        std::vector<std::pair<size_t, QString>> runs = m_folderRuns;
        m_folderRuns.erase(m_folderRuns.begin(), std::prev(m_folderRuns.end()));
        return runs;
    }

    // Asks the index about the `count` listed files at `items` (positions from `first` on) at
    // once: an unchanged file takes its hashes and the index's copy of its path, any other gets
    // its path made. A chunk at a time, so that the names standing in for paths are few at
    // once; wider than one, the look-ups are shared among the pool's threads. The positions of
    // the files the index knows not to decode are appended to `undecodable`.
    void lookUpChunk(MediaItem *items, size_t count, size_t first, const std::vector<std::pair<size_t, QString>> &folderRuns,
                     int width, std::vector<size_t> &undecodable)
    {
        const auto folderOf = [&folderRuns, first](size_t i) -> const QString & {
            const auto run = std::upper_bound(folderRuns.cbegin(), folderRuns.cend(), first + i,
                                              [](size_t at, const auto &folderRun) { return at < folderRun.first; });
            return std::prev(run)->second;
        };
        std::vector<uint8_t> known(count, 0);
        m_index.lookupEach(
            count, width > 1 ? &m_hashers : nullptr, width,
            [items, &folderOf](size_t i) {
                const MediaItem &item = items[i];
                return ScanIndex::FolderKey{&folderOf(i), &item.path, item.byteSize, &item.modifiedAt,
                                            ScanIndex::Tag::of(item.identity)};
            },
            [items, &known](size_t i, const ScanIndex::FolderKey &key, std::optional<ScanIndex::Entry> &&cached) {
                MediaItem &item = items[i];
                if (!cached) {
                    item.path = *key.folder + item.path;
                    return;
                }
                // Taking the index's own strings shares their memory instead of holding two copies.
                item.path = std::move(cached->path);
                item.contentHash = std::move(cached->contentHash);
                item.perceptualHash = cached->perceptualHash;
                item.pictureTone = cached->pictureTone;
                known[i] = cached->undecodable;
            });
        for (size_t i = 0; i < count; ++i)
            if (known[i])
                undecodable.push_back(first + i);
    }

    // Hands a full chunk's look-ups to a thread beside the listing, which goes on at once. The
    // chunk's items stay where they are (a chunk never grows past its room) and the listing
    // touches them no more until every look-up has ended.
    void lookUpFullChunk(ListedChunk &chunk, size_t first)
    {
        std::vector<size_t> &undecodable = m_chunkUndecodable.emplace_back();
        m_lookups.post([this, items = chunk.data(), count = chunk.size(), first, runs = takeFolderRuns(),
                        &undecodable] { lookUpChunk(items, count, first, runs, 1, undecodable); });
    }

    // Whether the exclusions leave the entry out, asked of its folder once for all its files.
    bool isExcluded(const WalkedEntry &entry, const ScanExclusions &exclusions)
    {
        if (exclusions.isEmpty())
            return false;
        // Entries of one folder share one folder string: the same data is the same folder.
        if (entry.folder.constData() != m_lastFolder.constData()) {
            m_lastFolder = entry.folder;
            m_lastFolderExcluded = exclusions.isFolderExcluded(entry.folder);
        }
        return m_lastFolderExcluded || exclusions.isFileExcluded(entry.folder, entry.name);
    }

    void keepIfWanted(const WalkedEntry &entry, const ScanScope &scope, const ScanExclusions &exclusions)
    {
        if (!entry.isRegularFile || entry.name.startsWith(QLatin1Char('.')) || isIgnoredFileName(entry.name))
            return;
        const MediaKind kind = classify(entry.name);
        if (!scope.includes(kind) || entry.byteSize < 1 || isExcluded(entry, exclusions))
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
        // The name stands in for the path until the index is asked (lookUpListed), which
        // gives most files of a rescan the index's own path.
        item.path = entry.name;
        if (m_folderRuns.empty() || m_folderRuns.back().second.constData() != entry.folder.constData())
            m_folderRuns.emplace_back(m_listedCount - 1, entry.folder);
        if (m_early)
            hashEarlyWhenShared(entry);
        if (m_listed.back().size() == kListingChunk)
            lookUpFullChunk(m_listed.back(), m_listedCount - kListingChunk);
        m_progress.filesDiscovered = static_cast<int>(m_listedCount);
        m_progress.currentPath = entry.name;
        if (m_progress.filesDiscovered % kListingReportEvery == 0)
            report();
    }

    // Hands the item just listed to the early hashing once its size has been met twice, with
    // the first item of that size when that one is still in the chunk being filled: a chunk
    // handed to its look-up has its paths rewritten there, and its first of a size is left to
    // the hashing pass.
    void hashEarlyWhenShared(const WalkedEntry &entry)
    {
        const size_t position = m_listedCount - 1;
        SizeMet &met = m_sizesMet.at(entry.byteSize);
        if (met.count++ == 0) {
            met.first = position;
            return;
        }
        const size_t chunkStart = m_listedCount - m_listed.back().size();
        if (met.count == 2 && met.first >= chunkStart) {
            const MediaItem &first = m_listed.back()[met.first - chunkStart];
            const auto run = std::upper_bound(m_folderRuns.cbegin(), m_folderRuns.cend(), met.first,
                                              [](size_t at, const auto &folderRun) { return at < folderRun.first; });
            m_early->hash(met.first, std::prev(run)->second + first.path, ListedFile{first.identity, first.byteSize, nullptr});
        }
        m_early->hash(position, entry.folder + entry.name, ListedFile{entry.identity, entry.byteSize, nullptr});
    }

    // Merges what the early hashing read, as the hashing pass merges: one file at a time, each
    // counted as hashed, a cancel seen between two of them.
    bool mergeEarlyHashes()
    {
        for (size_t k = 0; k < m_earlyAnswers.size(); ++k) {
            if (k > 0 && m_isCancelled())
                return false;
            EarlyHashing::Answer &answer = m_earlyAnswers[k];
            MediaItem &item = m_items[static_cast<qsizetype>(answer.position)];
            if (answer.hash) {
                item.contentHash = std::move(answer.hash);
                recordInIndex(item);
            }
            ++m_progress.filesHashed;
            if (m_progress.filesHashed % kHashingReportEvery == 0 || m_progress.filesHashed == m_progress.filesToHash) {
                m_progress.currentPath = lastComponent(item.path);
                report();
            }
        }
        return true;
    }

    // The candidates the early hashing did not take, in their order.
    std::vector<int> withoutEarlyHashes(const std::vector<int> &candidates)
    {
        if (m_earlyAnswers.empty())
            return candidates;
        std::vector<uint8_t> taken(static_cast<size_t>(m_items.size()), 0);
        for (const EarlyHashing::Answer &answer : m_earlyAnswers)
            taken[answer.position] = 1;
        std::vector<EarlyHashing::Answer>().swap(m_earlyAnswers);
        std::vector<int> left;
        for (const int position : candidates)
            if (!taken[static_cast<size_t>(position)])
                left.push_back(position);
        return left;
    }

    std::vector<int> contentHashCandidates() const
    {
        // How many items have each size, in one open-addressed table: sorting every item by
        // size would cost more than the rest of a rescan's bookkeeping, and a rescan finds few
        // candidates or none.
        SizeTable<int> counts(static_cast<size_t>(m_items.size()));
        for (const MediaItem &item : m_items)
            ++counts.at(item.byteSize);
        // Sizes largest first: the biggest files start first, so the window does not end
        // waiting on one long file while the other workers sit idle.
        std::vector<std::pair<int64_t, int>> bySize;
        for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
            const MediaItem &item = m_items.at(i);
            if (!item.contentHash && counts.at(item.byteSize) >= 2)
                bySize.emplace_back(item.byteSize, i);
        }
        std::sort(bySize.begin(), bySize.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        std::vector<int> candidates;
        candidates.reserve(bySize.size());
        for (const auto &entry : bySize)
            candidates.push_back(entry.second);
        return candidates;
    }

    // Photos without a print, or with a hash from before tones were kept (decoded once more);
    // a version of a file already found not to decode is not read again.
    std::vector<int> photosToFingerprint() const
    {
        std::vector<int> photos;
        auto undecodable = m_knownUndecodable.cbegin();
        for (int i = 0; i < static_cast<int>(m_items.size()) && photos.size() < MediaScanner::kMaxPhotosPerScan; ++i) {
            const MediaItem &item = m_items.at(i);
            if (item.kind != MediaKind::photo || (item.perceptualHash && item.pictureTone))
                continue;
            while (undecodable != m_knownUndecodable.cend() && *undecodable < static_cast<size_t>(i))
                ++undecodable;
            if (undecodable != m_knownUndecodable.cend() && *undecodable == static_cast<size_t>(i))
                continue;
            photos.push_back(i);
        }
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

    void recordInIndex(const MediaItem &item, bool undecodable = false)
    {
        m_index.record(item.path, item.byteSize, item.modifiedAt, ScanIndex::Tag::of(item.identity), item.contentHash,
                       item.perceptualHash, item.pictureTone, undecodable);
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
        // The name of the last file merged is made only when a report carries it: small files
        // merge faster than a name is made for each.
        const MediaItem *lastMerged = nullptr;
        const auto nameLastMerged = [this, &lastMerged] {
            if (lastMerged)
                m_progress.currentPath = lastComponent(lastMerged->path);
        };
        const bool finished = Window::run(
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
                    lastMerged = &item;
                    if (m_progress.filesHashed % kHashingReportEvery == 0
                        || m_progress.filesHashed == m_progress.filesToHash) {
                        nameLastMerged();
                        report();
                    }
                }
                return true;
            });
        nameLastMerged();
        return finished;
    }

    bool hashPhotos(const std::vector<int> &photos)
    {
        const std::vector<ReadRequest> requests = requestsOf(photos);
        using Window = HashingWindow<PhotoReading>;
        return Window::run(
            m_hashers, static_cast<int>(photos.size()), m_width, m_isCancelled,
            [&requests](int index, const std::atomic<bool> &) {
                const ReadRequest &request = requests[static_cast<size_t>(index)];
                return readPerceptualPrint(request.path, request.listed);
            },
            [&](int index, PhotoReading reading) {
                MediaItem &item = m_items[photos[static_cast<size_t>(index)]];
                switch (reading.outcome) {
                case PhotoReading::Outcome::printed:
                    item.perceptualHash = reading.print->hash;
                    item.pictureTone = reading.print->tone;
                    recordInIndex(item);
                    break;
                case PhotoReading::Outcome::undecodable:
                    // Remembered for this version of the file, so the next scan does not read
                    // it again; a hash from an older version no longer stands.
                    item.perceptualHash.reset();
                    item.pictureTone.reset();
                    recordInIndex(item, true);
                    break;
                case PhotoReading::Outcome::unread:
                    break;
                }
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
    std::vector<ListedChunk> m_listed;
    size_t m_listedCount = 0;
    // Positions of the items whose version the index knows not to decode, in order.
    std::vector<size_t> m_knownUndecodable;
    // The same for each chunk looked up beside the listing, in chunk order.
    std::deque<std::vector<size_t>> m_chunkUndecodable;
    FileIdentitySet m_seenFiles;
    QString m_lastFolder;
    bool m_lastFolderExcluded = false;
    // Where each folder's run of listed items begins, in item order.
    std::vector<std::pair<size_t, QString>> m_folderRuns;
    int m_width = 1;
    int m_unlistedFolders = 0;
    int m_skippedNames = 0;
    // While listing with nothing cached: how many items of each size were met, and the first.
    struct SizeMet {
        size_t count = 0;
        size_t first = 0;
    };
    SizeTable<SizeMet> m_sizesMet;
    std::optional<EarlyHashing> m_early;
    std::vector<EarlyHashing::Answer> m_earlyAnswers;
    // Look-ups of full chunks, beside the listing. Last of the members: it is destroyed first,
    // and its destructor waits for look-ups still writing into the chunks above.
    SerialLane m_lookups{&m_hashers};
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
