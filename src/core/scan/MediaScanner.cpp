#include "core/scan/MediaScanner.h"

#include "core/Fingerprints.h"
#include "core/MediaKind.h"
#include "core/scan/DuplicateGrouping.h"
#include "core/scan/FileWalker.h"
#include "core/scan/HashingWindow.h"
#include "core/scan/ScanExclusions.h"
#include "core/scan/ScanIndex.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <unordered_set>
#include <vector>

namespace vellomar::core {
namespace {

constexpr int kListingReportEvery = 25;
constexpr int kHashingReportEvery = 5;
constexpr int kMaxHashingWidth = 8;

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
        m_index.load();
        const ScanExclusions exclusions = ScanExclusions::prepare(excludedPaths);
        m_progress = ScanProgress{ScanProgress::Phase::enumerating, 0, 0, 0, QString()};
        report();

        if (!list(roots, scope, exclusions))
            return cancelled();
        report();

        const std::vector<int> candidates = contentHashCandidates();
        m_progress.phase = ScanProgress::Phase::hashing;
        m_progress.filesHashed = 0;
        m_progress.filesToHash = static_cast<int>(candidates.size());
        report();

        m_width = hashingWidth(speed);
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
        m_progress.phase = ScanProgress::Phase::cancelled;
        report();
        ScanOutcome outcome;
        outcome.status = ScanOutcome::Status::cancelled;
        return outcome;
    }

    bool list(const QStringList &roots, const ScanScope &scope, const ScanExclusions &exclusions)
    {
        FileWalker walker;
        // Each physical file becomes one item: a hard-linked name, or a file met again through
        // another root, is the same file, and offering it as its own duplicate would let the
        // user quarantine a name whose removal frees nothing.
        std::unordered_set<FileIdentity, FileIdentityHash> seenFiles;
        for (const QString &root : roots) {
            if (m_isCancelled())
                return false;
            const bool finished = walker.walk(root, [&](const WalkedEntry &entry) {
                if (m_isCancelled())
                    return false;
                keepIfWanted(entry, scope, exclusions, seenFiles);
                return true;
            });
            if (!finished)
                return false;
        }
        return true;
    }

    void keepIfWanted(const WalkedEntry &entry, const ScanScope &scope, const ScanExclusions &exclusions,
                      std::unordered_set<FileIdentity, FileIdentityHash> &seenFiles)
    {
        if (!entry.isRegularFile || entry.name.startsWith(QLatin1Char('.')) || isIgnoredFileName(entry.name))
            return;
        const MediaKind kind = classify(entry.name);
        if (!scope.includes(kind) || exclusions.isExcluded(entry.path) || entry.byteSize < 1)
            return;
        if (!seenFiles.insert(entry.identity).second)
            return;

        MediaItem item;
        item.path = entry.path;
        item.kind = kind;
        item.byteSize = entry.byteSize;
        item.createdAt = entry.createdAt;
        item.modifiedAt = entry.modifiedAt;
        if (auto cached = m_index.lookup(entry.path, entry.byteSize, entry.modifiedAt)) {
            // Taking the index's own strings shares their memory instead of holding two copies.
            item.path = std::move(cached->path);
            item.contentHash = std::move(cached->contentHash);
            item.perceptualHash = cached->perceptualHash;
        }
        m_positionByPath.insert(item.path, static_cast<int>(m_items.size()));
        m_items.append(std::move(item));
        m_progress.filesDiscovered = static_cast<int>(m_items.size());
        m_progress.currentPath = entry.name;
        if (m_progress.filesDiscovered % kListingReportEvery == 0)
            report();
    }

    std::vector<int> contentHashCandidates() const
    {
        QHash<int64_t, std::vector<int>> bySize;
        for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
            bySize[m_items.at(i).byteSize].push_back(i);
        std::vector<int> candidates;
        for (const std::vector<int> &group : bySize)
            if (group.size() >= 2)
                for (int position : group)
                    if (!m_items.at(position).contentHash)
                        candidates.push_back(position);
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

    bool hashContents(const std::vector<int> &candidates)
    {
        std::vector<QString> paths;
        paths.reserve(candidates.size());
        for (int position : candidates)
            paths.push_back(m_items.at(position).path);
        using Window = HashingWindow<std::optional<QString>>;
        return Window::run(
            m_hashers, static_cast<int>(candidates.size()), m_width, m_isCancelled,
            [&paths](int index) -> std::optional<QString> {
                auto hash = sha256File(paths[static_cast<size_t>(index)], kHashChunkSize);
                return hash ? std::optional<QString>(std::move(hash).value()) : std::nullopt;
            },
            [&](int index, std::optional<QString> hash) {
                MediaItem &item = m_items[m_positionByPath.value(paths[static_cast<size_t>(index)])];
                if (hash) {
                    item.contentHash = std::move(hash);
                    m_index.record(item.path, item.byteSize, item.modifiedAt, item.contentHash, item.perceptualHash);
                }
                ++m_progress.filesHashed;
                m_progress.currentPath = lastComponent(item.path);
                if (m_progress.filesHashed % kHashingReportEvery == 0 || m_progress.filesHashed == m_progress.filesToHash)
                    report();
            });
    }

    bool hashPhotos(const std::vector<int> &photos)
    {
        std::vector<QString> paths;
        paths.reserve(photos.size());
        for (int position : photos)
            paths.push_back(m_items.at(position).path);
        using Window = HashingWindow<std::optional<uint64_t>>;
        return Window::run(
            m_hashers, static_cast<int>(photos.size()), m_width, m_isCancelled,
            [&paths](int index) { return perceptualHashOfFile(paths[static_cast<size_t>(index)]); },
            [&](int index, std::optional<uint64_t> hash) {
                if (!hash)
                    return;
                MediaItem &item = m_items[m_positionByPath.value(paths[static_cast<size_t>(index)])];
                item.perceptualHash = hash;
                m_index.record(item.path, item.byteSize, item.modifiedAt, item.contentHash, item.perceptualHash);
            });
    }

    ScanIndex &m_index;
    QThreadPool &m_hashers;
    ScanProgressHandler m_progressHandler;
    std::function<bool()> m_isCancelled;
    ScanProgress m_progress;
    QList<MediaItem> m_items;
    QHash<QString, int> m_positionByPath;
    int m_width = 1;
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
