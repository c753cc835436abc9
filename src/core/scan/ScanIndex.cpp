#include "core/scan/ScanIndex.h"

#include "core/scan/FreedMemory.h"
#include "core/scan/ScanIndexFile.h"

#include "platform/AppPaths.h"
#include "platform/AtomicWrite.h"
#include "platform/JsonFile.h"
#include "platform/OwnFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <array>
#include <condition_variable>
#include <mutex>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace vellomar::core {
namespace {

constexpr double kSameTimeTolerance = 0.001;

bool sameVersion(const ScanIndex::Stored &entry, int64_t byteSize, double seconds, const ScanIndex::Tag &tag)
{
    return entry.byteSize == byteSize && std::abs(entry.modifiedAt - seconds) < kSameTimeTolerance && tag.known()
        && entry.hasTag && entry.inode == tag.inode && entry.changedAt == tag.changedAt;
}
ScanIndex::Entry entryOf(const QString &path, const ScanIndex::Stored &value)
{
    ScanIndex::Entry entry;
    entry.path = path;
    entry.byteSize = value.byteSize;
    entry.modifiedAt = value.modifiedAt;
    if (value.hasContentHash)
        entry.contentHash = value.contentHash;
    if (value.hasPerceptualHash)
        entry.perceptualHash = value.perceptualHash;
    if (value.hasPictureTone)
        entry.pictureTone = value.pictureTone;
    entry.undecodable = value.undecodable;
    if (value.hasTag)
        entry.tag = ScanIndex::Tag{value.inode, value.changedAt};
    return entry;
}
} // namespace

ScanIndex::ScanIndex(std::optional<QString> filePath)
{
    m_worker.setMaxThreadCount(1);
    m_worker.setObjectName(QStringLiteral("ScanIndex"));
    if (filePath) {
        m_filePath = *filePath;
    } else {
        const QString folder = platform::supportDirectory();
        QDir().mkpath(folder);
        m_filePath = folder + QStringLiteral("/scan-index.json");
    }
}

ScanIndex::~ScanIndex()
{
    m_worker.waitForDone();
}

double ScanIndex::referenceSeconds(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return 0;
    return static_cast<double>(date->toMSecsSinceEpoch()) / 1000.0;
}

void ScanIndex::load()
{
    QMutexLocker lock(&m_lock);
    // Every outcome but an unchanged file replaces the entries, and the old ones go first: a
    // large index is then never held twice while the file is read.
    const auto dropEntries = [this] {
        m_syncedFile.reset();
        if (m_entries.isEmpty())
            return;
        m_entries = {};
        // Their memory would otherwise stay reserved for this thread while the new entries,
        // the next listing and other threads ask for more.
        returnFreedMemory();
    };
    if (!QFileInfo::exists(m_filePath)) {
        dropEntries();
        return;
    }
    // Entries that equal the file as it still is stay: the file is opened, not read.
    auto content = readScanIndexFile(m_filePath, m_dirty ? std::nullopt : m_syncedFile, dropEntries);
    if (content.unchanged || !content.entries)
        return;
    m_entries = std::move(*content.entries);
    m_dirty = false;
    m_syncedFile = content.stamp;
}

std::optional<ScanIndex::Entry> ScanIndex::lookupLocked(const QString &path, int64_t byteSize, double seconds,
                                                        const Tag &tag) const
{
    const auto it = m_entries.constFind(path);
    if (it == m_entries.constEnd() || !sameVersion(*it, byteSize, seconds, tag))
        return std::nullopt;
    // The key, not the caller's string: items then share the index's copy of the path.
    return entryOf(it.key(), *it);
}

std::optional<ScanIndex::Entry> ScanIndex::lookup(const QString &path, int64_t byteSize,
                                                  const std::optional<QDateTime> &modifiedAt, const Tag &tag) const
{
    QMutexLocker lock(&m_lock);
    return lookupLocked(path, byteSize, referenceSeconds(modifiedAt), tag);
}

void ScanIndex::lookupEach(size_t count, QThreadPool *pool, int width, const KeyOf &keyOf, const Take &take) const
{
    constexpr size_t kSlice = 1024;
    // Shared with the helpers, which may start only after the look-ups are done (a busy pool):
    // they then find `closed` and leave without touching anything else.
    struct Shared {
        std::mutex mutex;
        std::condition_variable idle;
        size_t nextSlice = 0;
        int running = 0;
        bool closed = false;
    };
    auto shared = std::make_shared<Shared>();
    const size_t slices = (count + kSlice - 1) / kSlice;
    // The entries are only read while the lock is held here, by every thread at once.
    QMutexLocker lock(&m_lock);
    const auto lookUpSlices = [this, shared, slices, count, &keyOf, &take] {
        QString path; // its room is kept from one file to the next
        for (;;) {
            size_t slice = 0;
            {
                std::lock_guard guard(shared->mutex);
                if (shared->nextSlice == slices)
                    return;
                slice = shared->nextSlice++;
            }
            for (size_t i = slice * kSlice; i < std::min(count, (slice + 1) * kSlice); ++i) {
                const FolderKey key = keyOf(i);
                path.truncate(0);
                path.append(*key.folder).append(*key.name);
                take(i, key, lookupLocked(path, key.byteSize, referenceSeconds(*key.modifiedAt), key.tag));
            }
        }
    };
    const int helpers = pool && slices > 1 ? std::min<int>(width - 1, static_cast<int>(slices) - 1) : 0;
    for (int i = 0; i < helpers; ++i)
        pool->start([shared, lookUpSlices] {
            {
                std::lock_guard guard(shared->mutex);
                if (shared->closed)
                    return;
                ++shared->running;
            }
            lookUpSlices();
            std::lock_guard guard(shared->mutex);
            if (--shared->running == 0)
                shared->idle.notify_all();
        });
    lookUpSlices();
    std::unique_lock guard(shared->mutex);
    shared->closed = true;
    shared->idle.wait(guard, [&shared] { return shared->running == 0; });
}

void ScanIndex::record(const QString &path, int64_t byteSize, const std::optional<QDateTime> &modifiedAt,
                       const Tag &tag, const std::optional<QString> &contentHash,
                       const std::optional<uint64_t> &perceptualHash, const std::optional<PictureTone> &pictureTone,
                       bool undecodable)
{
    const double seconds = referenceSeconds(modifiedAt);
    QMutexLocker lock(&m_lock);
    Stored &entry = m_entries[path];
    if (!sameVersion(entry, byteSize, seconds, tag))
        entry = Stored{};
    entry.byteSize = byteSize;
    entry.modifiedAt = seconds;
    entry.inode = tag.inode;
    entry.changedAt = tag.changedAt;
    entry.hasTag = tag.known();
    if (contentHash) {
        entry.contentHash = *contentHash;
        entry.hasContentHash = true;
    }
    if (perceptualHash) {
        entry.perceptualHash = *perceptualHash;
        entry.hasPerceptualHash = true;
        entry.undecodable = false;
    }
    if (pictureTone) {
        entry.pictureTone = *pictureTone;
        entry.hasPictureTone = true;
    }
    if (undecodable && !entry.hasPerceptualHash)
        entry.undecodable = true;
    m_dirty = true;
}

void ScanIndex::saveLocked(QThreadPool *pool, int width)
{
    // A failed write is dropped on purpose: a lost index only costs hashing time. For the same
    // reason it is not flushed to the disk before the scan goes on: a large index took longer
    // to flush than to write, and far longer on a busy disk.
    bool lossless = false;
    // file-effect: the scan's own index file
    const platform::Status written = platform::writeFileAtomically(
        m_filePath, [&](QIODevice &file) { return writeScanIndex(m_entries, file, &lossless, pool, width); },
        platform::WriteDurability::cache);
    m_syncedFile.reset();
    if (written.ok() && lossless)
        m_syncedFile = scanIndexFileStamp(m_filePath);
    m_dirty = false;
}

void ScanIndex::saveIfDirty(QThreadPool *pool, int width)
{
    QMutexLocker lock(&m_lock);
    if (m_dirty)
        saveLocked(pool, width);
}

int ScanIndex::prune()
{
    QMutexLocker lock(&m_lock);
    QStringList gone;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (!QFileInfo::exists(it.key()))
            gone.append(it.key());
    if (gone.isEmpty())
        return 0;
    for (const QString &path : std::as_const(gone))
        m_entries.remove(path);
    m_dirty = true;
    saveLocked();
    return static_cast<int>(gone.size());
}

void ScanIndex::clear()
{
    QMutexLocker lock(&m_lock);
    m_entries.clear();
    m_dirty = true;
    saveLocked();
    // The index this call has just written, and only while the path still holds it.
    if (const std::optional<platform::OwnFile> written = platform::recordOwnFile(m_filePath))
        (void)platform::removeOwnFile(*written);
    m_dirty = false;
}

int ScanIndex::count() const
{
    QMutexLocker lock(&m_lock);
    return static_cast<int>(m_entries.size());
}

QFuture<int> ScanIndex::pruneAsync()
{
    return QtConcurrent::run(&m_worker, [this] { return prune(); });
}

QFuture<void> ScanIndex::clearAsync()
{
    return QtConcurrent::run(&m_worker, [this] { clear(); });
}

QFuture<int> ScanIndex::countAsync()
{
    return QtConcurrent::run(&m_worker, [this] { return count(); });
}

QFuture<int> ScanIndex::reloadAndCountAsync()
{
    return QtConcurrent::run(&m_worker, [this] {
        load();
        return count();
    });
}

QFuture<std::pair<int, int>> ScanIndex::reloadPruneAndCountAsync()
{
    return QtConcurrent::run(&m_worker, [this] {
        load();
        const int removed = prune();
        load();
        return std::pair<int, int>(removed, count());
    });
}

} // namespace vellomar::core
