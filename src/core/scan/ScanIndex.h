#pragma once

#include "core/MediaItem.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vellomar::core {

// The hash cache of the duplicate finder: for each fingerprinted file its size, modification
// time, inode and change time and the hashes of that version, kept in memory and in "scan-index.json" in the
// support folder, so the next scan reuses hashes of unchanged files.
//
// Threading: a serial worker. Every operation, the count included, holds the index for its
// whole run, so operations never interleave; the blocking forms return when the operation is
// done, the *Async forms run it on the index's own worker thread and finish their future there.
// Failure: no operation reports one. A missing, unreadable or damaged file loads as empty; a
// failed write is dropped (the next scan hashes again what it needs).
class ScanIndex final {
public:
    // Which inode, and which change of it, a version of a file is. Size and modification time
    // alone can be set back (a copy that keeps times, an archive unpacked, a metadata editor);
    // the change time cannot. An inode of 0 is unknown, and an unknown tag matches nothing.
    struct Tag {
        uint64_t inode = 0;
        double changedAt = 0; // seconds since 1970

        [[nodiscard]] bool known() const { return inode != 0; }
        [[nodiscard]] static Tag of(const platform::FileIdentity &identity)
        {
            return Tag{identity.inode, static_cast<double>(identity.changedNanoseconds) / 1e9};
        }
        friend bool operator==(const Tag &, const Tag &) = default;
    };

    struct Entry {
        QString path;
        int64_t byteSize = 0;
        double modifiedAt = 0; // seconds since 1970, 0 for a file without a date
        std::optional<QString> contentHash;
        std::optional<uint64_t> perceptualHash;
        // Beside the perceptual hash; absent in entries written before tones (or their paper
        // figures) were kept, whose photo is then decoded once more.
        std::optional<PictureTone> pictureTone;
        // This version of the file was read as a photo and does not decode: it is not read
        // again until it changes.
        bool undecodable = false;
        // Absent in entries written before the tag was kept; such an entry never matches.
        std::optional<Tag> tag;

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    // With no path the file is "scan-index.json" in platform::supportDirectory(), whose folder
    // is created here (a failure to create it is ignored). Reads nothing.
    explicit ScanIndex(std::optional<QString> filePath = std::nullopt);
    ~ScanIndex();
    Q_DISABLE_COPY_MOVE(ScanIndex)

    [[nodiscard]] const QString &filePath() const { return m_filePath; }

    // Replaces the entries by the file's content; a missing or damaged file gives none. The
    // file is not read again while it is the version this index last loaded or saved and no
    // entry changed since.
    void load();
    // The entry of an unchanged file: same size, modification time within a millisecond, same
    // inode and change time.
    [[nodiscard]] std::optional<Entry> lookup(const QString &path, int64_t byteSize,
                                              const std::optional<QDateTime> &modifiedAt, const Tag &tag) const;
    // What a scan asks about one file it listed: the file `name` in `folder` (a path ending
    // in "/"), looked up without making its path, since a rescan finds most files.
    struct FolderKey {
        const QString *folder = nullptr;
        const QString *name = nullptr;
        int64_t byteSize = 0;
        const std::optional<QDateTime> *modifiedAt = nullptr;
        Tag tag;
    };
    using KeyOf = std::function<FolderKey(size_t i)>;
    using Take = std::function<void(size_t i, const FolderKey &key, std::optional<Entry> &&entry)>;
    // lookup() of `count` files with the index held once for all: `keyOf(i)` names file i and
    // `take(i, key, entry)` receives its answer. With a pool and a width above one the look-ups
    // run in slices on the calling thread and up to `width` - 1 threads of `pool` at once, so
    // `keyOf` and `take` are called from several threads, each i once. A busy pool never
    // holds the calling thread up: it looks up whatever no helper has taken.
    void lookupEach(size_t count, QThreadPool *pool, int width, const KeyOf &keyOf, const Take &take) const;
    // Stores what a scan learned about one version of a file; what was known of an older
    // version (another size or time) is dropped, a hash or tone not given keeps the entry's
    // value. `undecodable` marks the version as a photo that does not decode; a perceptual
    // hash given clears the mark.
    void record(const QString &path, int64_t byteSize, const std::optional<QDateTime> &modifiedAt, const Tag &tag,
                const std::optional<QString> &contentHash, const std::optional<uint64_t> &perceptualHash,
                const std::optional<PictureTone> &pictureTone = std::nullopt, bool undecodable = false);
    // Writes the file (atomically, whole) when the entries changed since the last load or save.
    // With a pool and a width above one, the text is encoded on up to `width` of its threads.
    void saveIfDirty(QThreadPool *pool = nullptr, int width = 1);
    // Drops entries whose file no longer exists, saves when any were dropped; returns how many.
    int prune();
    // Empties the index and deletes its file.
    void clear();
    [[nodiscard]] int count() const;

    // The same operations on the index's worker, for callers that must not block.
    [[nodiscard]] QFuture<int> pruneAsync();
    [[nodiscard]] QFuture<void> clearAsync();
    [[nodiscard]] QFuture<int> countAsync();
    // Loads the file again and counts, as one job.
    [[nodiscard]] QFuture<int> reloadAndCountAsync();
    // Loads, prunes, loads again and counts, as one job: {removed, count}.
    [[nodiscard]] QFuture<std::pair<int, int>> reloadPruneAndCountAsync();

    // How an entry is held in memory: its path is the key, and the flags stand in for the
    // optionals, which keeps a large index about a third smaller.
    struct Stored {
        int64_t byteSize = 0;
        double modifiedAt = 0;
        QString contentHash;
        uint64_t perceptualHash = 0;
        uint64_t inode = 0;
        double changedAt = 0;
        PictureTone pictureTone;
        bool hasContentHash = false;
        bool hasPerceptualHash = false;
        bool hasTag = false;
        bool hasPictureTone = false;
        bool undecodable = false;
    };
    using StoredEntries = QHash<QString, Stored>;

private:
    [[nodiscard]] static double referenceSeconds(const std::optional<QDateTime> &date);
    [[nodiscard]] std::optional<Entry> lookupLocked(const QString &path, int64_t byteSize, double seconds,
                                                    const Tag &tag) const;
    void saveLocked(QThreadPool *pool = nullptr, int width = 1);

    QString m_filePath;
    mutable QMutex m_lock;
    StoredEntries m_entries;
    bool m_dirty = false;
    // The version of the file the entries equal, when they do: loading it again is then
    // left out, which spares a large index being freed and parsed anew at every scan.
    // Which version of the index file was last read or written: a file replaced or rewritten
    // since has another identity.
    std::optional<platform::FileIdentity> m_syncedFile;
    QThreadPool m_worker;
};

} // namespace vellomar::core
